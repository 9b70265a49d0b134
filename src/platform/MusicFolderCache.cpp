#include "platform/MusicFolderCache.h"

#include "platform/Fnv1a.h"
#include "platform/TagText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'T', 'R', 'V', 'M', 'F', 'C', '\r', '\n'};
constexpr quint32 kAbsent = 0xFFFFFFFFu;
constexpr quint32 kRepeat = 0x80000000u;
constexpr quint8 kSongEntry = 1;
constexpr quint8 kOtherEntry = 2;
constexpr int kTextFields = 5;
// The byte after a song's disc number (MusicFolderCache.h).
constexpr quint8 kCompilation = 1;
constexpr quint8 kTitleFromTags = 2;
constexpr quint8 kTitleFromFileName = 4;

quint8 songFlags(const MusicLibraryItem &song)
{
    // Builds before this one take exactly 1 for a compilation: nothing is added to it.
    if (song.isCompilation)
        return kCompilation;
    switch (song.titleSource) {
    case MusicLibraryItem::TitleSource::Tags:
        return kTitleFromTags;
    case MusicLibraryItem::TitleSource::FileName:
        return kTitleFromFileName;
    case MusicLibraryItem::TitleSource::NotKnown:
        break;
    }
    return 0;
}

// The byte is read as one value, not as bits: every build takes exactly 1 for a compilation.
MusicLibraryItem::TitleSource titleSourceOf(quint8 flags)
{
    switch (flags) {
    case kTitleFromTags:
        return MusicLibraryItem::TitleSource::Tags;
    case kTitleFromFileName:
        return MusicLibraryItem::TitleSource::FileName;
    default:
        return MusicLibraryItem::TitleSource::NotKnown;
    }
}
// From an entry's path end: size, time, kind, then for a song id, length, track, disc and
// compilation before its texts.
constexpr size_t kSongTextsAt = 8 + 8 + 1 + 8 + 4 + 4 + 4 + 1;
// Offsets in the file are 31 bits (a repeat's count holds one).
constexpr size_t kLargestFile = 0x7FFFFFFFu;

// The magic, the version and the checksum.
constexpr size_t kSmallestFile = sizeof kMagic + 4 + sizeof(quint64);

bool pathBefore(const MusicFolderCache::Entry &a, const MusicFolderCache::Entry &b)
{
    return QByteArrayView(a.path) < QByteArrayView(b.path);
}

// The entries of a list, as the writer takes them.
std::function<MusicFolderCache::EntryView(size_t)> viewsOf(const std::vector<MusicFolderCache::Entry> &entries)
{
    return [&entries](size_t index) {
        const MusicFolderCache::Entry &entry = entries[index];
        return MusicFolderCache::EntryView{entry.path, {}, entry.size, entry.modifiedNs, entry.isSong, &entry.song};
    };
}

} // namespace

namespace {

// The checksum of the layout (MusicFolderCache.h), taken over bytes that come in pieces of
// any size: a file written as it is made is never whole in memory.
class Checksum
{
public:
    void add(const char *bytes, size_t size)
    {
        m_size += size;
        if (m_pending > 0) {
            const size_t taken = std::min(size, sizeof m_group - m_pending);
            std::memcpy(m_group + m_pending, bytes, taken);
            m_pending += taken;
            bytes += taken;
            size -= taken;
            if (m_pending < sizeof m_group)
                return;
            mixGroup(m_group);
            m_pending = 0;
        }
        for (; size >= sizeof m_group; bytes += sizeof m_group, size -= sizeof m_group)
            mixGroup(bytes);
        std::memcpy(m_group, bytes, size);
        m_pending = size;
    }

