#include "platform/ITunesXmlLibrary.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/Logging.h"

#include <QFile>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Kind = MusicLibraryItem::MediaKind;

enum class ValueType { String, Integer, True, False, Other };

// The type of a value element, by the element's name.
template<typename Name>
ValueType valueType(Name name)
{
    if (name == QLatin1StringView("string"))
        return ValueType::String;
    if (name == QLatin1StringView("integer"))
        return ValueType::Integer;
    if (name == QLatin1StringView("true"))
        return ValueType::True;
    if (name == QLatin1StringView("false"))
        return ValueType::False;
    return ValueType::Other;
}

// Whether an integer fits the item member of type T it is read into.
template<typename T>
bool fits(qint64 number)
{
    return number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
}

// What one item member means; both parsers below hand every member to an ItemBuilder, so
// they agree on every rule of the format.
class ItemBuilder
{
public:
    enum class Field : quint8 {
        None, Text, SharedText, PersistentID, TotalTime, TrackNumber, DiscNumber, Compilation,
        Disabled, KindFlag,
    };
    struct Member {
        Field field = Field::None;
        QString MusicLibraryItem::*text = nullptr; // for Text and SharedText
        Kind kind = Kind::Song;                     // for KindFlag
    };

    // The member a key names; Field::None for the members nobody reads.
    static Member member(QByteArrayView key);

    // Whether set() wants the element's text for a value of this type; the others are
    // skipped and handed over without it.
    static bool carriesText(ValueType type) { return type == ValueType::String || type == ValueType::Integer; }

    void set(Member member, ValueType type, const QString &text);
    MusicLibraryItem finish();

    // Artist, album and kind texts repeat across thousands of items: keep one copy each.
    QString shared(const QString &text);

private:
    MusicLibraryItem m_item;
    std::optional<Kind> m_flaggedKind;
    QHash<QString, QString> m_sharedTexts;
};

ItemBuilder::Member ItemBuilder::member(QByteArrayView key)
{
    static const struct {
        const char *key;
        Member member;
    } kMembers[] = {
        {"Name", {Field::Text, &MusicLibraryItem::title}},
        {"Artist", {Field::SharedText, &MusicLibraryItem::artistName}},
        {"Album", {Field::SharedText, &MusicLibraryItem::albumTitle}},
        {"Album Artist", {Field::SharedText, &MusicLibraryItem::albumArtist}},
        {"Location", {Field::Text, &MusicLibraryItem::location}},
        {"Kind", {Field::SharedText, &MusicLibraryItem::kind}},
        {"Persistent ID", {Field::PersistentID}},
        {"Total Time", {Field::TotalTime}},
        {"Track Number", {Field::TrackNumber}},
        {"Disc Number", {Field::DiscNumber}},
        {"Compilation", {Field::Compilation}},
        {"Disabled", {Field::Disabled}},
        {"Podcast", {.field = Field::KindFlag, .kind = Kind::Podcast}},
        {"Movie", {.field = Field::KindFlag, .kind = Kind::Movie}},
        {"TV Show", {.field = Field::KindFlag, .kind = Kind::TVShow}},
        {"Music Video", {.field = Field::KindFlag, .kind = Kind::MusicVideo}},
        {"Voice Memo", {.field = Field::KindFlag, .kind = Kind::VoiceMemo}},
        {"iTunesU", {.field = Field::KindFlag, .kind = Kind::ITunesU}},
        {"Has Video", {.field = Field::KindFlag, .kind = Kind::HomeVideo}},
    };
    for (const auto &entry : kMembers) {
        if (key == QByteArrayView(entry.key))
            return entry.member;
    }
    return {};
}

QString ItemBuilder::shared(const QString &text)
{
    if (text.isNull())
        return text;
    auto it = m_sharedTexts.constFind(text);
    if (it != m_sharedTexts.constEnd())
        return it.value();
    m_sharedTexts.insert(text, text);
    return text;
}

