/*
 * Turns QVariant trees into XML property lists and back, and reduces a tree to the types a
 * property list can hold. Writer and Normaliser recurse through the tree and share ValueWalker's
 * path, checks and error text; Reader instead keeps a stack of open containers and hands each
 * finished value to the one around it. A walk ends at its first fault, and the public functions
 * then return an empty or invalid result with the reason. A Writer, Normaliser or Reader object
 * serves one call, since a fault leaves its state as it stood.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace PropertyList {

namespace {

// Writer and Reader share these element names, so a change here alters both the documents written
// and the ones accepted.
const QString kPlist = QStringLiteral("plist");
const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");
const QString kKey = QStringLiteral("key");
const QString kString = QStringLiteral("string");
const QString kInteger = QStringLiteral("integer");
const QString kReal = QStringLiteral("real");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");
const QString kData = QStringLiteral("data");
const QString kDate = QStringLiteral("date");

// The base64 lines of <data> end at this column, a tab counting 8, the way Apple's writer
// wraps them; its indentation stops growing after 8 tabs.
constexpr int kDataLineColumns = 76;
// At 8 tabs a data line still has 76 - 64 = 12 characters. A cap of 10 would give 76 - 80 = -4,
// and the loop in writeData() could not advance.
constexpr int kDataMaxIndent = 8;

// XML 1.0 "Char": everything else cannot appear in a document, not even as a reference.
// Returns the offending code point, or -1 when the whole text is fine.
qint64 firstCharacterXmlCannotHold(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        // Nearly all ordinary text leaves through this test; the checks below are for the rare
        // rest.
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c == 0x9 || c == 0xA || c == 0xD)
            continue;
        // A surrogate pair stands for a code point from U+10000 to U+10FFFF, all of which XML
        // allows, so both halves are skipped together. A high half at the end of the text, or
        // before anything but a low half, is a fault.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return c;
        }
        // Low halves that belong to a pair were consumed above, so one that arrives here stands
        // alone.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return c;
        if (c >= 0xE000 && c <= 0xFFFD)
            continue;
        // What is left is a control character below 0x20 other than tab, LF and CR, or one of
        // U+FFFE and U+FFFF.
        return c;
    }
    return -1;
}

QString codePointName(qint64 codePoint)
{
    // Pads to four digits at least: 1 gives "U+0001", 0xFFFE gives "U+FFFE".
    return QStringLiteral("U+") + QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// Where in the value tree a fault sits, formatted only when there is one.
class ValuePath
{
public:
    // Keeps the address of the key, not a copy, so the key must outlive its entry. The walkers
    // push keys that live in the container they are iterating.
    void pushKey(const QString &key) { m_items.push_back({&key, -1}); }
    void pushIndex(qsizetype index) { m_items.push_back({nullptr, index}); }
    void pop() { m_items.pop_back(); }

    // Key "a" followed by index 2 gives "/a[2]". Call it when the fault is found: once the walk
    // unwinds, the keys pointed to may be gone.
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
    struct Item {
        // Null marks an array index; otherwise `index` is -1 and unused.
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

QString noFormError(const ValuePath &path, const QVariant &value)
{
    // Both texts go into one arg() call, which substitutes in a single pass, so a "%2" inside a
    // key is not taken for a placeholder.
    return QStringLiteral("value at %1 has no property-list form (%2)")
        .arg(path.text(), describeType(value));
}

QString badTextError(const ValuePath &path, qint64 codePoint, bool isKey)
{
    return QStringLiteral("%1 at %2 holds %3, which XML cannot carry")
        .arg(isKey ? QStringLiteral("key") : QStringLiteral("text"), path.text(),
             codePointName(codePoint));
}

// The second a date falls in, in UTC; before 1970 too (toSecsSinceEpoch would round
// a negative time toward zero, into the next second).
QDateTime wholeSecondsUtc(const QDateTime &dateTime)
{
    const qint64 msecs = dateTime.toMSecsSinceEpoch();
    // Division truncates toward zero, so a negative remainder means one second too late: -1500 ms
    // gives -1 with remainder -500, hence -2. -2000 ms has no remainder and stays -2.
    const qint64 seconds = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// What the writer and the normaliser share as they walk a value tree: where they are, the
// first fault, and the checks a value must pass to have a property-list form.
class ValueWalker
{
public:
    QString error() const { return m_error; }

protected:
    // `isKey` changes the wording of the error, not the check. Dict walkers push the key before
    // calling this, so the path in the message ends in the faulty key itself.
    bool checkedText(const QString &text, bool isKey)
    {
        const qint64 bad = firstCharacterXmlCannotHold(text);
        if (bad < 0)
            return true;
        m_error = badTextError(m_path, bad, isKey);
        return false;
    }

    // An unsigned 64-bit value as <integer> holds it: nothing beyond the signed range.
    std::optional<qint64> checkedUnsigned(const QVariant &value)
    {
        const qulonglong unsignedValue = value.toULongLong();
        // 9223372036854775807 passes; one more fails here, where the cast below would turn it into
        // a negative number.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            m_error = QStringLiteral("integer at %1 is beyond the 64-bit signed range").arg(m_path.text());
            return std::nullopt;
        }
        return qint64(unsignedValue);
    }

    // A date as <date> holds it: its whole second, in UTC.
    std::optional<QDateTime> checkedDate(const QVariant &value)
    {
        // An invalid date has no second to write, so it is refused as a value without a
        // property-list form.
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid()) {
            m_error = noFormError(m_path, value);
            return std::nullopt;
        }
        return wholeSecondsUtc(dateTime);
    }

    // Pushed before a child is visited and popped after it succeeds. A fault returns without the
    // pop, which is enough because the error text is already formatted and the walk goes no
    // further.
    ValuePath m_path;
    QString m_error;
};

// ---------------------------------------------------------------------------------------
// Writing

class Writer : public ValueWalker
{
public:
    // The stream writer's automatic formatting stays off, so every line break and tab in the
    // document comes from newline(), indent() or an explicit writeCharacters().
    explicit Writer(QByteArray *out) : m_xml(out) { }

    // On failure the output holds a partial document with open elements; write() drops it. The top
    // value is written at depth 0, in the same column as <plist>, so its children get one tab.
    bool writeDocument(const QVariant &value)
    {
        m_xml.writeStartDocument(QStringLiteral("1.0"));
        m_xml.writeCharacters(QStringLiteral("\n"));
        m_xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
        m_xml.writeCharacters(QStringLiteral("\n"));
        m_xml.writeStartElement(kPlist);
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        m_xml.writeCharacters(QStringLiteral("\n"));
        if (!writeValue(value, 0))
            return false;
        newline();
        m_xml.writeEndElement();
        newline();
        if (m_xml.hasError()) {
            m_error = QStringLiteral("the XML writer failed");
            return false;
        }
        return true;
    }

private:
    void indent(int depth)
    {
        // One shared string per common depth, so indenting allocates nothing.
        static const std::vector<QString> runs = [] {
            std::vector<QString> list;
            for (int i = 0; i <= 16; ++i)
                list.emplace_back(i, QLatin1Char('\t'));
            return list;
        }();
        // `runs` holds the lengths 0 to 16, so `longest` is 16. Depth 40 is written as 16, 16 and
        // 8 tabs; depth 0 writes nothing.
        const int longest = int(runs.size()) - 1;
        for (int rest = depth; rest > 0; rest -= longest)
            m_xml.writeCharacters(runs[size_t(qMin(rest, longest))]);
    }

    void newline()
    {
        static const QString lineFeed(QLatin1Char('\n'));
        m_xml.writeCharacters(lineFeed);
    }

    // <name>text</name>, with every CR as "&#13;" so that XML's line-end normalisation
    // cannot turn a CR LF into LF, and no raw CR byte reaches the document.
    bool writeTextElement(const QString &name, const QString &text, bool isKey)
    {
        if (!checkedText(text, isKey))
            return false;
        m_xml.writeStartElement(name);
        // Splits the text at each CR: "a", CR, LF, "b" comes out as "a", then "&#13;", then LF and
        // "b". `from` is the first character not written yet.
        qsizetype from = 0;
        for (;;) {
            const qsizetype cr = text.indexOf(QLatin1Char('\r'), from);
            if (cr < 0) {
                // Also closes the start tag of an empty text: <string></string>, as Apple writes it.
                m_xml.writeCharacters(from == 0 ? text : text.mid(from));
                break;
            }
            // Skips an empty write when the text starts with a CR or has two in a row.
            if (cr > from)
                m_xml.writeCharacters(text.mid(from, cr - from));
            // writeCharacters() would escape the ampersand and turn the reference into plain text;
            // writeEntityReference() adds the "&" and ";" itself.
            m_xml.writeEntityReference(QStringLiteral("#13"));
            from = cr + 1;
        }
        m_xml.writeEndElement();
        return true;
    }

    // For text made by this class, such as numbers and dates, which holds no CR and no forbidden
    // character. Text from the value tree goes through writeTextElement(), which checks it.
    void writeSimple(const QString &name, const QString &text)
    {
        m_xml.writeTextElement(name, text);
    }

    void writeInteger(qint64 value) { writeSimple(kInteger, QString::number(value)); }

    // Writes the shortest decimal that reads back as the same double, so 0.1 becomes "0.1". A
    // float is widened first, so 0.1f becomes "0.10000000149011612". The spellings of the special
    // values are ones parseReal() accepts.
    void writeReal(double value)
    {
        QString text;
        if (std::isnan(value))
            text = QStringLiteral("nan");
        else if (std::isinf(value))
            text = value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        else if (value == 0.0 && std::signbit(value))
            text = QStringLiteral("-0"); // QString::number drops the sign of a negative zero
        else
            text = QString::number(value, 'g', QLocale::FloatingPointShortest);
        writeSimple(kReal, text);
    }

    void writeData(const QByteArray &data, int depth)
    {
        m_xml.writeStartElement(kData);
        const QByteArray base64 = data.toBase64();
        // At depth 2 a line holds 76 - 16 = 60 characters. From depth 8 on, the indentation and
        // the length of 12 stay the same.
        const int lineIndent = qMin(depth, kDataMaxIndent);
        const qsizetype lineLength = kDataLineColumns - 8 * lineIndent;
        // The whole block in one piece: the writer's per-call cost dominates otherwise.
        QByteArray block;
        // Room for the first line break, each line with its tabs and line break, and the closing
        // tabs. The 2 added to the division covers a last short line and leaves a little to spare.
        block.reserve(base64.size() + (base64.size() / lineLength + 2) * (lineIndent + 1) + depth + 1);
        block.append('\n');
        // 100 bytes make 136 base64 characters, which at depth 0 fall into lines of 76 and 60.
        // Empty data runs no pass, leaving just a line break and the closing tabs.
        for (qsizetype from = 0; from < base64.size(); from += lineLength) {
            block.append(lineIndent, '\t');
            block.append(base64.constData() + from, qMin(lineLength, base64.size() - from));
            block.append('\n');
        }
        // The closing tabs follow the real depth, without the cap: at depth 10 the data lines have
        // 8 tabs and the end tag has 10.
        block.append(depth, '\t');
        m_xml.writeCharacters(QString::fromLatin1(block));
        m_xml.writeEndElement();
    }

    // <name>, one entry a line (or one empty element); `writeEntry(i)` writes entry i from
    // the current column.
    template<typename WriteEntry>
    bool writeContainer(const QString &name, qsizetype count, int depth, WriteEntry writeEntry)
    {
        // An empty container has no lines of its own, so it becomes <dict/> or <array/> in the
        // current column.
        if (count == 0) {
            m_xml.writeEmptyElement(name);
            return true;
        }
        m_xml.writeStartElement(name);
        newline();
        for (qsizetype i = 0; i < count; ++i) {
            // The entry starts after this indentation and must not end its own line, since
            // newline() below does. An entry of several lines, such as a dict's key and value,
            // indents its later lines itself.
            indent(depth + 1);
            if (!writeEntry(i))
                return false;
            newline();
        }
        indent(depth);
        m_xml.writeEndElement();
        return true;
    }

    // <array>; `writeItem` writes an item from the current column.
    template<typename List, typename WriteItem>
    bool writeArray(const List &list, int depth, WriteItem writeItem)
    {
        return writeContainer(kArray, list.size(), depth, [&](qsizetype i) {
            // Pushed before the item is written, so that a fault inside it is reported with its
            // index.
            m_path.pushIndex(i);
            if (!writeItem(list.at(i)))
                return false;
            m_path.pop();
            return true;
        });
    }

    // <dict>, its keys in the order Apple's writer sorts them: QVariantMap is already
    // ordered by key, a hash is sorted here.
    template<typename Dict>
    bool writeDict(const Dict &dict, int depth)
    {
        // Points at the keys and values instead of copying them. The pointers hold because `dict`
        // is const here and outlives the call to writeContainer().
        std::vector<std::pair<const QString *, const QVariant *>> entries;
        entries.reserve(size_t(dict.size()));
        for (auto it = dict.cbegin(); it != dict.cend(); ++it)
            entries.emplace_back(&it.key(), &it.value());
        if constexpr (!std::is_same_v<Dict, QVariantMap>) {
            // A QHash iterates in an order that can differ between runs, so without sorting, equal
            // hashes could give different documents. The comparison is by UTF-16 code unit, as in
            // QVariantMap: "Z" comes before "a".
            std::sort(entries.begin(), entries.end(),
                      [](const auto &a, const auto &b) { return *a.first < *b.first; });
        }
        return writeContainer(kDict, qsizetype(entries.size()), depth, [&](qsizetype i) {
            const auto &[key, value] = entries[size_t(i)];
            m_path.pushKey(*key);
            if (!writeTextElement(kKey, *key, true))
                return false;
            // One entry covers two lines: writeContainer() indented the key, and the value gets
            // its own line at the same column.
            newline();
            indent(depth + 1);
            if (!writeValue(*value, depth + 1))
                return false;
            m_path.pop();
            return true;
        });
    }

    // Writes one value starting at the current column (the caller wrote the indentation);
    // the caller also ends the line.
    bool writeValue(const QVariant &value, int depth)
    {
        // Goes by the stored type, not by what the value could convert to, so the text "1" stays a
        // <string>. An invalid QVariant, and any type not listed, ends in the default branch with
        // an error.
        switch (value.typeId()) {
        case QMetaType::Bool:
            m_xml.writeEmptyElement(value.toBool() ? kTrue : kFalse);
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
            // Each type in this group fits in a signed 64-bit integer, so no range check is
            // needed.
            writeInteger(value.toLongLong());
            return true;
        // `unsigned long` is 64 bits wide on some platforms, so it needs the range check that UInt
        // does without.
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const std::optional<qint64> integer = checkedUnsigned(value);
            if (!integer)
                return false;
            writeInteger(*integer);
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            writeReal(value.toDouble());
            return true;
        case QMetaType::QString:
            return writeTextElement(kString, value.toString(), false);
        case QMetaType::QByteArray:
            writeData(value.toByteArray(), depth);
            return true;
        case QMetaType::QDateTime: {
            const std::optional<QDateTime> dateTime = checkedDate(value);
            if (!dateTime)
                return false;
            // The quoted T and Z are literal characters. Z is true of the value because
            // checkedDate() has already moved it to UTC.
            writeSimple(kDate, dateTime->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
            return true;
        }
        case QMetaType::QVariantList:
            // `depth` is the column of the <array> tag; its items stand one level deeper, which
            // matters to nested containers and data.
            return writeArray(value.toList(), depth,
                              [&](const QVariant &item) { return writeValue(item, depth + 1); });
        case QMetaType::QStringList:
            // The items are plain QStrings, so they go straight to the text writer without being
            // wrapped in a QVariant.
            return writeArray(value.toStringList(), depth,
                              [&](const QString &item) { return writeTextElement(kString, item, false); });
        case QMetaType::QVariantMap:
            return writeDict(value.toMap(), depth);
        case QMetaType::QVariantHash:
            return writeDict(value.toHash(), depth);
        default:
            m_error = noFormError(m_path, value);
            return false;
        }
    }

    QXmlStreamWriter m_xml;
};

// ---------------------------------------------------------------------------------------
// Normalising

class Normaliser : public ValueWalker
{
public:
    // Returns the value with the types Reader would deliver: every integer as qint64, a float as
    // double, a string list as QVariantList, a hash as QVariantMap, a date as its whole second in
    // UTC. An invalid QVariant means failure, with the reason in m_error; since no accepted value
    // normalises to an invalid one, callers need no separate flag.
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
            return normaliseDict(value.toMap());
        case QMetaType::QVariantHash:
            return normaliseDict(value.toHash());
        default:
            m_error = noFormError(m_path, value);
            return {};
        }
    }

private:
    QVariant normaliseText(const QString &text)
    {
        // A QVariant holding an empty QString is still valid, so empty text is not mistaken for a
        // failure.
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
            // One bad item fails the whole array; a partial list is never returned.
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
        for (auto it = dict.cbegin(); it != dict.cend(); ++it) {
            // The key is on the path before it is checked, so a fault in the key or in its value
            // names this entry.
            m_path.pushKey(it.key());
            if (!checkedText(it.key(), true))
                return {};
            QVariant item = normalise(it.value());
            if (!item.isValid())
                return {};
            m_path.pop();
            // Inserting into a QVariantMap also puts the keys of a hash in order.
            out.insert(it.key(), std::move(item));
        }
        return out;
    }
};

// ---------------------------------------------------------------------------------------
// Reading

bool parseInteger(const QString &text, qint64 *value)
{
    // Surrounding white space is ignored. Base 10 is explicit, so a leading zero does not mean
    // octal: "010" is 10. On failure `*value` may already have been overwritten, so the caller
    // must look at the return value first.
    const QString trimmed = text.trimmed();
    bool ok = false;
    *value = trimmed.toLongLong(&ok, 10);
    if (ok)
        return true;
    // Apple's reader also takes hexadecimal with a 0x prefix.
    QStringView digits(trimmed);
    bool negative = false;
    // The sign is taken off before the prefix is looked for: "-0x10" leaves the digits "10" and
    // reads as -16. A decimal number out of range also gets this far and fails for lack of a
    // prefix.
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (!digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return false;
    digits = digits.mid(2);
    // Refuses a bare "0x" and a second sign after the prefix, as in "0x-5".
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    // Read as unsigned because the magnitude of the lowest qint64, 2^63, does not fit in a signed
    // value.
    const qulonglong magnitude = digits.toULongLong(&ok, 16);
    if (!ok)
        return false;
    const qulonglong limit = qulonglong(std::numeric_limits<qint64>::max());
    if (negative) {
        // The negative side reaches one further than the positive: "-0x8000000000000000" is the
        // lowest qint64, and the same digits without the sign are refused. That lowest value is
        // assigned directly, as its magnitude cannot be held in a qint64 and then negated.
        if (magnitude > limit + 1)
            return false;
        *value = magnitude == limit + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    } else {
        if (magnitude > limit)
            return false;
        *value = qint64(magnitude);
    }
    return true;
}

bool parseReal(const QString &text, double *value)
{
    // Lower case lets spellings such as "NaN" and "INF" match the comparisons below.
    const QString trimmed = text.trimmed().toLower();
    if (trimmed == QLatin1String("nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (trimmed == QLatin1String("+infinity") || trimmed == QLatin1String("infinity")
        || trimmed == QLatin1String("inf") || trimmed == QLatin1String("+inf")) {
        *value = std::numeric_limits<double>::infinity();
        return true;
    }
    if (trimmed == QLatin1String("-infinity") || trimmed == QLatin1String("-inf")) {
        *value = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = trimmed.toDouble(&ok);
    // Infinity has to be spelled out above; a number too large for a double, such as "1e999", is
    // refused instead of becoming infinite.
    return ok && std::isfinite(*value);
}

bool parseData(const QString &text, QByteArray *value)
{
    // Sized for the whole text, the most that can remain once white space is left out, so the loop
    // needs no bounds check. The unused end is cut off afterwards.
    QByteArray compact(text.size(), Qt::Uninitialized);
    char *out = compact.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\n' || u == '\r')
            continue;
        // Must come before the narrowing below, which would keep just the low byte: U+0141 would
        // become 0x41, a valid base64 "A".
        if (u > 0x7F)
            return false;
        *out++ = char(u);
    }
    compact.truncate(out - compact.constData());
    // A lone character in the last group carries fewer than 8 bits: no byte can end there.
    qsizetype significant = compact.size();
    while (significant > 0 && compact.at(significant - 1) == '=')
        --significant;
    // "QUI=" has 3 significant characters and gives 2 bytes; "QUJDR" has 5, and 5 % 4 = 1 leaves a
    // lone "R" with 6 bits. Empty data has 0 and passes.
    if (significant % 4 == 1)
        return false;
    // Without the abort option, characters outside the alphabet would be skipped and damaged data
    // would decode to other bytes.
    auto decoded = QByteArray::fromBase64Encoding(
        compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *value = std::move(*decoded);
    return true;
}

bool parseDate(const QString &text, QDateTime *value)
{
    // Built once and reused. Fractions of a second and offsets such as "+01:00" do not match; UTC
    // with a final Z is the one form taken.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})Z$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt(),
                     match.capturedView(6).toInt());
    // The pattern checks digits, not ranges: "2023-02-30T10:00:00Z" matches it and is refused
    // here, as is an hour of 24 or a second of 60.
    if (!date.isValid() || !time.isValid())
        return false;
    *value = QDateTime(date, time, Qt::UTC);
    return true;
}

// True when the DOCTYPE carries an internal subset ("[ ... ]" after the external ID), the
// only place entities or other declarations could come from.
bool hasInternalSubset(QStringView doctype)
{
    // Null while outside a quoted literal, otherwise the quote that opened it. A "[" within quotes
    // is part of an identifier and does not count, and just the same kind of quote ends the
    // literal.
    QChar quote;
    for (const QChar c : doctype) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            return true;
        }
    }
    return false;
}

// Parses with an explicit stack instead of recursion. A <plist>, <dict> or <array> start tag
// pushes a frame and its end tag pops it; other values are read whole, through their end tag, in
// startElement(). Both ways end in deliver(), which puts the value into the innermost open frame
// or makes it the result.
class Reader
{
public:
    Reader(const QByteArray &document, const Limits &limits)
        : m_xml(document), m_limits(limits)
    {
    }

    ReadResult read()
    {
        // The check of m_error ends parsing at the first fault, so no later token is handled in a
        // half-updated state.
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
                // Text inside <string> and the other simple elements is consumed by readText();
                // what arrives here stands between elements, where just white space is allowed.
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
                // An XML error also makes atEnd() true, so the loop ends and the error is reported
                // below.
                break;
            }
        }
        // A fault found by this class has already set m_error and takes precedence over the XML
        // reader's message.
        if (m_error.isEmpty() && m_xml.hasError())
            fail(m_xml.errorString());
        if (m_error.isEmpty() && !m_haveResult)
            fail(QStringLiteral("the document holds no value"));
        // A result may already be stored when something after the value is faulty; it is dropped,
        // so a caller never gets a value along with an error.
        if (!m_error.isEmpty())
            return {QVariant(), m_error};
        return {m_result, QString()};
    }

private:
    enum class FrameKind { Plist, Dict, Array };
    // One open container. A Plist frame uses `value` and `haveValue`, a Dict frame `map`, `key`
    // and `haveKey`, an Array frame `list`; the other fields keep their defaults.
    struct Frame {
        FrameKind kind;
        QVariantMap map;
        QVariantList list;
        QVariant value; // the single value of <plist>
        QString key;
        // True from a <key> until its value is delivered. It has to be a flag because an empty
        // string is a valid key.
        bool haveKey = false;
        bool haveValue = false;
    };

    void fail(const QString &message)
    {
        // Keeps the first message, since later ones could be mere consequences of it.
        if (!m_error.isEmpty())
            return;
        m_error = QStringLiteral("%1 (line %2, column %3)")
                      .arg(message)
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber());
    }

    void checkDoctype()
    {
        // Runs at the DOCTYPE token, before the root element, so a document with its own entities
        // is refused before any of them can be expanded. A DOCTYPE with just an external ID, as
        // Writer produces, passes.
        if (!m_xml.entityDeclarations().isEmpty())
            fail(QStringLiteral("the document declares entities"));
        else if (!m_xml.notationDeclarations().isEmpty() || hasInternalSubset(m_xml.text()))
            fail(QStringLiteral("the document carries its own DTD declarations"));
    }

    // Reads the text of the element just started, through its end tag.
    bool readText(QString *text)
    {
        // Copied because name() is a view into the reader that the next readNext() invalidates.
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
                // Child elements are refused, so this is the end tag of the element itself. It is
                // consumed here, which is why endElement() sees just the tags of containers.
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
        // No open frame means this is the outermost value: the content of a closed <plist>, or a
        // root element that stands without one.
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
            // Cannot overwrite an entry, since startElement() refuses a repeated key. Clearing
            // `haveKey` makes the next value need a key of its own.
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
        // A view that lasts until the next token, so nothing below may use it after readText().
        const QStringView name = m_xml.name();
        if (name == kPlist) {
            if (!m_stack.empty())
                fail(QStringLiteral("<plist> inside a value"));
            else
                m_stack.push_back({FrameKind::Plist, {}, {}, {}, {}, false, false});
            return;
        }
        // First checks that the parent can take this element: a dict needs keys and values in
        // turn, and a <plist> holds one value. An array takes any number.
        if (!m_stack.empty()) {
            Frame &frame = m_stack.back();
            if (frame.kind == FrameKind::Dict) {
                if (name == kKey) {
                    if (frame.haveKey) {
                        fail(QStringLiteral("dict key \"%1\" has no value").arg(frame.key));
                        return;
                    }
                    QString key;
                    // readText() does not touch m_stack, so `frame` still refers to the open dict
                    // afterwards.
                    if (!readText(&key))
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
                // `haveValue` is set on delivery. A first value that is a container has been
                // closed and delivered by the time a sibling can start, so the check covers that
                // case too.
                fail(QStringLiteral("<plist> holds more than one value"));
                return;
            }
        }

        if (name == kDict || name == kArray) {
            // <plist> does not count as a level. With a limit of 2, an array in a dict is accepted
            // and a dict inside that array is refused.
            if (m_containerDepth >= m_limits.maxDepth) {
                fail(QStringLiteral("values nested deeper than %1 levels").arg(m_limits.maxDepth));
                return;
            }
            ++m_containerDepth;
            m_stack.push_back({name == kDict ? FrameKind::Dict : FrameKind::Array,
                               {}, {}, {}, {}, false, false});
            return;
        }

        const QString element = name.toString();
        // Checked before the text is read, so the message names the unknown element and not
        // something inside it. A <key> outside a dict ends up here too.
        if (element != kString && element != kInteger && element != kReal && element != kTrue
            && element != kFalse && element != kData && element != kDate) {
            fail(QStringLiteral("unknown element <%1>").arg(element));
            return;
        }
        QString text;
        if (!readText(&text))
            return;
        if (element == kString) {
            // Delivered untrimmed: white space in a <string> is part of the value, while the other
            // types ignore it at the ends.
            deliver(text);
        } else if (element == kInteger) {
            qint64 value = 0;
            if (!parseInteger(text, &value))
                fail(QStringLiteral("bad or out-of-range integer \"%1\"").arg(text.left(40)));
            else
                deliver(value);
        } else if (element == kReal) {
            double value = 0;
            if (!parseReal(text, &value))
                fail(QStringLiteral("bad real \"%1\"").arg(text.left(40)));
            else
                deliver(value);
        } else if (element == kTrue || element == kFalse) {
            // <true/> and <true></true> both give empty text and are accepted.
            if (!text.trimmed().isEmpty())
                fail(QStringLiteral("<%1> holds text").arg(element));
            else
                deliver(element == kTrue);
        } else if (element == kData) {
            QByteArray value;
            if (!parseData(text, &value))
                fail(QStringLiteral("bad base64 in <data>"));
            else
                deliver(value);
        } else {
            // The name check above leaves <date> as the last possibility.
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
        // The frame has to leave the stack before deliver() runs, so that the value goes to the
        // parent and not back into the container it came from.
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
            // The dict ended right after a <key>; without this check the key would be lost without
            // a word.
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
    // The innermost open container is last. References into it do not survive a push.
    std::vector<Frame> m_stack;
    // Counts the open dict and array frames, to compare with the depth limit.
    int m_containerDepth = 0;
    QVariant m_result;
    bool m_haveResult = false;
    QString m_error;
};

} // namespace

ReadResult read(const QByteArray &document, const Limits &limits)
{
    // Checked before any parsing; a document of exactly the limit is still read.
    if (document.size() > limits.maxDocumentBytes) {
        return {QVariant(), QStringLiteral("the document is %1 bytes, over the limit of %2")
                                .arg(document.size())
                                .arg(limits.maxDocumentBytes)};
    }
    // Gives blank input a plain message instead of the XML reader's complaint about a premature
    // end.
    if (document.trimmed().isEmpty())
        return {QVariant(), QStringLiteral("the document is empty")};
    Reader reader(document, limits);
    return reader.read();
}

QByteArray write(const QVariant &value, QString *error)
{
    QByteArray out;
    out.reserve(1024);
    Writer writer(&out);
    // All or nothing: on failure the partial text is dropped and an empty array returned. A
    // success is never empty, as it holds at least the XML declaration.
    if (!writer.writeDocument(value)) {
        if (error)
            *error = writer.error();
        return {};
    }
    if (error)
        error->clear();
    return out;
}

QVariant normalized(const QVariant &value, QString *error)
{
    Normaliser normaliser;
    QVariant result = normaliser.normalise(value);
    // Set either way, so a text left from an earlier call does not linger after a success.
    if (error)
        *error = result.isValid() ? QString() : normaliser.error();
    return result;
}

std::optional<QVariantMap> readDictionaryFile(const QString &path, QString *problem)
{
    QString unused;
    // Lets the branches below write the reason without testing `problem` each time. On success the
    // caller's string is left as it was, unlike in write().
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
    // A valid property list can have an array or a single value at the top. An empty <dict/>
    // passes and gives an empty map, which is distinct from nullopt.
    if (result.value.typeId() != QMetaType::QVariantMap) {
        reason = QStringLiteral("the file does not hold a dictionary");
        return std::nullopt;
    }
    return result.value.toMap();
}

} // namespace PropertyList
