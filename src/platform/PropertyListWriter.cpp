// Writing and normalising property lists. The document is written straight into its bytes:
// the layout is fixed (see PropertyList.h) and a general XML writer's per-call cost was most
// of the time of writing a link message.

#include "platform/PropertyList.h"
#include "platform/PropertyListSyntax.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace PropertyList {

namespace {

using namespace Syntax;

// The base64 lines of <data> end at this column, a tab counting 8, the way Apple's writer
// wraps them; its indentation stops growing after 8 tabs.
constexpr int kDataLineColumns = 76;
constexpr int kDataMaxIndent = 8;

// Pads to at least four hex digits and keeps longer ones whole: 0xB gives "U+000B", 0x1F600 gives
// "U+1F600".
QString codePointName(qint64 codePoint)
{
    return QStringLiteral("U+") + QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Where in the value tree a fault sits, formatted only when there is one.
class ValuePath
{
public:
    // Keeps the key's address, not a copy, so the key must outlive its entry here. The walkers
    // pass keys that sit in the container they are iterating.
    void pushKey(const QString &key) { m_items.push_back({&key, -1}); }
    void pushIndex(qsizetype index) { m_items.push_back({nullptr, index}); }
    void pop() { m_items.pop_back(); }

    // Two levels of keys around a list read like "/Links[2]/Name". Keys go in as they are, so a
    // key that itself contains a slash looks like two levels.
    QString text() const
    {
        if (m_items.empty())
            return QStringLiteral("the top value");
        QString path;
        for (const Item &item : m_items) {
            if (item.key)
                path += QLatin1Char('/') + *item.key;
            else
                path += QLatin1Char('[') + QString::number(item.index) + QLatin1Char(']');
        }
        return path;
    }

private:
    // A null `key` marks a list index; for a key, `index` is unused and set to -1.
    struct Item {
        const QString *key;
        qsizetype index;
    };
    std::vector<Item> m_items;
};

QString describeType(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("an invalid value");
    const char *name = value.metaType().name();
    return name ? QString::fromLatin1(name) : QStringLiteral("an unnamed type");
}

// The second a date falls in, in UTC; before 1970 too (toSecsSinceEpoch would round
// a negative time toward zero, into the next second).
QDateTime wholeSecondsUtc(const QDateTime &dateTime)
{
    const qint64 msecs = dateTime.toMSecsSinceEpoch();
    // Division truncates toward zero, so a negative remainder needs one second more taken off:
    // -1500 ms gives -1 with remainder -500, hence -2, while -2000 ms has no remainder and stays
    // -2.
    const qint64 seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// What the writer and the normaliser share as they walk a value tree: where they are, the
// first fault, and the checks a value must pass to have a property-list form.
class ValueWalker
{
public:
    // Still good after the walk has unwound, because the message is formatted at the moment of the
    // fault, while the keys that the path points to are alive.
    QString error() const { return m_error; }

protected:
    void failBadText(qint64 codePoint, bool isKey)
    {
        // One arg() call with all three strings replaces the markers in a single pass. Chained
        // calls would take a "%3" inside a key of the path for a marker.
        m_error = QStringLiteral("%1 at %2 holds %3, which XML cannot carry")
                      .arg(isKey ? QStringLiteral("key") : QStringLiteral("text"), m_path.text(),
                           codePointName(codePoint));
    }

    void failNoForm(const QVariant &value)
    {
        m_error = QStringLiteral("value at %1 has no property-list form (%2)").arg(m_path.text(), describeType(value));
    }

    // The normaliser's text check. The writer doesn't call it, since appendEscaped() tests
    // characters while it encodes them; a change to which characters are refused has to be made
    // for both.
    bool checkedText(const QString &text, bool isKey)
    {
        const qint64 bad = firstCharacterXmlCannotHold(text);
        if (bad < 0)
            return true;
        failBadText(bad, isKey);
        return false;
    }

    // An unsigned 64-bit value as <integer> holds it: nothing beyond the signed range.
    std::optional<qint64> checkedUnsigned(const QVariant &value)
    {
        const qulonglong unsignedValue = value.toULongLong();
        // Compared as unsigned, so that large values don't turn negative first:
        // 9223372036854775807 passes and 9223372036854775808 is refused.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            m_error = QStringLiteral("integer at %1 is beyond the 64-bit signed range").arg(m_path.text());
            return std::nullopt;
        }
        return qint64(unsignedValue);
    }

    // With `finiteOnly` false, infinities and NaN pass through, and writeReal() has a spelling for
    // each.
    std::optional<double> checkedReal(const QVariant &value, bool finiteOnly)
    {
        const double real = value.toDouble();
        if (finiteOnly && !std::isfinite(real)) {
            m_error = QStringLiteral("real at %1 is not finite").arg(m_path.text());
            return std::nullopt;
        }
        return real;
    }

    // A date as <date> holds it: its whole second, in UTC.
    std::optional<QDateTime> checkedDate(const QVariant &value)
    {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid()) {
            failNoForm(value);
            return std::nullopt;
        }
        return wholeSecondsUtc(dateTime);
    }

    // Pushes and pops balance only on success. A fault returns without popping, so a walker serves
    // one walk and is then asked for error() alone.
    ValuePath m_path;
    QString m_error;
};

// ---------------------------------------------------------------------------------------
// Writing

// The document's bytes, written through a cursor: room is made in steps that double, and
// every append is a plain copy.
class OutputBuffer
{
public:
    // `m_data` is initialised from `m_bytes`, which works because `m_bytes` is declared first;
    // keep the members in that order.
    explicit OutputBuffer(qsizetype capacity) : m_bytes(capacity, Qt::Uninitialized), m_data(m_bytes.data()) { }