void ItemBuilder::set(Member member, ValueType type, const QString &text)
{
    // A value of another type than the member's own counts as absent.
    const bool isString = type == ValueType::String;
    bool ok = false;
    const qint64 number = type == ValueType::Integer ? text.trimmed().toLongLong(&ok) : 0;
    switch (member.field) {
    case Field::None:
        break;
    case Field::Text:
        if (isString)
            m_item.*member.text = text;
        break;
    case Field::SharedText:
        if (isString)
            m_item.*member.text = shared(text);
        break;
    case Field::PersistentID:
        if (isString) {
            const QString digits = text.trimmed();
            const quint64 id = digits.toULongLong(&ok, 16);
            if (ok && !digits.isEmpty() && digits.size() <= 16) {
                m_item.persistentID = id;
                m_item.hasPersistentID = true;
            }
        }
        break;
    case Field::TotalTime:
        if (ok && fits<quint32>(number))
            m_item.totalTime = quint32(number);
        break;
    case Field::TrackNumber:
        if (ok && fits<qint32>(number))
            m_item.trackNumber = qint32(number);
        break;
    case Field::DiscNumber:
        if (ok && fits<quint32>(number))
            m_item.discNumber = quint32(number);
        break;
    case Field::Compilation:
        m_item.isCompilation = type == ValueType::True;
        break;
    case Field::Disabled:
        m_item.isUserDisabled = type == ValueType::True;
        break;
    case Field::KindFlag:
        // "Has Video" comes before "Movie" or "TV Show" in the files and only says that a
        // picture track exists: the named kinds win over it.
        if (type == ValueType::True && (!m_flaggedKind || *m_flaggedKind == Kind::HomeVideo))
            m_flaggedKind = member.kind;
        break;
    }
}

MusicLibraryItem ItemBuilder::finish()
{
    MusicLibraryItem item = std::exchange(m_item, MusicLibraryItem());
    const std::optional<Kind> flagged = std::exchange(m_flaggedKind, std::nullopt);
    if (flagged)
        item.mediaKind = *flagged;
    else if (item.kind.contains(QLatin1String("audiobook"), Qt::CaseInsensitive)
             || item.kind.contains(QLatin1String("Audible"), Qt::CaseInsensitive))
        item.mediaKind = Kind::Audiobook;
    else if (item.kind.contains(QLatin1String("ringtone"), Qt::CaseInsensitive))
        item.mediaKind = Kind::Ringtone;
    else if (item.kind.contains(QLatin1String("book"), Qt::CaseInsensitive))
        item.mediaKind = Kind::Book;
    else
        item.mediaKind = Kind::Song;
    return item;
}

// The scanner for UTF-8 documents, the form every library file has: a hand-written pass over
// the bytes that understands exactly the XML a property list uses (declaration, DOCTYPE,
// comments, processing instructions, elements with attributes, character data with the
// predefined and numeric references, CDATA sections) and checks that elements nest and
// close by name. It decodes only the values that are kept; everything else is skipped
// byte-wise. It is about ten times faster than a general XML reader on a large library.
class Utf8LibraryScanner
{
public:
    Utf8LibraryScanner(const char *begin, const char *end) : m_p(begin), m_end(end), m_consumed(begin) {}

    // Called now and then with the bytes that lie behind the scanner and will not be read
    // again (nothing kept refers to them).
    void setConsumedHandler(std::function<void(const char *, const char *)> handler)
    {
        m_onConsumed = std::move(handler);
    }

    // False with `error` when the document is unreadable.
    bool parse(QList<MusicLibraryItem> &items, QString &error);

private:
    struct Tag {
        QByteArrayView name;
        bool isEnd = false;
        bool isEmpty = false; // <name/>
    };

    bool fail(const char *message);
    bool startsWith(const char *literal) const;
    bool skipPast(const char *terminator);
    bool skipMarkup(); // comment, processing instruction or DOCTYPE at m_p
    const char *findClose(const char *p, char stop) const;
    bool nextTag(Tag &tag);
    bool expectEnd(const Tag &start);
    bool skipElement(const Tag &start);
    bool readText(const Tag &start, QString &text);
    bool appendCharacterData(const char *from, const char *to, QByteArray &out);

    bool parseTopDictionary(QList<MusicLibraryItem> &items);
    bool parseTracks(QList<MusicLibraryItem> &items);
    bool parseItem(MusicLibraryItem &item);

    const char *m_p;
    const char *m_end;
    const char *m_error = nullptr;
    const char *m_consumed;
    std::function<void(const char *, const char *)> m_onConsumed;
    ItemBuilder m_builder;
};

bool Utf8LibraryScanner::fail(const char *message)
{
    if (!m_error)
        m_error = message;
    return false;
}

bool Utf8LibraryScanner::startsWith(const char *literal) const
{
    const size_t length = std::strlen(literal);
    return size_t(m_end - m_p) >= length && std::memcmp(m_p, literal, length) == 0;
}

