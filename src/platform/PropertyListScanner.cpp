// The common-form scanner: reads the property lists that writers actually produce straight
// from their UTF-8 bytes, several times faster than Qt's XML reader, and leaves everything
// else to the general reader.
//
// The form it takes, exactly (anything else, anywhere, makes it give up):
//   - optionally the declaration <?xml version="1.0" encoding="UTF-8"?> at the very start,
//     then white space; optionally Apple's DOCTYPE line, then white space;
//   - <plist version="1.0">, one value, </plist>, and white space to the end;
//   - values spelled <dict>..</dict>, <dict/>, <array>..</array>, <array/>, <key>..</key>,
//     <string>..</string>, <integer>..</integer>, <real>..</real>, <true/>, <false/>,
//     <data>..</data>, with white space (space, tab, LF) between elements;
//   - text in strict UTF-8 of characters XML allows, without a raw CR and without "]]>",
//     references being the five named entities and character references to characters XML
//     allows;
//   - integers as an optional '-' and at most 19 decimal digits, within qint64; reals as decimal numbers
//     (optional '-', digits, optional fraction and exponent) that are zero or normal doubles;
//     data as base64 letters and white space;
//   - within the limits: depth, values, text length, document size.
// Everything it takes is a well-formed document that the general reader reads to the same
// value; giving up costs no more than the bytes looked at so far.

#include "platform/PropertyList.h"
#include "platform/PropertyListSyntax.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

namespace PropertyList {

namespace {

using namespace Syntax;

// Deeper than this the scanner leaves the document to the general reader, whose own stack
// does not grow with the nesting.
constexpr int kMaxScanDepth = 256;

class Scanner
{
public:
    Scanner(const QByteArray &document, const Limits &limits)
        : m_p(document.constData()), m_end(document.constData() + document.size()), m_limits(limits)
    {
    }