    // Room for `count` more bytes at the cursor; commit() what was written there.
    char *room(qsizetype count)
    {
        // Here m_bytes.size() is the space available and `m_size` the part used. With 2000 of 2048
        // bytes used, room(100) grows to 4096, while room(5000) goes straight to 7000. Growing can
        // move the bytes, so pointers from an earlier room() are void after it.
        if (m_size + count > m_bytes.size()) {
            m_bytes.resize(qMax(m_bytes.size() * 2, m_size + count));
            m_data = m_bytes.data();
        }
        return m_data + m_size;
    }
    // `end` must come from the pointer the latest room() returned. It may lie short of the space
    // asked for; the rest is simply reused by the next write.
    void commit(const char *end) { m_size = end - m_data; }

    void append(const char *data, qsizetype count)
    {
        // `data` must not point into this buffer, because room() may move the bytes before the
        // copy reads them.
        std::memcpy(room(count), data, size_t(count));
        m_size += count;
    }
    void append(std::string_view text) { append(text.data(), qsizetype(text.size())); }
    void append(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    // The count comes first here, unlike in the overload that copies bytes. A count of 0 writes
    // nothing, as for the indentation at depth 0.
    void append(qsizetype count, char c)
    {
        std::memset(room(count), c, size_t(count));
        m_size += count;
    }
    // Grows the space without moving the cursor, so the appends that follow need not grow it again
    // until that much is used.
    void reserve(qsizetype count) { room(count); }

    // Cuts off the unwritten tail and gives the bytes away. `m_data` and `m_size` aren't reset, so
    // this has to be the last call on the buffer.
    QByteArray take()
    {
        m_bytes.truncate(m_size);
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    char *m_data;
    qsizetype m_size = 0;
};

class Writer : public ValueWalker
{
public:
    Writer(OutputBuffer *out, const WriteOptions &options) : m_out(*out), m_options(options) { }

    // On failure the buffer keeps the document's beginning up to the fault; the caller has to
    // discard it.
    bool writeDocument(const QVariant &value)
    {
        m_out.append(kXmlDeclaration);
        m_out.append('\n');
        m_out.append(kDoctype);
        m_out.append('\n');
        m_out.append(kPlistStart);
        m_out.append('\n');
        // Depth 0 puts the top value in the same column as the plist tag; only the contents of
        // containers are indented.
        if (!writeValue(value, 0))
            return false;
        m_out.append('\n');
        m_out.append("</plist>\n");
        return true;
    }

private:
    void indent(int depth) { m_out.append(depth, '\t'); }

    // The three tag writers fill raw memory with no bounds check, so the count given to room()
    // must cover the name plus every bracket and slash. Names are written unescaped.
    void startTag(std::string_view name)
    {
        char *out = m_out.room(qsizetype(name.size()) + 2);
        *out++ = '<';
        out = std::copy(name.begin(), name.end(), out);
        *out++ = '>';
        m_out.commit(out);
    }

    void endTag(std::string_view name)
    {
        char *out = m_out.room(qsizetype(name.size()) + 3);
        *out++ = '<';
        *out++ = '/';
        out = std::copy(name.begin(), name.end(), out);
        *out++ = '>';
        m_out.commit(out);
    }

    void emptyElement(std::string_view name)
    {
        char *out = m_out.room(qsizetype(name.size()) + 3);
        *out++ = '<';
        out = std::copy(name.begin(), name.end(), out);
        *out++ = '/';
        *out++ = '>';
        m_out.commit(out);
    }

    // The text as UTF-8 with &, <, > and " as entities, and every CR as "&#13;" so that
    // XML's line-end normalisation cannot turn a CR LF into LF and no raw CR byte reaches the
    // document (a raw CR LF ends a link message). Text XML cannot carry is refused.
    bool appendEscaped(const QString &text, bool isKey)
    {
        const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
        const qsizetype size = text.size();
        // Every unit takes at most 6 bytes ("&quot;"; UTF-8 takes at most 3 a unit).
        constexpr qsizetype kMostBytesPerUnit = 6;
        // An empty entry means "no replacement". The table ends at 0x7F, so it may be indexed only
        // after the test for c < 0x80.
        static constexpr std::array<std::string_view, 0x80> kEscapes = [] {
            std::array<std::string_view, 0x80> escapes{};
            escapes['&'] = "&amp;";
            escapes['<'] = "&lt;";
            escapes['>'] = "&gt;";
            escapes['"'] = "&quot;";
            escapes['\r'] = "&#13;";
            return escapes;
        }();
        // One request for the worst case keeps bounds checks out of the loop: 100 units ask for
        // 600 bytes, and commit() keeps those used. Nothing may call room() until then, or `out`
        // could be left pointing at old memory.
        char *out = m_out.room(size * kMostBytesPerUnit);
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = units[i];
            char32_t point = c;
            if (c < 0x80) {
                // Must come before the control-character test below, which would otherwise refuse
                // a CR instead of writing its entity.
                if (!kEscapes[c].empty()) {
                    out = std::copy(kEscapes[c].begin(), kEscapes[c].end(), out);
                    continue;
                }
                if (c < 0x20 && c != '\t' && c != '\n') {
                    failBadText(c, isKey);
                    return false;
                }
            } else if (QChar::isSurrogate(c)) {
                // The end of the text is tested before the next unit is read. A low surrogate on
                // its own, or a high one without its partner, is refused; the pair D83D DE00
                // becomes U+1F600 and the extra increment skips its second half.
                if (!QChar::isHighSurrogate(c) || i + 1 == size || !QChar::isLowSurrogate(units[i + 1])) {
                    failBadText(c, isKey);
                    return false;
                }
                point = QChar::surrogateToUcs4(c, units[++i]);
            } else if (c >= 0xFFFE) {
                // Surrogates were dealt with above, so this leaves just U+FFFE and U+FFFF, which
                // XML excludes.
                failBadText(c, isKey);
                return false;
            }
            out = XmlCharacters::encodeUtf8(point, out);
        }
        m_out.commit(out);
        return true;
    }

    // Empty text still gets a start and an end tag, unlike an empty container, which becomes a
    // single empty element.
    bool writeTextElement(std::string_view name, const QString &text, bool isKey)
    {
        startTag(name);
        if (!appendEscaped(text, isKey))
            return false;
        endTag(name);
        return true;
    }

    void writeInteger(qint64 value)
    {
        startTag(std::string_view(kInteger));
        constexpr qsizetype kMostDigits = 20; // a sign and 19 digits
        char *const out = m_out.room(kMostDigits);
        // to_chars adds no terminating zero and returns the end of what it wrote, which is just
        // what commit() takes. The lowest value, -9223372036854775808, fills all 20 bytes.
        m_out.commit(std::to_chars(out, out + kMostDigits, value).ptr);
        endTag(std::string_view(kInteger));
    }

    // Finite values get the shortest digits that read back as the same double, so 0.1 stays "0.1".
    // The non-finite branches are reached only when the options allow such values, as
    // checkedReal() runs first.
    void writeReal(double value)
    {
        startTag(std::string_view(kReal));
        if (std::isnan(value))
            m_out.append("nan");
        else if (std::isinf(value))
            m_out.append(value > 0 ? "+infinity" : "-infinity");
        else if (value == 0.0 && std::signbit(value))
            m_out.append("-0"); // QString::number drops the sign of a negative zero
        else
            m_out.append(QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString());
        endTag(std::string_view(kReal));
    }

    void writeData(const QByteArray &data, int depth)
    {
        startTag(std::string_view(kData));
        const QByteArray base64 = data.toBase64();
        const int lineIndent = qMin(depth, kDataMaxIndent);
        // At depth 2 this leaves 76 - 16 = 60 characters a line; from depth 8 on it stays at 12.
        // The result is a multiple of 4 at every depth, so no base64 group is split between lines.
        const qsizetype lineLength = kDataLineColumns - 8 * lineIndent;
        // Room for the lines and for the closing tags that usually follow, so that a large
        // block is not moved again before the document ends.
        m_out.reserve(base64.size() + (base64.size() / lineLength + 2) * (lineIndent + 1) + 4096);
        // Empty data skips the loop, leaving this line break and the indented end tag between the
        // tags.
        m_out.append('\n');
        for (qsizetype from = 0; from < base64.size(); from += lineLength) {
            m_out.append(lineIndent, '\t');
            m_out.append(base64.constData() + from, qMin(lineLength, base64.size() - from));
            m_out.append('\n');
        }
        // The end tag follows the real depth, not the capped one: at depth 10 the lines have 8
        // tabs and the end tag has 10.
        indent(depth);
        endTag(std::string_view(kData));
    }

    // <name>, one entry a line (or one empty element); `writeEntry(i)` writes entry i from
    // the current column.
    template<typename WriteEntry>
    bool writeContainer(std::string_view name, qsizetype count, int depth, WriteEntry writeEntry)
    {
        if (count == 0) {
            emptyElement(name);
            return true;
        }
        startTag(name);
        m_out.append('\n');
        for (qsizetype i = 0; i < count; ++i) {
            // Only the first line of an entry is indented here. An entry that spans lines indents
            // the others itself and leaves out its last line break, which is added below.
            indent(depth + 1);
            if (!writeEntry(i))
                return false;
            m_out.append('\n');
        }
        indent(depth);
        endTag(name);
        return true;
    }

    // <array>; `writeItem` writes an item from the current column.
    template<typename List, typename WriteItem>
    bool writeArray(const List &list, int depth, WriteItem writeItem)
    {
        return writeContainer(std::string_view(kArray), list.size(), depth, [&](qsizetype i) {
            m_path.pushIndex(i);
            if (!writeItem(list.at(i)))
                return false;
            // Not reached on failure, which ends the whole walk: the message is already made and
            // the path isn't read again.
            m_path.pop();
            return true;
        });
    }

    // <dict>, its keys in the order Apple's writer sorts them: QVariantMap is already
    // ordered by key, a hash is sorted here.
    template<typename Dict>
    bool writeDict(const Dict &dict, int depth)
    {
        auto writeEntry = [&](const QString &key, const QVariant &value) {
            // Pushed before the key is written, so that a fault in the key itself is reported with
            // that key in the path.
            m_path.pushKey(key);
            if (!writeTextElement(std::string_view(kKey), key, true))
                return false;
            // The value goes on its own line in the key's column, hence the same depth + 1 that
            // writeContainer() used for the key.
            m_out.append('\n');
            indent(depth + 1);
            if (!writeValue(value, depth + 1))
                return false;
            m_path.pop();
            return true;
        };
        if constexpr (std::is_same_v<Dict, QVariantMap>) {
            auto it = dict.cbegin();
            // Ignores the index and steps its own iterator, relying on writeContainer() to call it
            // once per entry, in order.
            return writeContainer(std::string_view(kDict), dict.size(), depth, [&](qsizetype) {
                const bool written = writeEntry(it.key(), it.value());
                ++it;
                return written;
            });
        } else {
            // Sorts pointers rather than copies of keys and values; they stay good because the
            // hash isn't changed meanwhile.
            std::vector<std::pair<const QString *, const QVariant *>> entries;
            entries.reserve(size_t(dict.size()));
            for (auto it = dict.cbegin(); it != dict.cend(); ++it)
                entries.emplace_back(&it.key(), &it.value());
            // The same comparison QVariantMap orders by, so a map and a hash with equal contents
            // are written alike. It goes by code units, case included: "B" comes before "a".
            std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return *a.first < *b.first; });
            return writeContainer(std::string_view(kDict), qsizetype(entries.size()), depth, [&](qsizetype i) {
                return writeEntry(*entries[size_t(i)].first, *entries[size_t(i)].second);
            });
        }
    }