bool Utf8LibraryScanner::skipPast(const char *terminator)
{
    const size_t length = std::strlen(terminator);
    for (const char *p = m_p; size_t(m_end - p) >= length; ++p) {
        p = static_cast<const char *>(std::memchr(p, terminator[0], size_t(m_end - p)));
        if (!p || size_t(m_end - p) < length)
            break;
        if (std::memcmp(p, terminator, length) == 0) {
            m_p = p + length;
            return true;
        }
    }
    return fail("unterminated markup");
}

// The '>' that closes the tag or declaration `p` is in, passing over quoted values; or the
// first `stop` outside quotes, or m_end, whichever comes first.
const char *Utf8LibraryScanner::findClose(const char *p, char stop) const
{
    char quote = 0;
    for (; p < m_end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>' || c == stop) {
            return p;
        }
    }
    return m_end;
}

bool Utf8LibraryScanner::skipMarkup()
{
    if (startsWith("<!--"))
        return skipPast("-->");
    if (startsWith("<?"))
        return skipPast("?>");
    if (startsWith("<!DOCTYPE")) {
        // The reader never expands or fetches anything a document declares: an internal
        // subset that declares entities makes the document unreadable.
        const char *p = findClose(m_p, '[');
        if (p == m_end)
            return fail("unterminated DOCTYPE");
        if (*p == '[')
            return fail("the document declares entities or other markup");
        m_p = p + 1;
        return true;
    }
    return fail("unexpected markup");
}