    quint64 value()
    {
        // The last words, fewer than four, to the lanes in order; a last partial word padded
        // with zero bytes.
        for (size_t i = 0, j = 0; i < m_pending; i += 8, ++j) {
            quint64 word = 0;
            std::memcpy(&word, m_group + i, std::min<size_t>(8, m_pending - i));
            mix(m_lanes[j], qFromLittleEndian(word));
        }
        quint64 hash = m_lanes[0];
        for (int j = 1; j < 4; ++j)
            hash = Fnv1a::step(hash, m_lanes[j]);
        return hash ^ quint64(m_size);
    }

private:
    static void mix(quint64 &lane, quint64 word)
    {
        lane = Fnv1a::step(lane, word);
        lane ^= lane >> 29;
    }
    void mixGroup(const char *group)
    {
        for (int j = 0; j < 4; ++j) {
            quint64 word;
            std::memcpy(&word, group + 8 * size_t(j), sizeof word);
            mix(m_lanes[j], qFromLittleEndian(word));
        }
    }

    static constexpr quint64 kBasis = Fnv1a::kOffsetBasis;
    quint64 m_lanes[4] = {kBasis, kBasis + 1, kBasis + 2, kBasis + 3};
    char m_group[32] = {};
    size_t m_pending = 0; // bytes of m_group not mixed yet
    size_t m_size = 0;
};

} // namespace

quint64 MusicFolderCache::checksum(const char *bytes, size_t size)
{
    Checksum checksum;
    checksum.add(bytes, size);
    return checksum.value();
}

namespace {

// Makes the file's bytes in order and hands them to `out` a piece at a time, so that a large
// library is never whole in memory while it is written; what it handed out so far is
// position(). The checksum is taken on the way.
class Writer
{
public:
    explicit Writer(const std::function<bool(QByteArrayView bytes)> &out)
        : m_out(out)
    {
        m_bytes.reserve(kPieceBytes);
    }

    template <typename T>
    void number(T value)
    {
        const T little = qToLittleEndian(value);
        append(QByteArrayView(reinterpret_cast<const char *>(&little), sizeof little));
    }
    // Bytes as they are.
    void plain(QByteArrayView data) { append(data); }
    // A count, then the bytes of `data` and `more`.
    void raw(QByteArrayView data, QByteArrayView more = {})
    {
        number(quint32(data.size() + more.size()));
        append(data);
        append(more);
    }
    void text(const QString &value, int field)
    {
        if (value.isNull()) {
            number(kAbsent);
            return;
        }
        QByteArray utf8 = value.toUtf8();
        if (m_lastAt[field] != 0 && utf8 == m_last[field]) {
            number(quint32(kRepeat | m_lastAt[field]));
            return;
        }
        m_lastAt[field] = quint32(std::min(position(), kLargestFile));
        raw(utf8);
        m_last[field] = std::move(utf8);
    }

    size_t position() const { return m_handedOut + size_t(m_bytes.size()); }
    bool failed() const { return m_failed; }
    // Hands out what is left, then the checksum of everything before it; false when `out`
    // refused a piece.
    bool finish()
    {
        flush();
        number(m_checksum.value());
        flush();
        return !m_failed;
    }

private:
    static constexpr qsizetype kPieceBytes = 256 * 1024;

    void append(QByteArrayView data)
    {
        m_bytes.append(data);
        if (m_bytes.size() >= kPieceBytes)
            flush();
    }
    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        m_checksum.add(m_bytes.constData(), size_t(m_bytes.size()));
        m_failed = m_failed || !m_out(m_bytes);
        m_handedOut += size_t(m_bytes.size());
        m_bytes.resize(0);
    }

    const std::function<bool(QByteArrayView bytes)> &m_out;
    QByteArray m_bytes; // made and not handed out yet
    size_t m_handedOut = 0;
    Checksum m_checksum;
    bool m_failed = false;
    QByteArray m_last[kTextFields];
    quint32 m_lastAt[kTextFields] = {};
};