    // Writes one value starting at the current column (the caller wrote the indentation);
    // the caller also ends the line.
    bool writeValue(const QVariant &value, int depth)
    {
        // Goes by the exact stored type, which is what makes the static_casts of constData() below
        // valid; they read the value in place without a conversion or a copy.
        switch (value.typeId()) {
        case QMetaType::Bool:
            emptyElement(std::string_view(value.toBool() ? kTrue : kFalse));
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            // Every type in this group fits a signed 64-bit integer, 32-bit unsigned ones
            // included, so no range check is needed.
            writeInteger(value.toLongLong());
            return true;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const std::optional<qint64> integer = checkedUnsigned(value);
            if (!integer)
                return false;
            writeInteger(*integer);
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const std::optional<double> real = checkedReal(value, m_options.finiteRealsOnly);
            if (!real)
                return false;
            writeReal(*real);
            return true;
        }
        case QMetaType::QString:
            return writeTextElement(std::string_view(kString), *static_cast<const QString *>(value.constData()), false);
        case QMetaType::QByteArray:
            writeData(*static_cast<const QByteArray *>(value.constData()), depth);
            return true;
        case QMetaType::QDateTime: {
            const std::optional<QDateTime> dateTime = checkedDate(value);
            if (!dateTime)
                return false;
            startTag(std::string_view(kDate));
            // The quoted T and Z are literal letters. The Z is true because checkedDate() has
            // already moved the time to UTC.
            m_out.append(dateTime->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toStdString());
            endTag(std::string_view(kDate));
            return true;
        }
        case QMetaType::QVariantList:
            return writeArray(*static_cast<const QVariantList *>(value.constData()), depth,
                              [&](const QVariant &item) { return writeValue(item, depth + 1); });
        case QMetaType::QStringList:
            // String lists are written straight from their strings, without wrapping each one in a
            // QVariant to go through writeValue().
            return writeArray(*static_cast<const QStringList *>(value.constData()), depth, [&](const QString &item) {
                return writeTextElement(std::string_view(kString), item, false);
            });
        case QMetaType::QVariantMap:
            return writeDict(*static_cast<const QVariantMap *>(value.constData()), depth);
        case QMetaType::QVariantHash:
            return writeDict(*static_cast<const QVariantHash *>(value.constData()), depth);
        default:
            // An invalid QVariant lands here too, so one empty item in a list fails the whole
            // document instead of leaving a gap.
            failNoForm(value);
            return false;
        }
    }

    OutputBuffer &m_out;
    WriteOptions m_options;
};

