#include "platform/ITunesXmlLibrary.h"

#include "platform/Logging.h"
#include "platform/Utf8XmlScanner.h"

#include <QFile>
#include <QHash>
#include <QUrl>
#include <QStringDecoder>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Kind = MusicLibraryItem::MediaKind;

enum class ValueType { String, Integer, True, False, Other };

// Whether `name` is `literal`. The walk asks this a few times for each of the millions of
// elements of a large library: a length test and a comparison the compiler inlines.
template<size_t N>
bool is(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// The type of a value element, by the element's name.
ValueType valueType(QByteArrayView name)
{
    if (is(name, "string"))
        return ValueType::String;
    if (is(name, "integer"))
        return ValueType::Integer;
    if (is(name, "true"))
        return ValueType::True;
    if (is(name, "false"))
        return ValueType::False;
    return ValueType::Other;
}

// Whether an integer fits the item member of type T it is read into.
template<typename T>
bool fits(qint64 number)
{
    return number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
}

// What one item member means: the walk below hands every member of an item to it.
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
        quint8 sharedSlot = 0;                      // for SharedText: its slot of m_recent
    };

    // The member a key names; Field::None for the members nobody reads.
    static Member member(QByteArrayView key);

    // Whether set() wants the element's text for a value of this type; the others are
    // skipped and handed over without it.
    static bool carriesText(ValueType type) { return type == ValueType::String || type == ValueType::Integer; }

    // `text` is the element's text as UTF-8 (empty for the types that carry none).
    void set(Member member, ValueType type, QByteArrayView text);
    MusicLibraryItem finish();

    // Artist, album and kind texts repeat across thousands of items: keep one copy each.
    QString shared(const QString &text);

private:
    static constexpr int kSharedSlots = 4;

    // The media kind a Kind text names.
    Kind kindNamed(const QString &kind);
    // The shared text of a member whose value repeats from item to item: the value of the
    // item before is recognised by its bytes, without decoding or hashing them again.
    QString sharedText(quint8 slot, QByteArrayView bytes);

    MusicLibraryItem m_item;
    std::optional<Kind> m_flaggedKind;
    QHash<QString, QString> m_sharedTexts;
    struct Recent {
        QByteArray bytes;
        QString text;
    };
    std::array<std::optional<Recent>, kSharedSlots> m_recent;
    std::optional<std::pair<QString, Kind>> m_lastKind;
};