// Walks the mapped file, checking every bound; positions are offsets in the file.
class Reader
{
public:
    Reader(const char *data, size_t end, size_t at)
        : m_data(data), m_end(end), m_at(at)
    {
    }

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_end; }
    size_t position() const { return m_at; }

    template <typename T>
    T number()
    {
        T value{};
        if (m_failed || m_end - m_at < sizeof value) {
            m_failed = true;
            return value;
        }
        std::memcpy(&value, m_data + m_at, sizeof value);
        m_at += sizeof value;
        return qFromLittleEndian(value);
    }
    void skip(size_t count)
    {
        if (m_failed || m_end - m_at < count)
            m_failed = true;
        else
            m_at += count;
    }
    // The bytes of a text written in full, without copying.
    QByteArrayView bytes()
    {
        const quint32 count = number<quint32>();
        if (m_failed || m_end - m_at < count) {
            m_failed = true;
            return {};
        }
        const QByteArrayView view(m_data + m_at, qsizetype(count));
        m_at += count;
        return view;
    }
    // Steps over a song's text, checking that a repeat names the field's last full text.
    void text(quint32 &lastAt)
    {
        const size_t at = m_at;
        const quint32 count = number<quint32>();
        if (m_failed || count == kAbsent)
            return;
        if (count & kRepeat) {
            if (lastAt == 0 || (count & ~kRepeat) != lastAt)
                m_failed = true;
            return;
        }
        skip(count);
        lastAt = quint32(at);
    }

private:
    const char *m_data;
    size_t m_end;
    size_t m_at;
    bool m_failed = false;
};

} // namespace

MusicFolderCache::Contents::~Contents()
{
    clear();
}

void MusicFolderCache::Contents::releaseBefore(size_t index)
{
    constexpr size_t kStepBytes = 1024 * 1024;
    if (!m_mapped)
        return;
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const bool all = index >= m_entries.size();
    const size_t end = all ? m_size : m_entries[index] / page * page;
    if (end <= m_released || (!all && end - m_released < kStepBytes))
        return;
    // A private mapping of a file never written: its pages, dropped, are read from the file
    // again when touched.
    ::madvise(const_cast<char *>(m_data) + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

void MusicFolderCache::Contents::clear()
{
    if (m_mapped)
        ::munmap(const_cast<char *>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
    m_released = 0;
    m_owned = QByteArray();
    m_version = 0;
    m_folder = QByteArrayView();
    m_mountPoints.clear();
    m_entries.clear();
    for (Recent &recent : m_recent)
        recent = Recent();
}

size_t MusicFolderCache::Contents::pathEnd(size_t index) const
{
    const size_t at = m_entries[index];
    return at + 4 + numberAt<quint32>(at);
}

QByteArrayView MusicFolderCache::Contents::mountPoint(size_t index) const
{
    const size_t at = m_mountPoints[index];
    return QByteArrayView(m_data + at + 4, qsizetype(numberAt<quint32>(at)));
}

size_t MusicFolderCache::Contents::mountPointIndex(QByteArrayView folder) const
{
    size_t low = 0, high = m_mountPoints.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (mountPoint(middle) < folder)
            low = middle + 1;
        else
            high = middle;
    }
    return low < m_mountPoints.size() && mountPoint(low) == folder ? low : m_mountPoints.size();
}

void MusicFolderCache::Contents::moveTo(const QByteArray &folder)
{
    const auto asFolder = [](QByteArrayView path) {
        return path.endsWith('/') ? path.toByteArray() : path.toByteArray() + '/';
    };
    const QByteArray from = asFolder(m_folder);
    const QByteArray to = asFolder(folder);
    if (from == to)
        return;
    // A folder moved into itself or out of it: its paths are where they were.
    const bool nested = from.startsWith(to) || to.startsWith(from);
    const auto moved = [&](QByteArrayView path) {
        return !nested && path.startsWith(from) ? QByteArray(to).append(path.sliced(from.size())) : path.toByteArray();
    };
    std::vector<Entry> entries;
    entries.reserve(size());
    for (size_t i = 0; i < size(); ++i) {
        entries.push_back(entry(i));
        entries.back().path = moved(entries.back().path);
    }
    std::stable_sort(entries.begin(), entries.end(), pathBefore);
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path == b.path; }),
                  entries.end());
    std::vector<MountPoint> mountPoints;
    for (size_t i = 0; i < mountPointCount(); ++i)
        mountPoints.push_back({moved(mountPoint(i)), mountPointDevice(i)});
    const auto folderBefore = [](const MountPoint &a, const MountPoint &b) { return QByteArrayView(a.folder) < QByteArrayView(b.folder); };
    std::stable_sort(mountPoints.begin(), mountPoints.end(), folderBefore);
    mountPoints.erase(std::unique(mountPoints.begin(), mountPoints.end(),
                                  [](const MountPoint &a, const MountPoint &b) { return a.folder == b.folder; }),
                      mountPoints.end());
    QByteArray bytes;
    const ByteSink intoBytes = [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    };
    if (!encode(folder, entries.size(), viewsOf(entries), mountPoints, intoBytes, nullptr))
        bytes.clear();
    entries = std::vector<Entry>();
    clear();
    m_owned = std::move(bytes);
    m_data = m_owned.constData();
    m_size = size_t(m_owned.size());
    // What the writer wrote the reader reads; a file too large for the layout (tens of
    // millions of songs) is let go, and the folder read anew.
    if (m_size < kSmallestFile || readStructure(folder, *this) != Status::Read)
        clear();
}