// ---------------------------------------------------------------------------------------
// Normalising

class Normaliser : public ValueWalker
{
public:
    // Reduces each value to one type per property-list form: an int or a ushort 5 becomes a 64-bit
    // 5, a float a double, a string list a QVariantList, a hash a QVariantMap. An invalid result
    // always means failure, since an invalid input is itself refused.
    QVariant normalise(const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            return value.toLongLong();
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const std::optional<qint64> integer = checkedUnsigned(value);
            return integer ? QVariant(*integer) : QVariant();
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // No check for finite values here: infinities and NaN are kept, and refusing them is
            // left to the writer's options.
            return value.toDouble();
        case QMetaType::QString:
            return normaliseText(value.toString());
        case QMetaType::QByteArray:
            return value.toByteArray();
        case QMetaType::QDateTime: {
            const std::optional<QDateTime> dateTime = checkedDate(value);
            return dateTime ? QVariant(*dateTime) : QVariant();
        }
        case QMetaType::QVariantList:
            return normaliseArray(value.toList(), [this](const QVariant &item) { return normalise(item); });
        case QMetaType::QStringList:
            return normaliseArray(value.toStringList(), [this](const QString &item) { return normaliseText(item); });
        case QMetaType::QVariantMap:
            // The converted copy lives until the call returns, which keeps the key addresses held
            // by the path good during the walk.
            return normaliseDict(value.toMap());
        case QMetaType::QVariantHash:
            return normaliseDict(value.toHash());
        default:
            failNoForm(value);
            return {};
        }
    }

