// Reading property lists: the general reader on Qt's XML reader, the pass over the bytes that
// keeps attributes out of it, and read(), which asks the common-form scanner first.

#include "platform/PropertyList.h"
#include "platform/PropertyListSyntax.h"
#include "platform/Utf8XmlScanner.h"

#include <QFile>
#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace PropertyList {

namespace {

using namespace Syntax;

const QString kPlistName = QString::fromLatin1(kPlist);
const QString kDictName = QString::fromLatin1(kDict);
const QString kArrayName = QString::fromLatin1(kArray);
const QString kKeyName = QString::fromLatin1(kKey);
const QString kStringName = QString::fromLatin1(kString);
const QString kIntegerName = QString::fromLatin1(kInteger);
const QString kRealName = QString::fromLatin1(kReal);
const QString kTrueName = QString::fromLatin1(kTrue);
const QString kFalseName = QString::fromLatin1(kFalse);
const QString kDataName = QString::fromLatin1(kData);
const QString kDateName = QString::fromLatin1(kDate);

class Reader
{
public:
    Reader(const QByteArray &document, const Limits &limits)
        : m_xml(document), m_limits(limits)
    {
    }

    ReadResult read()
    {
        while (m_error.isEmpty() && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EndDocument:
                break;
            case QXmlStreamReader::DTD:
                checkDoctype();
                break;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("unexpected text \"%1\"").arg(m_xml.text().left(20)));
                break;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("reference to the undeclared entity \"%1\"").arg(m_xml.name()));
                break;
            case QXmlStreamReader::StartElement:
                startElement();
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            case QXmlStreamReader::NoToken:
            case QXmlStreamReader::Invalid:
                break;
            }
        }
        if (m_error.isEmpty() && m_xml.hasError())
            fail(m_xml.errorString());
        if (m_error.isEmpty() && !m_haveResult)
            fail(QStringLiteral("the document holds no value"));
        if (!m_error.isEmpty())
            return {QVariant(), m_error};
        return {m_result, QString()};
    }