bool Utf8LibraryScanner::nextTag(Tag &tag)
{
    for (;;) {
        const char *open = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
        if (!open)
            return fail("premature end of document");
        m_p = open;
        if (m_p + 1 < m_end && (m_p[1] == '!' || m_p[1] == '?')) {
            if (startsWith("<![CDATA["))
                return fail("character data where an element belongs");
            if (!skipMarkup())
                return false;
            continue;
        }
        const char *p = m_p + 1;
        tag.isEnd = p < m_end && *p == '/';
        if (tag.isEnd)
            ++p;
        const char *nameStart = p;
        while (p < m_end && *p != '>' && *p != '/' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            ++p;
        if (p == nameStart || p >= m_end)
            return fail("malformed tag");
        tag.name = QByteArrayView(nameStart, p - nameStart);
        // Attributes: skipped, with quoted values that may hold '>' or '/'.
        p = findClose(p, '<');
        if (p == m_end)
            return fail("premature end of document");
        if (*p == '<')
            return fail("malformed tag");
        tag.isEmpty = !tag.isEnd && p[-1] == '/';
        m_p = p + 1;
        return true;
    }
}

bool Utf8LibraryScanner::expectEnd(const Tag &start)
{
    Tag tag;
    if (!nextTag(tag))
        return false;
    if (!tag.isEnd || tag.name != start.name)
        return fail("mismatched end tag");
    return true;
}

bool Utf8LibraryScanner::skipElement(const Tag &start)
{
    if (start.isEmpty)
        return true;
    // Names of the open elements, to check that they close in order.
    QVarLengthArray<QByteArrayView, 16> open;
    open.append(start.name);
    while (!open.isEmpty()) {
        Tag tag;
        if (!nextTag(tag))
            return false;
        if (tag.isEnd) {
            if (tag.name != open.last())
                return fail("mismatched end tag");
            open.removeLast();
        } else if (!tag.isEmpty) {
            if (open.size() > 512)
                return fail("elements nested too deeply");
            open.append(tag.name);
        }
    }
    return true;
}

bool Utf8LibraryScanner::appendCharacterData(const char *from, const char *to, QByteArray &out)
{
    // XML line-end handling and the references a property list may contain.
    while (from < to) {
        const char c = *from;
        if (c == '\r') {
            out.append('\n');
            ++from;
            if (from < to && *from == '\n')
                ++from;
            continue;
        }
        if (c != '&') {
            out.append(c);
            ++from;
            continue;
        }
        const char *semicolon = static_cast<const char *>(std::memchr(from, ';', size_t(to - from)));
        if (!semicolon || semicolon - from > 12)
            return fail("malformed reference");
        const QByteArrayView name(from + 1, semicolon - from - 1);
        if (name == "amp")
            out.append('&');
        else if (name == "lt")
            out.append('<');
        else if (name == "gt")
            out.append('>');
        else if (name == "quot")
            out.append('"');
        else if (name == "apos")
            out.append('\'');
        else if (name.startsWith("#")) {
            bool ok = false;
            const uint code = name.startsWith("#x") ? name.sliced(2).toByteArray().toUInt(&ok, 16)
                                                    : name.sliced(1).toByteArray().toUInt(&ok, 10);
            if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return fail("malformed character reference");
            const char32_t character = char32_t(code);
            out.append(QString::fromUcs4(&character, 1).toUtf8());
        } else {
            return fail("undeclared entity");
        }
        from = semicolon + 1;
    }
    return true;
}

bool Utf8LibraryScanner::readText(const Tag &start, QString &text)
{
    if (start.isEmpty) {
        text = QLatin1String(""); // <string/>: present, empty
        return true;
    }
    const char *open = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
    if (!open)
        return fail("premature end of document");
    const char *plainEnd = open;
    // The common case: plain text straight up to the end tag, decoded in one go.
    if (open + 1 < m_end && open[1] == '/') {
        const QByteArrayView raw(m_p, plainEnd - m_p);
        if (!raw.contains('&') && !raw.contains('\r')) {
            text = QString::fromUtf8(raw);
            m_p = open;
            return expectEnd(start);
        }
    }
    QByteArray bytes;
    for (;;) {
        open = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
        if (!open)
            return fail("premature end of document");
        if (!appendCharacterData(m_p, open, bytes))
            return false;
        m_p = open;
        if (startsWith("<![CDATA[")) {
            const char *dataStart = m_p + 9;
            m_p = dataStart;
            if (!skipPast("]]>"))
                return false;
            bytes.append(dataStart, m_p - 3 - dataStart);
        } else if (startsWith("<!--") || startsWith("<?")) {
            if (!skipMarkup())
                return false;
        } else {
            Tag tag;
            if (!nextTag(tag))
                return false;
            if (tag.isEnd) {
                if (tag.name != start.name)
                    return fail("mismatched end tag");
                break;
            }
            if (!skipElement(tag)) // markup inside a value is skipped, its text dropped
                return false;
        }
    }
    text = QString::fromUtf8(bytes);
    return true;
}

bool Utf8LibraryScanner::parse(QList<MusicLibraryItem> &items, QString &error)
{
    if (startsWith("\xEF\xBB\xBF"))
        m_p += 3;
    Tag tag;
    bool ok = nextTag(tag);
    if (ok && (tag.isEnd || tag.isEmpty || tag.name != "plist"))
        ok = fail("not a property list");
    if (ok) {
        const Tag plist = tag;
        ok = nextTag(tag);
        if (ok && (tag.isEnd || tag.name != "dict"))
            ok = fail("the property list holds no dictionary");
        if (ok && !tag.isEmpty)
            ok = parseTopDictionary(items);
        ok = ok && expectEnd(plist);
    }
    // Only white space, comments and processing instructions may follow the root.
    while (ok && m_p < m_end) {
        const char c = *m_p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            ++m_p;
        else if (c == '<' && (startsWith("<!--") || startsWith("<?")))
            ok = skipMarkup();
        else
            ok = fail("content after the root element");
    }
    if (!ok)
        error = QString::fromLatin1(m_error ? m_error : "unreadable document");
    return ok;
}

bool Utf8LibraryScanner::parseTopDictionary(QList<MusicLibraryItem> &items)
{
    QString key;
    Tag tag;
    while (nextTag(tag)) {
        if (tag.isEnd)
            return tag.name == "dict" || fail("mismatched end tag");
        if (tag.name == "key") {
            if (!readText(tag, key))
                return false;
            continue;
        }
        const bool ok = key == u"Tracks" && tag.name == "dict" && !tag.isEmpty ? parseTracks(items) : skipElement(tag);
        if (!ok)
            return false;
        key.clear();
    }
    return false;
}

bool Utf8LibraryScanner::parseTracks(QList<MusicLibraryItem> &items)
{
    Tag tag;
    while (nextTag(tag)) {
        if (tag.isEnd)
            return tag.name == "dict" || fail("mismatched end tag");
        if (tag.name == "dict" && !tag.isEmpty) {
            MusicLibraryItem item;
            if (!parseItem(item))
                return false;
            items.append(std::move(item));
            constexpr qsizetype kConsumedChunk = 8 * 1024 * 1024;
            if (m_onConsumed && m_p - m_consumed >= kConsumedChunk) {
                m_onConsumed(m_consumed, m_p);
                m_consumed = m_p;
            }
        } else if (tag.name == "dict") {
            items.append(m_builder.finish());
        } else if (!skipElement(tag)) { // the track-number keys, and anything unexpected
            return false;
        }
    }
    return false;
}

bool Utf8LibraryScanner::parseItem(MusicLibraryItem &item)
{
    ItemBuilder::Member member;
    bool haveKey = false;
    Tag tag;
    QString text;
    while (nextTag(tag)) {
        if (tag.isEnd) {
            if (tag.name != "dict")
                return fail("mismatched end tag");
            item = m_builder.finish();
            return true;
        }
        if (tag.name == "key") {
            // Keys are plain text in every library file: compare their bytes as they stand.
            // Any other key is decoded first.
            const char *close = tag.isEmpty ? nullptr : static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
            const QByteArrayView raw = close ? QByteArrayView(m_p, close - m_p) : QByteArrayView();
            if (close && QByteArrayView(close, m_end - close).startsWith("</key>") && !raw.contains('&') && !raw.contains('\r')) {
                member = ItemBuilder::member(raw);
                m_p = close + 6;
            } else {
                if (!readText(tag, text))
                    return false;
                member = ItemBuilder::member(text.toUtf8());
            }
            haveKey = true;
            continue;
        }
        if (!haveKey || member.field == ItemBuilder::Field::None) {
            if (!skipElement(tag))
                return false;
        } else if (const ValueType type = valueType(QLatin1StringView(tag.name)); ItemBuilder::carriesText(type)) {
            if (!readText(tag, text))
                return false;
            m_builder.set(member, type, text);
        } else {
            if (!skipElement(tag))
                return false;
            m_builder.set(member, type, QString());
        }
        haveKey = false;
    }
    return false;
}

// The general reader, for documents in another encoding than UTF-8 (a library file saved as
// UTF-16, say): the same walk over QXmlStreamReader, which decodes anything XML allows.
class StreamLibraryParser
{
public:
    explicit StreamLibraryParser(const QByteArray &document) : m_reader(document) {}
    bool parse(QList<MusicLibraryItem> &items, QString &error);

private:
    bool nextStartElement();
    void parseTopDictionary(QList<MusicLibraryItem> &items);
    void parseTracks(QList<MusicLibraryItem> &items);
    MusicLibraryItem parseItem();
    void fail(const QString &message);

    QXmlStreamReader m_reader;
    QString m_error;
    ItemBuilder m_builder;
};

bool StreamLibraryParser::nextStartElement()
{
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::DTD && !m_reader.entityDeclarations().isEmpty()) {
            fail(QStringLiteral("the document declares entities or other markup"));
            return false;
        }
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement)
            return false;
    }
    return false;
}