private:
    QVariant normaliseText(const QString &text)
    {
        // A QVariant holding an empty or null QString is still valid, so empty text isn't mistaken
        // for a failure.
        return checkedText(text, false) ? QVariant(text) : QVariant();
    }

    template<typename List, typename NormaliseItem>
    QVariant normaliseArray(const List &list, NormaliseItem normaliseItem)
    {
        QVariantList out;
        out.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            m_path.pushIndex(i);
            QVariant item = normaliseItem(list.at(i));
            if (!item.isValid())
                return {};
            m_path.pop();
            out.append(std::move(item));
        }
        return out;
    }

    template<typename Dict>
    QVariant normaliseDict(const Dict &dict)
    {
        QVariantMap out;
        // A hash is walked in its own unspecified order, so with several faults in it the one
        // reported may differ between runs; the writer sorts first and reports the first by key.
        for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
            m_path.pushKey(it.key());
            if (!checkedText(it.key(), true))
                return {};
            QVariant item = normalise(it.value());
            if (!item.isValid())
                return {};
            m_path.pop();
            out.insert(it.key(), std::move(item));
        }
        return out;
    }
};

} // namespace

QByteArray write(const QVariant &value, QString *error, const WriteOptions &options)
{
    OutputBuffer out(2048);
    Writer writer(&out, options);
    // A failed write returns an empty array and drops the partial document. A successful one is
    // never empty, as the header is always written. `error` may be null; otherwise success clears
    // any old message.
    if (!writer.writeDocument(value)) {
        if (error)
            *error = writer.error();
        return {};
    }
    if (error)
        error->clear();
    return out.take();
}

QVariant normalized(const QVariant &value, QString *error)
{
    Normaliser normaliser;
    // The validity of the result alone decides between success and failure, so the message is set
    // or cleared to match it.
    QVariant result = normaliser.normalise(value);
    if (error)
        *error = result.isValid() ? QString() : normaliser.error();
    return result;
}

} // namespace PropertyList