private:
    enum class FrameKind { Plist, Dict, Array };
    struct Frame {
        FrameKind kind;
        QVariantMap map;
        QVariantList list;
        QVariant value; // the single value of <plist>
        QString key;
        bool haveKey = false;
        bool haveValue = false;
    };

    void fail(const QString &message)
    {
        if (!m_error.isEmpty())
            return;
        m_error = QStringLiteral("%1 (line %2, column %3)")
                      .arg(message)
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber());
    }

    void checkDoctype()
    {
        if (!m_xml.entityDeclarations().isEmpty())
            fail(QStringLiteral("the document declares entities"));
        else if (!m_xml.notationDeclarations().isEmpty() || XmlCharacters::hasInternalSubset(m_xml.text()))
            fail(QStringLiteral("the document carries its own DTD declarations"));
    }

    // A text within the length limit, of characters XML can carry. Qt's reader passes on what
    // a decoder of a declared encoding makes (UTF-7, say, can spell an unpaired surrogate);
    // such a document is not well-formed, and its values could not be written again.
    bool checkedText(const QString &text)
    {
        if (const qint64 bad = firstCharacterXmlCannotHold(text); bad >= 0) {
            fail(QStringLiteral("a text holds U+%1, which XML cannot carry")
                     .arg(QString::number(bad, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            return false;
        }
        const qint64 limit = m_limits.maxTextBytes;
        // A UTF-16 unit takes at least one byte of UTF-8, at most three.
        if (limit <= 0 || text.size() * 3 <= limit)
            return true;
        if (text.size() <= limit && utf8Length(text) <= limit)
            return true;
        fail(QStringLiteral("a text longer than %1 bytes").arg(limit));
        return false;
    }

    // Reads the text of the element just started, through its end tag.
    bool readText(QString *text)
    {
        const QString element = m_xml.name().toString();
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                *text += m_xml.text();
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("unexpected element <%1> inside <%2>").arg(m_xml.name(), element));
                return false;
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("reference to the undeclared entity \"%1\"").arg(m_xml.name()));
                return false;
            default:
                if (!m_xml.hasError())
                    fail(QStringLiteral("unexpected content inside <%1>").arg(element));
                else
                    fail(m_xml.errorString());
                return false;
            }
        }
    }

    void deliver(QVariant value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
            m_haveResult = true;
            return;
        }
        Frame &frame = m_stack.back();
        switch (frame.kind) {
        case FrameKind::Plist:
            frame.value = std::move(value);
            frame.haveValue = true;
            break;
        case FrameKind::Dict:
            frame.map.insert(frame.key, std::move(value));
            frame.haveKey = false;
            break;
        case FrameKind::Array:
            frame.list.append(std::move(value));
            break;
        }
    }

    void startElement()
    {
        const QStringView name = m_xml.name();
        if (name == kPlistName) {
            if (!m_stack.empty())
                fail(QStringLiteral("<plist> inside a value"));
            else
                m_stack.push_back({FrameKind::Plist, {}, {}, {}, {}, false, false});
            return;
        }
        if (!m_stack.empty()) {
            Frame &frame = m_stack.back();
            if (frame.kind == FrameKind::Dict) {
                if (name == kKeyName) {
                    if (frame.haveKey) {
                        fail(QStringLiteral("dict key \"%1\" has no value").arg(frame.key));
                        return;
                    }
                    QString key;
                    if (!readText(&key) || !checkedText(key))
                        return;
                    if (frame.map.contains(key)) {
                        fail(QStringLiteral("dict key \"%1\" appears twice").arg(key));
                        return;
                    }
                    frame.key = std::move(key);
                    frame.haveKey = true;
                    return;
                }
                if (!frame.haveKey) {
                    fail(QStringLiteral("<%1> in a dict without a key before it").arg(name));
                    return;
                }
            } else if (frame.kind == FrameKind::Plist && frame.haveValue) {
                fail(QStringLiteral("<plist> holds more than one value"));
                return;
            }
        }

        if (m_limits.maxValues > 0 && ++m_values > m_limits.maxValues) {
            fail(QStringLiteral("more than %1 values").arg(m_limits.maxValues));
            return;
        }
        if (name == kDictName || name == kArrayName) {
            if (m_containerDepth >= m_limits.maxDepth) {
                fail(QStringLiteral("values nested deeper than %1 levels").arg(m_limits.maxDepth));
                return;
            }
            ++m_containerDepth;
            m_stack.push_back({name == kDictName ? FrameKind::Dict : FrameKind::Array,
                               {}, {}, {}, {}, false, false});
            return;
        }

        const QString element = name.toString();
        if (element != kStringName && element != kIntegerName && element != kRealName && element != kTrueName
            && element != kFalseName && element != kDataName && element != kDateName) {
            fail(QStringLiteral("unknown element <%1>").arg(element));
            return;
        }
        QString text;
        if (!readText(&text))
            return;
        if (element == kStringName) {
            if (checkedText(text))
                deliver(text);
        } else if (element == kIntegerName) {
            qint64 value = 0;
            if (!parseInteger(text, &value))
                fail(QStringLiteral("bad or out-of-range integer \"%1\"").arg(text.left(40)));
            else
                deliver(value);
        } else if (element == kRealName) {
            double value = 0;
            if (!parseReal(text, &value))
                fail(QStringLiteral("bad real \"%1\"").arg(text.left(40)));
            else if (m_limits.finiteRealsOnly && !std::isfinite(value))
                fail(QStringLiteral("real \"%1\" is not finite").arg(text.left(40)));
            else
                deliver(value);
        } else if (element == kTrueName || element == kFalseName) {
            if (!text.trimmed().isEmpty())
                fail(QStringLiteral("<%1> holds text").arg(element));
            else
                deliver(element == kTrueName);
        } else if (element == kDataName) {
            QByteArray value;
            if (!decodeBase64(text.toLatin1(), &value))
                fail(QStringLiteral("bad base64 in <data>"));
            else
                deliver(value);
        } else {
            QDateTime value;
            if (!parseDate(text, &value))
                fail(QStringLiteral("bad date \"%1\"").arg(text.left(40)));
            else
                deliver(value);
        }
    }

    void endElement()
    {
        if (m_stack.empty())
            return; // the XML reader itself reports mismatched tags
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        switch (frame.kind) {
        case FrameKind::Plist:
            if (!frame.haveValue) {
                fail(QStringLiteral("<plist> holds no value"));
                return;
            }
            deliver(std::move(frame.value));
            break;
        case FrameKind::Dict:
            --m_containerDepth;
            if (frame.haveKey) {
                fail(QStringLiteral("dict key \"%1\" has no value").arg(frame.key));
                return;
            }
            deliver(std::move(frame.map));
            break;
        case FrameKind::Array:
            --m_containerDepth;
            deliver(std::move(frame.list));
            break;
        }
    }

    QXmlStreamReader m_xml;
    Limits m_limits;
    std::vector<Frame> m_stack;
    int m_containerDepth = 0;
    qint64 m_values = 0;
    QVariant m_result;
    bool m_haveResult = false;
    QString m_error;
};