QByteArrayView MusicFolderCache::Contents::path(size_t index) const
{
    const size_t at = m_entries[index];
    return QByteArrayView(m_data + at + 4, qsizetype(numberAt<quint32>(at)));
}

MusicLibraryItem MusicFolderCache::Contents::song(size_t index)
{
    const size_t start = pathEnd(index);
    MusicLibraryItem song;
    song.persistentID = numberAt<quint64>(start + 17);
    song.hasPersistentID = true;
    song.totalTime = numberAt<quint32>(start + 25);
    song.trackNumber = numberAt<qint32>(start + 29);
    song.discNumber = numberAt<quint32>(start + 33);
    song.isCompilation = isCompilation(index);
    song.titleSource = titleSource(index);
    QString *texts[kTextFields] = {&song.title, &song.artistName, &song.albumTitle, &song.albumArtist, &song.kind};
    size_t at = start + kSongTextsAt;
    for (int field = 0; field < kTextFields; ++field) {
        const quint32 count = numberAt<quint32>(at);
        if (count == kAbsent) {
            at += 4;
            continue;
        }
        // The read checked every count and every repeat.
        const size_t textAt = count & kRepeat ? (count & ~kRepeat) : at;
        at += 4 + (count & kRepeat ? 0 : count);
        Recent &recent = m_recent[field];
        if (recent.at != textAt) {
            const quint32 length = numberAt<quint32>(textAt);
            // A file of an older build may hold texts longer than a read of a file gives now.
            recent.text = TagText::bounded(QByteArrayView(m_data + textAt + 4, qsizetype(length)));
            if (recent.text.isNull())
                recent.text = QLatin1String(""); // an empty text is present, not absent
            recent.at = quint32(textAt);
        }
        *texts[field] = recent.text;
    }
    return song;
}

bool MusicFolderCache::Contents::isCompilation(size_t index) const
{
    return quint8(m_data[pathEnd(index) + 37]) == kCompilation;
}

MusicLibraryItem::TitleSource MusicFolderCache::Contents::titleSource(size_t index) const
{
    return titleSourceOf(quint8(m_data[pathEnd(index) + 37]));
}