    std::optional<QVariant> scan()
    {
        skip(kXmlDeclaration);
        skipSpace();
        if (skip(kDoctype))
            skipSpace();
        if (!skip(kPlistStart))
            return std::nullopt;
        skipSpace();
        QVariant value;
        if (!readValue(&value, 0))
            return std::nullopt;
        skipSpace();
        if (!skip("</plist>"))
            return std::nullopt;
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        return value;
    }

private:
    template<size_t N>
    bool skip(const char (&text)[N])
    {
        constexpr qsizetype length = N - 1;
        if (m_end - m_p < length || std::memcmp(m_p, text, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\t'))
            ++m_p;
    }

    bool readValue(QVariant *value, int depth)
    {
        if (m_end - m_p < 3 || *m_p != '<')
            return false;
        if (m_limits.maxValues > 0 && ++m_values > m_limits.maxValues)
            return false;
        switch (m_p[1]) {
        case 'd':
            if (skip("<dict>"))
                return readDict(value, depth + 1);
            if (skip("<dict/>")) {
                *value = QVariantMap();
                return enter(depth + 1);
            }
            if (skip("<data>"))
                return readData(value);
            return false;
        case 'a':
            if (skip("<array>"))
                return readArray(value, depth + 1);
            if (skip("<array/>")) {
                *value = QVariantList();
                return enter(depth + 1);
            }
            return false;
        case 's':
            if (skip("<string>")) {
                QString text;
                if (!readText(&text) || !skip("</string>"))
                    return false;
                *value = std::move(text);
                return true;
            }
            return false;
        case 'i':
            return skip("<integer>") && readInteger(value);
        case 'r':
            return skip("<real>") && readReal(value);
        case 't':
            if (!skip("<true/>"))
                return false;
            *value = true;
            return true;
        case 'f':
            if (!skip("<false/>"))
                return false;
            *value = false;
            return true;
        default:
            return false;
        }
    }

    bool enter(int depth) const { return depth <= m_limits.maxDepth && depth <= kMaxScanDepth; }

    bool readDict(QVariant *value, int depth)
    {
        if (!enter(depth))
            return false;
        std::map<QString, QVariant> map;
        for (;;) {
            skipSpace();
            if (skip("</dict>"))
                break;
            if (!skip("<key>"))
                return false;
            QString key;
            if (!readText(&key) || !skip("</key>"))
                return false;
            skipSpace();
            QVariant item;
            if (!readValue(&item, depth))
                return false;
            // Writers sort the keys, so each one usually goes last, without a search. A key
            // given twice is the general reader's to refuse.
            if (map.empty() || map.rbegin()->first < key) {
                map.emplace_hint(map.end(), std::move(key), std::move(item));
            } else if (!map.emplace(std::move(key), std::move(item)).second) {
                return false;
            }
        }
        *value = QVariantMap(std::move(map));
        return true;
    }

    bool readArray(QVariant *value, int depth)
    {
        if (!enter(depth))
            return false;
        QVariantList list;
        for (;;) {
            skipSpace();
            if (skip("</array>"))
                break;
            QVariant item;
            if (!readValue(&item, depth))
                return false;
            list.append(std::move(item));
        }
        *value = std::move(list);
        return true;
    }

    // What the text scan does with a byte: go on, stop ('<'), or look closer.
    enum ByteKind : unsigned char { Ordinary, Stop, Reference, NonAscii, Control, Closing };
    static constexpr std::array<ByteKind, 256> kByteKinds = [] {
        std::array<ByteKind, 256> kinds{};
        for (int c = 0; c < 0x20; ++c)
            kinds[c] = Control;
        kinds['\t'] = Ordinary;
        kinds['\n'] = Ordinary;
        kinds['<'] = Stop;
        kinds['&'] = Reference;
        kinds['>'] = Closing;
        for (int c = 0x80; c < 0x100; ++c)
            kinds[c] = NonAscii;
        return kinds;
    }();

    // The text up to the next '<', with its references resolved.
    bool readText(QString *text)
    {
        const char *const start = m_p;
        bool references = false;
        bool nonAscii = false;
        const char *p = m_p;
        for (;;) {
            while (p < m_end && kByteKinds[static_cast<unsigned char>(*p)] == Ordinary)
                ++p;
            if (p == m_end)
                return false;
            switch (kByteKinds[static_cast<unsigned char>(*p)]) {
            case Ordinary:
            case Stop:
                break;
            case Reference:
                references = true;
                ++p;
                continue;
            case NonAscii:
                nonAscii = true;
                ++p;
                continue;
            case Control:
                return false;
            case Closing:
                if (p - start >= 2 && p[-1] == ']' && p[-2] == ']')
                    return false; // "]]>" may not stand in text
                ++p;
                continue;
            }
            break;
        }
        m_p = p;
        const qsizetype length = p - start;
        if (references) {
            QByteArray utf8;
            if (!resolveText(start, p, &utf8) || !withinTextLimit(utf8.size()))
                return false;
            *text = fromUtf8(utf8.constData(), utf8.size());
            return true;
        }
        if (!withinTextLimit(length))
            return false;
        if (nonAscii) {
            for (const char *at = start; at < p;) {
                if (static_cast<unsigned char>(*at) < 0x80) {
                    ++at;
                    continue;
                }
                const qsizetype sequence = utf8SequenceLength(at, p);
                if (sequence == 0)
                    return false;
                at += sequence;
            }
            *text = fromUtf8(start, length);
        } else if (length > 0) {
            *text = QString::fromLatin1(start, length);
        }
        return true;
    }

    // Text from UTF-8 that was checked, with a byte-order mark at its start kept as the
    // character it is (QString::fromUtf8 drops it).
    static QString fromUtf8(const char *data, qsizetype size)
    {
        if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return decoder.decode(QByteArrayView(data, size));
        }
        return QString::fromUtf8(data, size);
    }

    bool withinTextLimit(qint64 bytes) const { return m_limits.maxTextBytes <= 0 || bytes <= m_limits.maxTextBytes; }

    // Checks the UTF-8 of [from, to) and resolves its references into `out`.
    static bool resolveText(const char *from, const char *to, QByteArray *out)
    {
        out->reserve(to - from);
        const char *p = from;
        while (p < to) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '&') {
                char32_t point = 0;
                const char *next = reference(p, to, &point);
                if (!next)
                    return false;
                XmlCharacters::appendUtf8(*out, point);
                p = next;
                continue;
            }
            if (c < 0x80) {
                out->append(char(c));
                ++p;
                continue;
            }
            const qsizetype length = utf8SequenceLength(p, to);
            if (length == 0)
                return false;
            out->append(p, length);
            p += length;
        }
        return true;
    }