void StreamLibraryParser::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
    m_reader.raiseError(message);
}

bool StreamLibraryParser::parse(QList<MusicLibraryItem> &items, QString &error)
{
    if (!nextStartElement() || m_reader.name() != u"plist") {
        if (!m_reader.hasError())
            fail(QStringLiteral("not a property list"));
    } else if (!nextStartElement() || m_reader.name() != u"dict") {
        if (!m_reader.hasError())
            fail(QStringLiteral("the property list holds no dictionary"));
    } else {
        parseTopDictionary(items);
        while (!m_reader.atEnd() && !m_reader.hasError())
            nextStartElement();
    }
    if (m_reader.hasError()) {
        error = m_error.isEmpty() ? m_reader.errorString() : m_error;
        return false;
    }
    return true;
}

void StreamLibraryParser::parseTopDictionary(QList<MusicLibraryItem> &items)
{
    QString key;
    while (nextStartElement()) {
        if (m_reader.name() == u"key") {
            key = m_reader.readElementText(QXmlStreamReader::SkipChildElements);
            continue;
        }
        if (key == u"Tracks" && m_reader.name() == u"dict")
            parseTracks(items);
        else
            m_reader.skipCurrentElement();
        key.clear();
    }
}

void StreamLibraryParser::parseTracks(QList<MusicLibraryItem> &items)
{
    while (nextStartElement()) {
        if (m_reader.name() == u"dict")
            items.append(parseItem());
        else
            m_reader.skipCurrentElement();
    }
}