// ---------------------------------------------------------------------------------------
// The attribute pass

template<typename Char>
bool isXmlSpace(Char c)
{
    return XmlCharacters::isSpace(char32_t(std::make_unsigned_t<Char>(c)));
}

// Finds the first start tag that carries an attribute other than the one `version` of <plist>
// and says what it is; empty when there is none. One pass over the text, each unit looked at
// a bounded number of times: markup that cannot hold a start tag (comments, CDATA sections,
// processing instructions, declarations) is skipped to its end. Anything malformed is left to
// the XML reader, which refuses it.
template<typename Char>
QString attributeFault(const Char *text, qsizetype size)
{
    const Char *p = text;
    const Char *const end = text + size;
    auto startsWith = [&](const Char *at, std::string_view what) {
        if (end - at < qsizetype(what.size()))
            return false;
        return std::equal(what.begin(), what.end(), at, [](char a, Char b) { return Char(a) == b; });
    };
    // Just past the first `what` at or after `from`, or the end.
    auto skipPast = [&](const Char *from, std::string_view what) {
        const Char *found = std::search(from, end, what.begin(), what.end(),
                                        [](Char a, char b) { return a == Char(b); });
        return found == end ? end : found + what.size();
    };
    auto isNameEnd = [](Char c) { return isXmlSpace(c) || c == '>' || c == '/'; };

    while (p < end) {
        p = std::find(p, end, Char('<'));
        if (p == end)
            break;
        ++p;
        if (startsWith(p, "!--")) {
            p = skipPast(p + 3, "-->");
            continue;
        }
        if (startsWith(p, "![CDATA[")) {
            p = skipPast(p + 8, "]]>");
            continue;
        }
        if (startsWith(p, "?")) {
            p = skipPast(p + 1, "?>");
            continue;
        }
        if (startsWith(p, "!")) {
            // The DOCTYPE (or a stray declaration): to its '>', over quoted literals. An
            // internal subset could declare attributes of its own, and entities; the reader
            // takes no document with one.
            Char quote = 0;
            for (; p < end; ++p) {
                if (quote) {
                    if (*p == quote)
                        quote = 0;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                } else if (*p == '[') {
                    return QStringLiteral("the document carries its own DTD declarations");
                } else if (*p == '>') {
                    break;
                }
            }
            continue;
        }
        if (startsWith(p, "/"))
            continue;

        const Char *const name = p;
        while (p < end && !isNameEnd(*p))
            ++p;
        const bool isPlist = p - name == 5 && startsWith(name, kPlist);
        bool versionSeen = false;
        for (;;) {
            while (p < end && isXmlSpace(*p))
                ++p;
            if (p == end || *p == '>' || *p == '/')
                break;
            const Char *const attribute = p;
            while (p < end && !isNameEnd(*p) && *p != '=')
                ++p;
            const bool isVersion = p - attribute == 7 && startsWith(attribute, "version");
            if (!isPlist || !isVersion || versionSeen) {
                return isPlist ? QStringLiteral("<plist> carries an attribute other than its one \"version\"")
                               : QStringLiteral("an element other than <plist> carries an attribute");
            }
            versionSeen = true;
            while (p < end && isXmlSpace(*p))
                ++p;
            if (p == end || *p != '=')
                break; // malformed: the XML reader refuses it
            ++p;
            while (p < end && isXmlSpace(*p))
                ++p;
            if (p == end || (*p != '"' && *p != '\''))
                break;
            p = std::find(p + 1, end, *p);
            if (p < end)
                ++p;
        }
    }
    return QString();
}