QByteArrayView MusicFolderCache::Contents::titleBytes(size_t index) const
{
    const size_t at = pathEnd(index) + kSongTextsAt;
    const quint32 count = numberAt<quint32>(at);
    if (count == kAbsent)
        return {};
    // The read checked every count and every repeat.
    const size_t textAt = count & kRepeat ? (count & ~kRepeat) : at;
    return QByteArrayView(m_data + textAt + 4, qsizetype(numberAt<quint32>(textAt)));
}

MusicFolderCache::Entry MusicFolderCache::Contents::entry(size_t index)
{
    Entry entry;
    entry.path = path(index).toByteArray();
    entry.size = fileSize(index);
    entry.modifiedNs = modifiedNs(index);
    entry.isSong = isSong(index);
    if (entry.isSong)
        entry.song = song(index);
    return entry;
}

MusicFolderCache::Status MusicFolderCache::read(const QString &path, const QByteArray &folder, Contents &contents)
{
    contents.clear();
    // Not blocking: a pipe named like the cache must not hang the start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Damaged;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < qint64(kSmallestFile)
        || quint64(info.st_size) > kLargestFile) {
        ::close(fd);
        return Status::Damaged;
    }
    // Mapped, not copied: the file is in the page cache already, and its pages are taken in
    // all at once rather than faulted in one by one (on virtual machines each fault of a
    // fresh page costs tens of microseconds, which made a 20 MB cache cost a second).
    const size_t size = size_t(info.st_size);
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return Status::Damaged;
    contents.m_data = static_cast<const char *>(mapped);
    contents.m_size = size;
    contents.m_mapped = true;
    return readStructure(folder, contents);
}

MusicFolderCache::Status MusicFolderCache::readBytes(QByteArrayView bytes, const QByteArray &folder, Contents &contents)
{
    contents.clear();
    if (size_t(bytes.size()) < kSmallestFile || size_t(bytes.size()) > kLargestFile)
        return Status::Damaged;
    contents.m_data = bytes.data();
    contents.m_size = size_t(bytes.size());
    return readStructure(folder, contents);
}