    // The length of the valid UTF-8 sequence at `p` of a character XML allows, else 0.
    static qsizetype utf8SequenceLength(const char *p, const char *end)
    {
        const char *next = p;
        return XmlCharacters::isChar(XmlCharacters::decodeUtf8(next, end)) ? next - p : 0;
    }

    // The reference at `p` ('&'): its character, and where the text goes on; null when it is
    // no reference to a character XML allows.
    static const char *reference(const char *p, const char *end, char32_t *point)
    {
        if (end - p >= 2 && p[1] == '#') {
            const char *next = XmlCharacters::readCharacterReference(p + 2, end, *point);
            return next && XmlCharacters::isChar(*point) ? next : nullptr;
        }
        const char *const semicolon = static_cast<const char *>(std::memchr(p, ';', size_t(qMin<qsizetype>(end - p, 6))));
        if (!semicolon)
            return nullptr;
        *point = char32_t(XmlCharacters::predefinedEntity(p + 1, semicolon));
        return *point ? semicolon + 1 : nullptr;
    }

    // The text of a number element up to its '<'.
    std::string_view numberText()
    {
        const char *const start = m_p;
        while (m_p < m_end && *m_p != '<')
            ++m_p;
        return std::string_view(start, size_t(m_p - start));
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool readInteger(QVariant *value)
    {
        const std::string_view text = numberText();
        const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
        const size_t digits = text.size() - sign;
        // Nineteen digits hold every qint64 and cannot overflow the unsigned sum.
        if (digits == 0 || digits > 19 || !skip("</integer>"))
            return false;
        quint64 magnitude = 0;
        for (size_t i = sign; i < text.size(); ++i) {
            if (!isDigit(text[i]))
                return false;
            magnitude = magnitude * 10 + quint64(text[i] - '0');
        }
        const quint64 largest = quint64(std::numeric_limits<qint64>::max()) + (sign ? 1 : 0);
        if (magnitude > largest)
            return false;
        *value = sign ? qint64(0 - magnitude) : qint64(magnitude);
        return true;
    }

    bool readReal(QVariant *value)
    {
        const std::string_view text = numberText();
        if (!skip("</real>"))
            return false;
        // -?digits(.digits)?([eE][+-]?digits)?
        size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
        bool nonZero = false;
        auto digits = [&] {
            const size_t from = i;
            for (; i < text.size() && isDigit(text[i]); ++i)
                nonZero = nonZero || text[i] != '0';
            return i > from;
        };
        if (!digits())
            return false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            if (!digits())
                return false;
        }
        const bool mantissaNonZero = nonZero;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;
            if (!digits())
                return false;
        }
        if (i != text.size())
            return false;
        double real = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(real))
            return false;
        // Underflow to zero or into the subnormals: readers round those differently.
        if (real == 0 ? mantissaNonZero : std::fabs(real) < std::numeric_limits<double>::min())
            return false;
        *value = real;
        return true;
    }

    bool readData(QVariant *value)
    {
        const char *const start = m_p;
        for (; m_p < m_end; ++m_p) {
            const char c = *m_p;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/'
                || c == '=' || c == ' ' || c == '\n' || c == '\t')
                continue;
            break;
        }
        QByteArray bytes;
        if (!decodeBase64(QByteArrayView(start, m_p - start), &bytes) || !skip("</data>"))
            return false;
        *value = std::move(bytes);
        return true;
    }

    const char *m_p;
    const char *const m_end;
    const Limits &m_limits;
    qint64 m_values = 0;
};

} // namespace

std::optional<QVariant> scanCommonForm(const QByteArray &document, const Limits &limits)
{
    if (document.size() > limits.maxDocumentBytes)
        return std::nullopt;
    return Scanner(document, limits).scan();
}

} // namespace PropertyList