// The same pass over the document's characters as the XML reader will see them. It reads
// bytes as UTF-8 unless they start with a byte-order mark or the 16- or 32-bit form of '<',
// or until the declaration names another encoding. A pass over the bytes sees every character
// the pass looks at when the encoding keeps ASCII as it is (UTF-8, Latin-1 and the like); any
// other (UTF-7 spells '<' as "+ADw-") could hide a start tag from it, so the pass then looks at
// the text decoded as the XML reader will decode it.
QString attributeFault(const QByteArray &document)
{
    const std::optional<QStringConverter::Encoding> detected =
        QStringConverter::encodingForData(document, char16_t('<'));
    QStringDecoder decoder;
    if (detected && *detected != QStringConverter::Utf8) {
        decoder = QStringDecoder(*detected);
    } else {
        Utf8XmlScanner declaration(document.constData(), document.constData() + document.size());
        if (!declaration.readDeclaration())
            return declaration.errorString();
        const QByteArray name = declaration.declaredEncoding().toByteArray();
        const std::optional<QStringConverter::Encoding> named = QStringConverter::encodingForName(name.constData());
        if (name.isEmpty() || named == QStringConverter::Utf8 || named == QStringConverter::Latin1)
            return attributeFault(document.constData(), document.size());
        decoder = QStringDecoder(name.constData());
        if (!decoder.isValid())
            return QStringLiteral("the document is in an encoding this reader does not know: %1").arg(QString::fromLatin1(name));
    }
    const QString text = decoder.decode(document);
    return attributeFault(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

} // namespace

ReadResult readWithXmlReader(const QByteArray &document, const Limits &limits)
{
    if (document.size() > limits.maxDocumentBytes) {
        return {QVariant(), QStringLiteral("the document is %1 bytes, over the limit of %2")
                                .arg(document.size())
                                .arg(limits.maxDocumentBytes)};
    }
    // Looked at in place: a copy of a large document costs more than the rest of a refusal.
    if (std::all_of(document.cbegin(), document.cend(), [](char c) { return isXmlSpace(c); }))
        return {QVariant(), QStringLiteral("the document is empty")};
    if (const QString fault = attributeFault(document); !fault.isEmpty())
        return {QVariant(), fault};
    Reader reader(document, limits);
    return reader.read();
}

ReadResult read(const QByteArray &document, const Limits &limits)
{
    if (std::optional<QVariant> value = scanCommonForm(document, limits))
        return {std::move(*value), QString()};
    return readWithXmlReader(document, limits);
}

std::optional<QVariantMap> readDictionaryFile(const QString &path, QString *problem)
{
    QString unused;
    QString &reason = problem ? *problem : unused;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    const ReadResult result = read(file.readAll());
    if (!result.ok()) {
        reason = result.error;
        return std::nullopt;
    }
    if (result.value.typeId() != QMetaType::QVariantMap) {
        reason = QStringLiteral("the file does not hold a dictionary");
        return std::nullopt;
    }
    return result.value.toMap();
}

} // namespace PropertyList