// The text of an element's UTF-8 bytes; an element without text gives an empty string,
// never a null one.
QString textOf(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// An integer element's number, read as a text's toLongLong() reads it after trimmed(); for
// ASCII text (every number a library file holds) straight from the bytes, which reads alike.
qint64 integerOf(QByteArrayView bytes, bool *ok)
{
    if (isAscii(bytes))
        return bytes.trimmed().toLongLong(ok);
    return textOf(bytes).trimmed().toLongLong(ok);
}

ItemBuilder::Member ItemBuilder::member(QByteArrayView key)
{
    static const struct {
        QByteArrayView key;
        Member member;
    } kMembers[] = {
        {"Name", {Field::Text, &MusicLibraryItem::title}},
        {"Artist", {Field::SharedText, &MusicLibraryItem::artistName, Kind::Song, 0}},
        {"Album", {Field::SharedText, &MusicLibraryItem::albumTitle, Kind::Song, 1}},
        {"Album Artist", {Field::SharedText, &MusicLibraryItem::albumArtist, Kind::Song, 2}},
        {"Location", {Field::Text, &MusicLibraryItem::location}},
        {"Kind", {Field::SharedText, &MusicLibraryItem::kind, Kind::Song, 3}},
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
    // Every item names some twenty members, so this runs millions of times: the length and
    // the first letter rule out nearly every entry before the bytes are compared.
    if (key.isEmpty())
        return {};
    for (const auto &entry : kMembers) {
        if (key.size() == entry.key.size() && key.front() == entry.key.front()
            && std::memcmp(key.data(), entry.key.data(), size_t(key.size())) == 0)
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

QString ItemBuilder::sharedText(quint8 slot, QByteArrayView bytes)
{
    std::optional<Recent> &recent = m_recent[slot];
    if (recent && recent->bytes == bytes)
        return recent->text;
    recent = Recent{bytes.toByteArray(), shared(textOf(bytes))};
    return recent->text;
}

void ItemBuilder::set(Member member, ValueType type, QByteArrayView text)
{
    // A value of another type than the member's own counts as absent.
    const bool isString = type == ValueType::String;
    bool ok = false;
    const qint64 number = type == ValueType::Integer ? integerOf(text, &ok) : 0;
    switch (member.field) {
    case Field::None:
        break;
    case Field::Text:
        if (isString)
            m_item.*member.text = textOf(text);
        break;
    case Field::SharedText:
        if (isString)
            m_item.*member.text = sharedText(member.sharedSlot, text);
        break;
    case Field::PersistentID:
        if (isString) {
            // Read as the text's toULongLong(16) reads it; ASCII straight from the bytes.
            const QString wide = isAscii(text) ? QString() : textOf(text).trimmed();
            const QByteArrayView narrow = text.trimmed();
            const quint64 id = wide.isNull() ? narrow.toULongLong(&ok, 16) : wide.toULongLong(&ok, 16);
            const qsizetype digitCount = wide.isNull() ? narrow.size() : wide.size();
            if (ok && digitCount > 0 && digitCount <= 16) {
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
    item.mediaKind = flagged ? *flagged : kindNamed(item.kind);
    return item;
}

Kind ItemBuilder::kindNamed(const QString &kind)
{
    // Runs of items share their kind ("MPEG audio file"): the last answer is kept.
    if (m_lastKind && kind == m_lastKind->first)
        return m_lastKind->second;
    Kind named = Kind::Song;
    if (kind.contains(QLatin1String("audiobook"), Qt::CaseInsensitive) || kind.contains(QLatin1String("Audible"), Qt::CaseInsensitive))
        named = Kind::Audiobook;
    else if (kind.contains(QLatin1String("ringtone"), Qt::CaseInsensitive))
        named = Kind::Ringtone;
    else if (kind.contains(QLatin1String("book"), Qt::CaseInsensitive))
        named = Kind::Book;
    m_lastKind = {kind, named};
    return named;
}

// Takes each item as it is read; false when no more are wanted (ITunesXmlLibrary::readFirstItems).
using ItemFilter = ITunesXmlLibrary::ItemFilter;

static_assert(Utf8XmlScanner::kMaxDepth == 512, "the nesting limit the library header states");

// The walk over a library document: the top dictionary, its "Tracks" and their items; every
// other element is passed over. The scanner holds the document to XML's rules.
class LibraryWalk
{
public:
    explicit LibraryWalk(Utf8XmlScanner &scanner) : m_scanner(scanner) {}

    // False with `error` when the document is unreadable.
    bool parse(const ItemFilter &sink, QString &error);

private:
    using Tag = Utf8XmlScanner::Tag;

    bool parseTopDictionary(const ItemFilter &sink);
    bool parseTracks(const ItemFilter &sink);
    bool parseItem(MusicLibraryItem &item);

    Utf8XmlScanner &m_scanner;
    ItemBuilder m_builder;
    bool m_stopped = false; // the sink wants no more items
    QByteArray m_keyBuffer;
    QByteArray m_valueBuffer;
};

bool LibraryWalk::parse(const ItemFilter &sink, QString &error)
{
    Tag tag;
    bool ok = m_scanner.nextTag(tag);
    if (ok && (tag.isEnd || tag.isEmpty || !is(tag.name, "plist")))
        ok = m_scanner.fail("not a property list");
    ok = ok && m_scanner.nextTag(tag);
    if (ok && (tag.isEnd || !is(tag.name, "dict")))
        ok = m_scanner.fail("the property list holds no dictionary");
    if (ok && !tag.isEmpty)
        ok = parseTopDictionary(sink);
    // What comes after the items wanted is not read, nor checked.
    if (m_stopped)
        return true;
    // The top dictionary is all a property list holds.
    ok = ok && m_scanner.nextTag(tag);
    if (ok && !tag.isEnd)
        ok = m_scanner.fail("content after the top dictionary");
    ok = ok && m_scanner.finish();
    if (!ok)
        error = m_scanner.errorString();
    return ok;
}

bool LibraryWalk::parseTopDictionary(const ItemFilter &sink)
{
    bool tracksKey = false;
    Tag tag;
    while (m_scanner.nextTag(tag)) {
        if (tag.isEnd)
            return true;
        if (is(tag.name, "key")) {
            QByteArrayView key;
            if (!m_scanner.readText(tag, key, m_keyBuffer))
                return false;
            tracksKey = is(key, "Tracks");
            continue;
        }
        const bool ok = tracksKey && is(tag.name, "dict") && !tag.isEmpty ? parseTracks(sink) : m_scanner.skipElement(tag);
        if (!ok)
            return false;
        tracksKey = false;
    }
    return false;
}

bool LibraryWalk::parseTracks(const ItemFilter &sink)
{
    Tag tag;
    while (m_scanner.nextTag(tag)) {
        if (m_stopped)
            return false;
        if (tag.isEnd)
            return true;
        if (is(tag.name, "dict") && !tag.isEmpty) {
            MusicLibraryItem item;
            if (!parseItem(item))
                return false;
            m_stopped = !sink(std::move(item));
        } else if (is(tag.name, "dict")) {
            m_stopped = !sink(m_builder.finish());
        } else if (!m_scanner.skipElement(tag)) { // the track-number keys, and anything unexpected
            return false;
        }
    }
    return false;
}

bool LibraryWalk::parseItem(MusicLibraryItem &item)
{
    ItemBuilder::Member member;
    bool haveKey = false;
    Tag tag;
    QByteArrayView text;
    while (m_scanner.nextTag(tag)) {
        if (tag.isEnd) {
            item = m_builder.finish();
            return true;
        }
        if (is(tag.name, "key")) {
            QByteArrayView key;
            if (!m_scanner.readText(tag, key, m_keyBuffer))
                return false;
            member = ItemBuilder::member(key);
            haveKey = true;
            continue;
        }
        if (!haveKey || member.field == ItemBuilder::Field::None) {
            if (!m_scanner.skipElement(tag))
                return false;
        } else if (const ValueType type = valueType(tag.name); ItemBuilder::carriesText(type)) {
            if (!m_scanner.readText(tag, text, m_valueBuffer))
                return false;
            m_builder.set(member, type, text);
        } else {
            if (!m_scanner.skipElement(tag))
                return false;
            m_builder.set(member, type, QByteArrayView());
        }
        haveKey = false;
    }
    return false;
}

using PageDropper = std::function<void(const char *, const char *)>;

bool readUtf8Document(Utf8XmlScanner &scanner, const ItemFilter &sink, QString &error, const PageDropper &dropPages)
{
    if (dropPages)
        scanner.setConsumedHandler(dropPages);
    return LibraryWalk(scanner).parse(sink, error);
}

// The document in `encoding`, as UTF-8; false when its bytes are not sound in that encoding.
// The source is decoded in steps, so only the UTF-8 copy is ever held whole.
bool transcodeToUtf8(QByteArrayView document, QStringDecoder &decoder, QByteArray &utf8, const PageDropper &dropPages)
{
    constexpr qsizetype kStep = 1024 * 1024;
    QString pending; // a high surrogate that ended the previous step
    for (qsizetype at = 0; at < document.size(); at += kStep) {
        const QByteArrayView step = document.sliced(at, std::min(kStep, document.size() - at));
        QString text = decoder.decode(step);
        if (!pending.isEmpty())
            text.prepend(std::exchange(pending, QString()));
        if (!text.isEmpty() && text.back().isHighSurrogate()) {
            pending = text.back();
            text.chop(1);
        }
        // The decoders pass lone surrogates through: they are no characters.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                return false;
        }
        utf8 += text.toUtf8();
        if (dropPages)
            dropPages(step.data(), step.data() + step.size());
    }
    return !decoder.hasError() && pending.isEmpty();
}

// The width in bytes of a code unit of the UTF-16 and UTF-32 forms; 1 for the others.
int codeUnitSize(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// Whether an encoding name from the declaration may stand in a document of `encoding`.
bool declarationFits(QByteArrayView declared, QStringConverter::Encoding encoding)
{
    if (declared.isEmpty())
        return true;
    const std::optional<QStringConverter::Encoding> named = QStringConverter::encodingForName(declared.toByteArray().constData());
    // "UTF-16" and "UTF-32" name either byte order; the byte-order mark or the first
    // character tells which.
    return named && (*named == encoding || (codeUnitSize(*named) == codeUnitSize(encoding) && (*named == QStringConverter::Utf16 || *named == QStringConverter::Utf32)));
}

bool isUtf8Name(QByteArrayView name)
{
    // ASCII is a subset of UTF-8, and some writers name it.
    return QStringConverter::encodingForName(name.toByteArray().constData()) == QStringConverter::Utf8
        || name.compare("US-ASCII", Qt::CaseInsensitive) == 0 || name.compare("ASCII", Qt::CaseInsensitive) == 0;
}

// Library files are UTF-8, read where they stand. A document in another encoding (told by
// its byte-order mark or first character, or named in the declaration of a document whose
// bytes are ASCII-compatible) is first decoded to UTF-8, so the same scanner and the same
// rules read every document.
bool parseDocument(QByteArrayView document, const ItemFilter &sink, QString &error,
                   const PageDropper &dropPages = {})
{
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(document, u'<');
    std::optional<QStringConverter::Encoding> encoding = detected;
    QStringDecoder decoder;
    if (!detected || *detected == QStringConverter::Utf8) {
        Utf8XmlScanner scanner(document.data(), document.data() + document.size());
        if (!scanner.readDeclaration()) {
            error = scanner.errorString();
            return false;
        }
        const QByteArrayView declared = scanner.declaredEncoding();
        if (declared.isEmpty() || isUtf8Name(declared))
            return readUtf8Document(scanner, sink, error, dropPages);
        if (detected) {
            error = QStringLiteral("the declaration names another encoding than UTF-8");
            return false;
        }
        encoding = QStringConverter::encodingForName(declared.toByteArray().constData());
        if (encoding && codeUnitSize(*encoding) > 1) {
            error = QStringLiteral("the declaration names another encoding than the document's");
            return false;
        }
        decoder = encoding ? QStringDecoder(*encoding) : QStringDecoder(declared.toByteArray().constData());
        if (!decoder.isValid()) {
            error = QStringLiteral("an encoding this reader does not know: %1").arg(QString::fromLatin1(declared));
            return false;
        }
    } else {
        decoder = QStringDecoder(*detected);
    }
    const QString name = QString::fromLatin1(decoder.name());
    const qsizetype unit = encoding ? codeUnitSize(*encoding) : 1;
    QByteArray utf8;
    utf8.reserve(document.size() / unit); // a character a code unit, as in most library text
    if (document.size() % unit != 0 || !transcodeToUtf8(document, decoder, utf8, dropPages)) {
        error = QStringLiteral("bytes that are not %1").arg(name);
        return false;
    }
    Utf8XmlScanner scanner(utf8.constData(), utf8.constData() + utf8.size());
    if (scanner.readDeclaration() && encoding && !declarationFits(scanner.declaredEncoding(), *encoding)) {
        error = QStringLiteral("the declaration names another encoding than %1").arg(name);
        return false;
    }
    return readUtf8Document(scanner, sink, error, {});
}

// The document a device holds, read whole.
bool readDevice(QIODevice *device, const ItemFilter &sink, QString &reason)
{
    const QByteArray document = device->readAll();
    if (document.isEmpty()) {
        reason = QStringLiteral("the document is empty");
        return false;
    }
    return parseDocument(document, sink, reason);
}

// A sink that takes every item, for the readers that want them all.
ItemFilter everyItem(const ITunesXmlLibrary::ItemSink &sink)
{
    return [&sink](MusicLibraryItem &&item) {
        sink(std::move(item));
        return true;
    };
}

void logFirstFailure(const QString &path, const QString &reason)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qCInfo(lcPlatform) << "No music library read from" << path << ":" << reason;
}

// Reads the file at `path`; false with `reason` when it is missing or unreadable.
bool readFile(const QString &path, const ItemFilter &sink, QString &reason)
{
    bool read = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (file.size() == 0) {
        reason = QStringLiteral("the file is empty");
    } else if (uchar *mapped = file.map(0, file.size())) {
        // Mapped, the file's pages are read straight from the page cache, without a copy.
        // Its pages stay resident until unmapped; those already read are dropped as the
        // scan goes on, so a large library does not sit in memory twice. They come back
        // from the file should anything touch them again.
        const quintptr pageSize = quintptr(sysconf(_SC_PAGESIZE));
        const auto dropPages = [pageSize](const char *from, const char *to) {
            const quintptr start = (quintptr(from) + pageSize - 1) & ~(pageSize - 1);
            const quintptr end = quintptr(to) & ~(pageSize - 1);
            if (end > start)
                madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
        };
        read = parseDocument(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()), sink, reason, dropPages);
        file.unmap(mapped);
    } else {
        read = readDevice(&file, sink, reason);
    }
    return read;
}

} // namespace

bool ITunesXmlLibrary::readItems(const QString &path, const ItemSink &sink, QString *error)
{
    QString reason;
    const bool read = readFile(path, everyItem(sink), reason);
    if (!read) {
        logFirstFailure(path, reason);
        if (error)
            *error = reason;
    }
    return read;
}

bool ITunesXmlLibrary::readItems(QIODevice *device, const ItemSink &sink, QString *error)
{
    QString reason;
    if (!readDevice(device, everyItem(sink), reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

bool ITunesXmlLibrary::readFirstItems(const QString &path, const ItemFilter &filter, QString *error)
{
    QString reason;
    if (!readFile(path, filter, reason)) {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}
