/*
 * Checks the library file's reader against a second, plain reading of the same bytes. file()
 * completes an input with its checksum, so that the input gets past that check to the layout
 * behind it, and folder() picks the folder to ask for. failure() reads the result both ways and
 * compares status, mount points and entries, forwards and backwards, then moves the contents to
 * another folder and compares once more. It returns the empty text when both agree and the first
 * difference otherwise. As the statuses are compared too, PlainReading has to refuse a file for
 * the same reason as the reader.
 */
#include "support/MusicFolderCacheFuzzChecks.h"

#include "platform/MusicFolderCache.h"
#include "platform/TagText.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace MusicFolderCacheFuzzChecks {

namespace {

using Entry = MusicFolderCache::Entry;
using Status = MusicFolderCache::Status;

constexpr qsizetype kChecksumSize = 8;
constexpr qsizetype kFolderAt = 12; // after the 8 bytes that say what the file is, and the version
// Stands in the place of a text's size when the song has no such text.
constexpr quint32 kAbsent = 0xFFFFFFFFu;
// The top bit of a text's size marks a repeat, and the other 31 bits then hold the offset of the
// earlier text. Each offset fits, since read() refuses files above 0x7FFFFFFF bytes.
constexpr quint32 kRepeat = 0x80000000u;

QString name(Status status)
{
    switch (status) {
    case Status::Read:
        return QStringLiteral("read");
    case Status::OtherFolder:
        return QStringLiteral("of another folder");
    case Status::Missing:
        return QStringLiteral("missing");
    case Status::Foreign:
        return QStringLiteral("foreign");
    case Status::Damaged:
        return QStringLiteral("damaged");
    }
    return QStringLiteral("an unknown status");
}

// Byte-wise order, each byte taken as unsigned: written apart from the reader's order
// (QByteArrayView's operators), as the rest of this plain reading is.
bool before(QByteArrayView a, QByteArrayView b)
{
    // As a signed char the byte 0xC3 would be -61 and come before 'a' (97); as unsigned it is 195
    // and comes after it. A text that begins a longer one comes before it. Equal texts are not
    // before each other, so the order checks built on this refuse duplicates too.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return quint8(x) < quint8(y); });
}

// The file taken a number or a text at a time, each through a copy of its bytes: slow and plain.
class PlainFile
{
public:
    explicit PlainFile(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    qsizetype at() const { return m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    // Gives the next `count` bytes, or nothing, without moving, when fewer are left. The count is
    // compared with what is left and not added to the position, so a size such as 0xFFFFFFFF taken
    // from the file cannot overflow anything.
    std::optional<QByteArray> take(quint64 count)
    {
        if (count > quint64(m_bytes.size() - m_at))
            return std::nullopt;
        const QByteArray taken = m_bytes.mid(m_at, qsizetype(count));
        m_at += qsizetype(count);
        return taken;
    }
    template <typename T>
    std::optional<T> number()
    {
        const std::optional<QByteArray> bytes = take(sizeof(T));
        if (!bytes)
            return std::nullopt;
        return qFromLittleEndian<T>(bytes->constData());
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// The library file read as platform/MusicFolderCache.h lays it out, apart from the reader.
class PlainReading
{
public:
    // The order of the checks decides the status: size and opening bytes, version, checksum,
    // layout, and the folder last. A file of version 9 is therefore Foreign even when its checksum
    // is wrong, and a file is OtherFolder only when all the rest of it could be read.
    Status read(const QByteArray &file, const QByteArray &folder)
    {
        m_entries.clear();
        // The least size is 20 bytes: 8 that open the file, 4 for the version and 8 for the
        // checksum. The first two reads below thus cannot run short, and the checksum can be taken
        // from the end.
        if (file.size() < 8 + 4 + kChecksumSize || file.size() > 0x7FFFFFFF || !file.startsWith("TRVMFC\r\n"))
            return Status::Damaged;
        // The checksum covers everything before it. With it cut off, the end of `body` is where
        // the last entry has to end.
        const QByteArray body = file.chopped(kChecksumSize);
        m_mountPoints.clear();
        PlainFile in(body);
        in.take(8);
        const std::optional<quint32> version = in.number<quint32>();
        if (version != 2u && version != 3u)
            return Status::Foreign;
        if (qFromLittleEndian<quint64>(file.constData() + body.size())
            != MusicFolderCache::checksum(body.constData(), size_t(body.size())))
            return Status::Damaged;
        const std::optional<quint32> folderSize = in.number<quint32>();
        const std::optional<QByteArray> cachedFolder = folderSize ? in.take(*folderSize) : std::nullopt;
        if (!cachedFolder)
            return Status::Damaged;
        m_version = *version;
        m_folder = *cachedFolder;
        // Version 2 has no mount points.
        const std::optional<quint32> mountPoints = *version == 2 ? std::optional<quint32>(0) : in.number<quint32>();
        if (!mountPoints)
            return Status::Damaged;
        for (quint32 i = 0; i < *mountPoints; ++i) {
            const std::optional<quint32> size = in.number<quint32>();
            const std::optional<QByteArray> mountFolder = size ? in.take(*size) : std::nullopt;
            const std::optional<quint64> device = in.number<quint64>();
            // A read that fails leaves an empty optional, so all the fields can be read first and
            // judged here together. The folders must end in a slash and rise strictly, so one that
            // occurs twice makes the file Damaged.
            if (!mountFolder || !device || !mountFolder->endsWith('/')
                || (!m_mountPoints.empty() && !before(m_mountPoints.back().folder, *mountFolder)))
                return Status::Damaged;
            m_mountPoints.push_back({*mountFolder, *device});
        }
        const std::optional<quint32> count = in.number<quint32>();
        if (!count)
            return Status::Damaged;
        // Each entry takes bytes, so a count beyond the file ends at the file's end.
        for (quint32 i = 0; i < *count; ++i) {
            if (!readEntry(in))
                return Status::Damaged;
        }
        // Bytes left over after the last entry are refused, as are missing ones.
        if (!in.atEnd())
            return Status::Damaged;
        // The folders are compared byte by byte: "/a" and "/a/" are two different ones.
        return *cachedFolder == folder ? Status::Read : Status::OtherFolder;
    }

    // Empties the list, so the entries can be taken once for each read().
    std::vector<Entry> takeEntries() { return std::move(m_entries); }
    const std::vector<MusicFolderCache::MountPoint> &mountPoints() const { return m_mountPoints; }
    quint32 version() const { return m_version; }
    const QByteArray &folder() const { return m_folder; }

private:
    // A text that was written out, with the offset of its size field, which is what a repeat
    // refers to.
    struct FullText {
        qsizetype at;
        QString text;
    };

    // Reads the path, size, time and kind, and for kind 1 the song's fields after them. Kind 2 is
    // a file that is no song and ends there; other kinds are refused. The path must not be empty
    // and must come after the one before.
    bool readEntry(PlainFile &in)
    {
        Entry entry;
        const std::optional<quint32> pathSize = in.number<quint32>();
        const std::optional<QByteArray> path = pathSize ? in.take(*pathSize) : std::nullopt;
        const std::optional<qint64> size = in.number<qint64>();
        const std::optional<qint64> modified = in.number<qint64>();
        const std::optional<quint8> kind = in.number<quint8>();
        if (!path || !size || !modified || !kind || path->isEmpty() || (*kind != 1 && *kind != 2))
            return false;
        if (!m_entries.empty() && !before(m_entries.back().path, *path))
            return false;
        entry.path = *path;
        entry.size = *size;
        entry.modifiedNs = *modified;
        entry.isSong = *kind == 1;
        if (entry.isSong && !readSong(in, entry.song))
            return false;
        m_entries.push_back(std::move(entry));
        return true;
    }

    // The part of fixed length is 21 bytes (8 + 4 + 4 + 4 + 1), and five texts follow it. False
    // means that the bytes ran out or that a repeat names the wrong place.
    bool readSong(PlainFile &in, MusicLibraryItem &song)
    {
        const std::optional<quint64> id = in.number<quint64>();
        const std::optional<quint32> length = in.number<quint32>();
        const std::optional<qint32> track = in.number<qint32>();
        const std::optional<quint32> disc = in.number<quint32>();
        const std::optional<quint8> compilation = in.number<quint8>();
        if (!id || !length || !track || !disc || !compilation)
            return false;
        song.persistentID = *id;
        // The layout has no flag for this: a song's id counts as present whatever its value, 0
        // included.
        song.hasPersistentID = true;
        song.totalTime = *length;
        song.trackNumber = *track;
        song.discNumber = *disc;
        // This byte is compared by its whole value, not bit by bit: 1 is a compilation, 2 a title
        // from the tags, 4 a title from the file name. A 3 is thus no compilation, and its title
        // source is NotKnown, as it is for 0 and 1.
        song.isCompilation = *compilation == 1;
        song.titleSource = *compilation == 2 ? MusicLibraryItem::TitleSource::Tags
            : *compilation == 4             ? MusicLibraryItem::TitleSource::FileName
                                            : MusicLibraryItem::TitleSource::NotKnown;
        // The order of the fields in the file, which is also the index into m_lastFull.
        QString *texts[] = {&song.title, &song.artistName, &song.albumTitle, &song.albumArtist, &song.kind};
        for (int field = 0; field < 5; ++field) {
            // Taken before the size is read, as a repeat names the offset of the size field and
            // not that of the text's first byte.
            const qsizetype at = in.at();
            const std::optional<quint32> count = in.number<quint32>();
            if (!count)
                return false;
            // Must be tested before kRepeat, whose bit is set in 0xFFFFFFFF too. The song's text
            // stays null, and m_lastFull keeps its value, so a later song can still repeat the
            // text from before the gap.
            if (*count == kAbsent)
                continue;
            std::optional<FullText> &last = m_lastFull[field];
            if (*count & kRepeat) {
                // Only the latest full text of the same field can be repeated. If an artist was
                // written at offset 100, a later song repeats it as 0x80000064; once another
                // artist has been written in full, that offset is refused.
                if (!last || last->at != qsizetype(*count & ~kRepeat))
                    return false;
                *texts[field] = last->text;
                continue;
            }
            // A size of 0 is a text that is there but empty. It becomes "" and not a null text,
            // since same() tells the two apart.
            const std::optional<QByteArray> utf8 = in.take(*count);
            if (!utf8)
                return false;
            // Decoded whole, then cut at the bound the reader applies.
            last = FullText{at, utf8->isEmpty() ? QStringLiteral("") : TagText::bounded(QString::fromUtf8(*utf8))};
            *texts[field] = last->text;
        }
        return true;
    }

    std::vector<Entry> m_entries;
    std::vector<MusicFolderCache::MountPoint> m_mountPoints;
    quint32 m_version = 0;
    QByteArray m_folder;
    // One for each text field, carried on from entry to entry; empty until the field has been
    // written out once.
    std::optional<FullText> m_lastFull[5];
};

// Equal, and both null or neither: an absent text is not an empty one.
bool same(const QString &a, const QString &b)
{
    return a.isNull() == b.isNull() && a == b;
}

QString textDifference(const char *field, const QString &is, const QString &expected)
{
    // Tells a null text from an empty one, which would otherwise look alike in the message.
    auto shown = [](const QString &text) { return text.isNull() ? QStringLiteral("(absent)") : QLatin1Char('"') + text + QLatin1Char('"'); };
    return QStringLiteral("%1 is %2, not %3").arg(QLatin1String(field), shown(is), shown(expected));
}

// The first field in which `is` differs from `expected`, or the empty text.
QString songDifference(const MusicLibraryItem &is, const MusicLibraryItem &expected)
{
    // The plain reading leaves the location, the media kind and the disabled flag untouched, so
    // comparing them holds the reader to a new item's defaults.
    const struct {
        const char *name;
        const QString &is;
        const QString &expected;
    } texts[] = {
        {"title", is.title, expected.title},
        {"artist", is.artistName, expected.artistName},
        {"album", is.albumTitle, expected.albumTitle},
        {"album artist", is.albumArtist, expected.albumArtist},
        {"kind", is.kind, expected.kind},
        {"location", is.location, expected.location},
    };
    for (const auto &text : texts) {
        if (!same(text.is, text.expected))
            return textDifference(text.name, text.is, text.expected);
    }
    if (is.persistentID != expected.persistentID || is.hasPersistentID != expected.hasPersistentID)
        return QStringLiteral("the persistent id differs");
    if (is.totalTime != expected.totalTime || is.trackNumber != expected.trackNumber || is.discNumber != expected.discNumber)
        return QStringLiteral("the length, track or disc differs");
    if (is.isCompilation != expected.isCompilation || is.mediaKind != expected.mediaKind || is.isUserDisabled != expected.isUserDisabled)
        return QStringLiteral("the compilation, media kind or disabled flag differs");
    if (is.titleSource != expected.titleSource)
        return QStringLiteral("where the title came from differs");
    return {};
}

QString entryDifference(const Entry &is, const Entry &expected)
{
    if (is.path != expected.path)
        return QStringLiteral("the path differs");
    if (is.size != expected.size || is.modifiedNs != expected.modifiedNs)
        return QStringLiteral("the size or modification time differs");
    if (is.isSong != expected.isSong)
        return QStringLiteral("song or not differs");
    // Compared for files that are no songs as well: their song must be as a new item is.
    return songDifference(is.song, expected.song);
}

// The reader's mount points against the plain reading's.
QString mountPointFailure(const MusicFolderCache::Contents &contents, const std::vector<MusicFolderCache::MountPoint> &expected)
{
    // The counts must agree before the loop, which uses one index for both lists.
    if (contents.mountPointCount() != expected.size())
        return QStringLiteral("the reader finds %1 mount points, the layout %2").arg(contents.mountPointCount()).arg(expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (contents.mountPoint(i) != QByteArrayView(expected[i].folder) || contents.mountPointDevice(i) != expected[i].device)
            return QStringLiteral("mount point %1 differs").arg(i);
        // The lookup by folder has one right answer, since the folders are all different.
        if (contents.mountPointIndex(expected[i].folder) != i)
            return QStringLiteral("mount point %1 is not found by its folder").arg(i);
    }
    return {};
}

// The reader's entries against the plain reading's, decoded in file order; `file`, when not
// empty, is what the paths must lie in.
QString forwardFailure(MusicFolderCache::Contents &contents, const std::vector<Entry> &expected, QByteArrayView file)
{
    QByteArrayView previous;
    // The caller has compared the counts already: `expected` is indexed with the reader's numbers
    // and not checked here.
    for (size_t i = 0; i < contents.size(); ++i) {
        const QString at = QStringLiteral("entry %1: ").arg(i);
        const QByteArrayView path = contents.path(i);
        // The path is a view, so its address can be held against the buffer's: both its first byte
        // and its end must lie within `file`.
        if (path.isEmpty()
            || (!file.isEmpty() && (path.data() < file.data() || path.data() + path.size() > file.data() + file.size())))
            return at + QStringLiteral("the path is empty or lies outside the file");
        if (i > 0 && !before(previous, path))
            return at + QStringLiteral("the path does not follow the one before");
        previous = path;
        const Entry entry = contents.entry(i);
        QString difference = entryDifference(entry, expected[i]);
        // The accessors must give the same as the whole entry does. They are asked only when the
        // entry itself was right, so that the message names the first cause.
        if (difference.isEmpty()
            && (path != entry.path || contents.fileSize(i) != entry.size || contents.modifiedNs(i) != entry.modifiedNs
                || contents.isSong(i) != entry.isSong))
            difference = QStringLiteral("an accessor differs from the entry");
        // song(i) follows entry(i) directly, so the same song is decoded twice in a row and has to
        // come out the same.
        if (difference.isEmpty() && entry.isSong) {
            if (contents.persistentID(i) != entry.song.persistentID)
                difference = QStringLiteral("the persistent id's accessor differs from the song");
            else
                difference = songDifference(contents.song(i), expected[i].song);
        }
        if (!difference.isEmpty())
            return at + difference;
    }
    return {};
}

} // namespace

QByteArray file(const QByteArray &input)
{
    // Stored in little-endian order whatever the machine's own is, as read() takes it back.
    const quint64 little = qToLittleEndian(MusicFolderCache::checksum(input.constData(), size_t(input.size())));
    return input + QByteArray(reinterpret_cast<const char *>(&little), sizeof little);
}

// Returns the folder that the input itself names, so that the reading can get as far as
// Status::Read. The size stands at offset 12 and the text starts at 16: with a size of 5 the
// folder is bytes 16 to 20. When the input is too short for that, a fixed folder is used.
QByteArray folder(const QByteArray &input)
{
    if (input.size() >= kFolderAt + 4) {
        const quint32 size = qFromLittleEndian<quint32>(input.constData() + kFolderAt);
        // The difference cannot be negative after the check above, so the cast to unsigned keeps
        // its value.
        if (size <= quint64(input.size() - kFolderAt - 4))
            return input.mid(kFolderAt + 4, qsizetype(size));
    }
    return QByteArrayLiteral("/home/listener/Music");
}

QString failure(const QByteArray &input)
{
    const QByteArray whole = file(input);
    // A buffer of the file's exact size, so that AddressSanitizer catches a read past its end.
    const std::unique_ptr<char[]> exact(new char[size_t(whole.size())]);
    std::memcpy(exact.get(), whole.constData(), size_t(whole.size()));
    const QByteArrayView bytes(exact.get(), whole.size());
    const QByteArray folderPath = folder(input);

    PlainReading plain;
    const Status expected = plain.read(whole, folderPath);
    MusicFolderCache::Contents contents;
    const Status status = MusicFolderCache::readBytes(bytes, folderPath, contents);
    if (status != expected)
        return QStringLiteral("the reader finds the file %1, the layout %2").arg(name(status), name(expected));
    // Every other status, OtherFolder included, must leave the contents without entries and mount
    // points, and there is nothing more to compare.
    if (status != Status::Read)
        return contents.size() == 0 && contents.mountPointCount() == 0 ? QString() : QStringLiteral("a refused file left entries");
    if (contents.version() != plain.version() || contents.folder() != QByteArrayView(plain.folder()))
        return QStringLiteral("the version or the folder differs");
    const QString mountPoints = mountPointFailure(contents, plain.mountPoints());
    if (!mountPoints.isEmpty())
        return mountPoints;
    std::vector<Entry> entries = plain.takeEntries();
    // Compared first, since the checks below use one index for both lists.
    if (contents.size() != entries.size())
        return QStringLiteral("the reader finds %1 entries, the layout %2").arg(contents.size()).arg(entries.size());
    const QString forward = forwardFailure(contents, entries, bytes);
    if (!forward.isEmpty())
        return forward;
    // Backwards, each song's texts are decoded again after those of the song after it.
    for (size_t i = contents.size(); i-- > 0;) {
        if (!entries[i].isSong)
            continue;
        const QString difference = songDifference(contents.song(i), entries[i].song);
        if (!difference.isEmpty())
            return QStringLiteral("entry %1, decoded backwards: %2").arg(i).arg(difference);
    }

    // Moved to another folder: the paths below the file's folder are below that one, sorted
    // again, one of each.
    const QByteArray from = folderPath.endsWith('/') ? folderPath : folderPath + '/';
    const QByteArray movedFolder = QByteArrayLiteral("/moved/else where");
    const QByteArray to = movedFolder + '/';
    // If one folder lies in the other or both are the same, the paths stay as they are. Otherwise
    // "/home/listener/Music/a" becomes "/moved/else where/a". The slash at the end of `from` keeps
    // "/home/listener/Music2/a" from being taken for a path below the folder.
    const bool nested = from.startsWith(to) || to.startsWith(from);
    const auto moved = [&](const QByteArray &path) { return !nested && path.startsWith(from) ? to + path.mid(from.size()) : path; };
    for (Entry &entry : entries)
        entry.path = moved(entry.path);
    // Moving can make two paths equal: "/home/listener/Music/x" becomes "/moved/else where/x",
    // which the file may hold already. The stable sort leaves such a pair in the file's order and
    // std::unique keeps the first, here the one that was moved, as "/h" comes before "/m".
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return before(a.path, b.path); });
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path == b.path; }),
                  entries.end());
    std::vector<MusicFolderCache::MountPoint> movedPoints = plain.mountPoints();
    for (MusicFolderCache::MountPoint &point : movedPoints)
        point.folder = moved(point.folder);
    // The same rule as for the entries: of two mount points with one folder the earlier stays,
    // with its device. Sorting has to come first, as std::unique compares neighbours only.
    std::stable_sort(movedPoints.begin(), movedPoints.end(),
                     [](const MusicFolderCache::MountPoint &a, const MusicFolderCache::MountPoint &b) { return before(a.folder, b.folder); });
    movedPoints.erase(std::unique(movedPoints.begin(), movedPoints.end(),
                                  [](const MusicFolderCache::MountPoint &a, const MusicFolderCache::MountPoint &b) { return a.folder == b.folder; }),
                      movedPoints.end());
    contents.moveTo(movedFolder);
    const QString at = QStringLiteral("moved to another folder: ");
    // Written anew in this version, unless there was nothing to move.
    const quint32 movedVersion = from == to ? plain.version() : MusicFolderCache::kVersion;
    // The contents must name the new folder even when no path was changed.
    if (contents.folder() != QByteArrayView(movedFolder) || contents.version() != movedVersion)
        return at + QStringLiteral("the version or the folder differs");
    const QString movedMountPoints = mountPointFailure(contents, movedPoints);
    if (!movedMountPoints.isEmpty())
        return at + movedMountPoints;
    if (contents.size() != entries.size())
        return at + QStringLiteral("the reader keeps %1 entries, the layout %2").arg(contents.size()).arg(entries.size());
    // No buffer is passed here, so the check on where the paths lie is left out: moved paths need
    // not lie in the bytes that were read.
    const QString movedForward = forwardFailure(contents, entries, {});
    return movedForward.isEmpty() ? QString() : at + movedForward;
}

} // namespace MusicFolderCacheFuzzChecks