MusicFolderCache::Status MusicFolderCache::readStructure(const QByteArray &folder, Contents &contents)
{
    const char *data = contents.m_data;
    const size_t size = contents.m_size;
    auto fail = [&contents](Status status) {
        contents.clear();
        return status;
    };

    if (std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return fail(Status::Damaged);
    const size_t bodySize = size - sizeof(quint64);
    Reader reader(data, bodySize, sizeof kMagic);
    const quint32 version = reader.number<quint32>();
    if (version < kOldestVersionRead || version > kVersion)
        return fail(Status::Foreign);
    if (contents.numberAt<quint64>(bodySize) != checksum(data, bodySize))
        return fail(Status::Damaged);
    const QByteArrayView cachedFolder = reader.bytes();
    if (reader.failed())
        return fail(Status::Damaged);
    contents.m_version = version;
    contents.m_folder = cachedFolder;

    if (version >= 3) {
        const quint32 mountPoints = reader.number<quint32>();
        // Each takes at least 13 bytes.
        if (reader.failed() || quint64(mountPoints) * 13 > quint64(bodySize))
            return fail(Status::Damaged);
        contents.m_mountPoints.reserve(mountPoints);
        QByteArrayView previous;
        for (quint32 i = 0; i < mountPoints; ++i) {
            const size_t at = reader.position();
            const QByteArrayView mountFolder = reader.bytes();
            reader.skip(8); // the device
            if (reader.failed() || !mountFolder.endsWith('/') || (i > 0 && !(previous < mountFolder)))
                return fail(Status::Damaged);
            previous = mountFolder;
            contents.m_mountPoints.push_back(quint32(at));
        }
    }

    const quint32 count = reader.number<quint32>();
    // Every entry takes at least 21 bytes: a count beyond what the file can hold is damage,
    // found before anything is allocated for it.
    if (reader.failed() || quint64(count) * 21 > quint64(bodySize))
        return fail(Status::Damaged);
    contents.m_entries.reserve(count);
    quint32 lastTextAt[kTextFields] = {};
    QByteArrayView previousPath;
    for (quint32 i = 0; i < count; ++i) {
        const size_t at = reader.position();
        const QByteArrayView entryPath = reader.bytes();
        reader.skip(16); // size and modification time
        const quint8 type = reader.number<quint8>();
        if (reader.failed() || entryPath.isEmpty() || (type != kSongEntry && type != kOtherEntry)
            || (i > 0 && !(previousPath < entryPath)))
            return fail(Status::Damaged);
        if (type == kSongEntry) {
            reader.skip(kSongTextsAt - 17);
            for (quint32 &lastAt : lastTextAt)
                reader.text(lastAt);
            if (reader.failed())
                return fail(Status::Damaged);
        }
        previousPath = entryPath;
        contents.m_entries.push_back(quint32(at));
    }
    if (!reader.atEnd())
        return fail(Status::Damaged);
    return cachedFolder == QByteArrayView(folder) ? Status::Read : Status::OtherFolder;
}

bool MusicFolderCache::write(const QString &path, const QByteArray &folder, const std::vector<Entry> &entries, QString *error,
                             const std::vector<MountPoint> &mountPoints)
{
    return write(path, folder, entries.size(), viewsOf(entries), error, mountPoints);
}

bool MusicFolderCache::write(const QString &path, const QByteArray &folder, size_t count,
                             const std::function<EntryView(size_t index)> &entryAt, QString *error,
                             const std::vector<MountPoint> &mountPoints)
{
    // Made a piece at a time into the file the save writes, never whole in memory: the
    // library file of 100,000 songs is some 18 MB, made when the songs it is made of are all
    // in memory still.
    return save(
        path,
        [&](int fd, QString *why) {
            int failure = 0;
            const ByteSink out = [&](QByteArrayView bytes) {
                failure = writeAll(fd, bytes);
                return failure == 0;
            };
            if (encode(folder, count, entryAt, mountPoints, out, why))
                return true;
            if (failure != 0)
                *why = QString::fromLocal8Bit(std::strerror(failure));
            return false;
        },
        error);
}

bool MusicFolderCache::encode(const QByteArray &folder, size_t count, const std::function<EntryView(size_t index)> &entryAt,
                              const std::vector<MountPoint> &mountPoints, const ByteSink &out, QString *error)
{
    Writer writer(out);
    writer.plain(QByteArrayView(kMagic, sizeof kMagic));
    writer.number(kVersion);
    writer.raw(folder);
    writer.number(quint32(mountPoints.size()));
    for (const MountPoint &mountPoint : mountPoints) {
        writer.raw(mountPoint.folder);
        writer.number(mountPoint.device);
    }
    writer.number(quint32(count));
    for (size_t i = 0; i < count && !writer.failed(); ++i) {
        const EntryView entry = entryAt(i);
        writer.raw(entry.folder, entry.name);
        writer.number(entry.size);
        writer.number(entry.modifiedNs);
        writer.number(entry.isSong ? kSongEntry : kOtherEntry);
        if (!entry.isSong)
            continue;
        const MusicLibraryItem &song = *entry.song;
        writer.number(song.persistentID);
        writer.number(song.totalTime);
        writer.number(song.trackNumber);
        writer.number(song.discNumber);
        writer.number(songFlags(song));
        writer.text(song.title, 0);
        writer.text(song.artistName, 1);
        writer.text(song.albumTitle, 2);
        writer.text(song.albumArtist, 3);
        writer.text(song.kind, 4);
    }
    if (writer.failed())
        return false;
    // Offsets in the file must fit in a repeat's 31 bits: some tens of millions of songs.
    if (writer.position() + sizeof(quint64) > kLargestFile) {
        if (error)
            *error = QStringLiteral("%1 bytes are more than the file's layout can address").arg(writer.position());
        return false;
    }
    return writer.finish();
}