MusicLibraryItem StreamLibraryParser::parseItem()
{
    ItemBuilder::Member member;
    bool haveKey = false;
    while (nextStartElement()) {
        if (m_reader.name() == u"key") {
            member = ItemBuilder::member(m_reader.readElementText(QXmlStreamReader::SkipChildElements).toUtf8());
            haveKey = true;
            continue;
        }
        if (!haveKey || member.field == ItemBuilder::Field::None) {
            m_reader.skipCurrentElement();
        } else if (const ValueType type = valueType(m_reader.name()); ItemBuilder::carriesText(type)) {
            QString text = m_reader.readElementText(QXmlStreamReader::SkipChildElements);
            if (text.isNull())
                text = QLatin1String("");
            m_builder.set(member, type, text);
        } else {
            m_reader.skipCurrentElement();
            m_builder.set(member, type, QString());
        }
        haveKey = false;
    }
    return m_builder.finish();
}

// True when the document is UTF-8 (or ASCII): no UTF-16/32 byte-order mark or zero bytes at
// its start, and no other encoding in its declaration.
bool isUtf8Document(QByteArrayView document)
{
    if (document.startsWith("\xFE\xFF") || document.startsWith("\xFF\xFE") || (document.size() >= 2 && (document[0] == 0 || document[1] == 0)))
        return false;
    if (!document.startsWith("<?xml"))
        return true;
    const qsizetype close = document.indexOf("?>");
    if (close < 0)
        return true; // malformed: the scanner reports it
    const QByteArray declaration = document.first(close).toByteArray().toLower();
    const qsizetype encoding = declaration.indexOf("encoding");
    if (encoding < 0)
        return true;
    const QByteArray rest = declaration.mid(encoding);
    return rest.contains("utf-8") || rest.contains("utf8") || rest.contains("us-ascii");
}

bool parseDocument(QByteArrayView document, QList<MusicLibraryItem> &items, QString &error,
                   bool mapped = false)
{
    if (isUtf8Document(document)) {
        Utf8LibraryScanner scanner(document.data(), document.data() + document.size());
        if (mapped) {
            // A mapped file's pages stay resident until unmapped; those already read are
            // dropped as the scan goes on, so a large library does not sit in memory twice.
            // They come back from the file should anything touch them again.
            const quintptr pageSize = quintptr(sysconf(_SC_PAGESIZE));
            scanner.setConsumedHandler([pageSize](const char *from, const char *to) {
                const quintptr start = (quintptr(from) + pageSize - 1) & ~(pageSize - 1);
                const quintptr end = quintptr(to) & ~(pageSize - 1);
                if (end > start)
                    madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
            });
        }
        return scanner.parse(items, error);
    }
    StreamLibraryParser parser(document.toByteArray());
    return parser.parse(items, error);
}

void logFirstFailure(const QString &path, const QString &reason)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qCInfo(lcPlatform) << "No music library read from" << path << ":" << reason;
}

} // namespace

std::unique_ptr<ITunesXmlLibrary> ITunesXmlLibrary::open(const QString &path, QString *error)
{
    QString reason;
    std::unique_ptr<ITunesXmlLibrary> library;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (file.size() == 0) {
        reason = QStringLiteral("the file is empty");
    } else if (uchar *mapped = file.map(0, file.size())) {
        // Mapped, the file's pages are read straight from the page cache, without a copy.
        QList<MusicLibraryItem> items;
        if (parseDocument(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()), items, reason, true)) {
            items.squeeze();
            library.reset(new ITunesXmlLibrary(std::move(items)));
        }
        file.unmap(mapped);
    } else {
        library = read(&file, &reason);
    }
    if (!library) {
        logFirstFailure(path, reason);
        if (error)
            *error = reason;
    }
    return library;
}

std::unique_ptr<ITunesXmlLibrary> ITunesXmlLibrary::read(QIODevice *device, QString *error)
{
    const QByteArray document = device->readAll();
    QList<MusicLibraryItem> items;
    QString reason;
    if (document.isEmpty())
        reason = QStringLiteral("the document is empty");
    if (document.isEmpty() || !parseDocument(document, items, reason)) {
        if (error)
            *error = reason;
        return nullptr;
    }
    items.squeeze();
    return std::unique_ptr<ITunesXmlLibrary>(new ITunesXmlLibrary(std::move(items)));
}

QImage ITunesXmlLibrary::artworkImage(const MusicLibraryItem &item) const
{
    const QString path = item.localFilePath();
    return path.isNull() ? QImage() : EmbeddedArtwork::read(path);
}
