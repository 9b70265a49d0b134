#include "platform/MusicFolderLibrary.h"

#include "platform/AudioFileTags.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/Logging.h"
#include "platform/MusicFolderCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string_view>
#include <stdlib.h>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using Entry = MusicFolderCache::Entry;

struct FileKey {
    dev_t device;
    ino_t inode;
    bool operator==(const FileKey &other) const { return device == other.device && inode == other.inode; }
};
struct FileKeyHash {
    size_t operator()(const FileKey &key) const { return std::hash<quint64>()(quint64(key.device) * 0x9E3779B97F4A7C15ull ^ quint64(key.inode)); }
};

// Byte-wise order, as the cache sorts its paths.
bool lessThan(QByteArrayView a, QByteArrayView b)
{
    const int order = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return order < 0 || (order == 0 && a.size() < b.size());
}

// A path in two pieces, compared as the one text they make: a folder's path, ending in '/',
// and a name in it.
struct SplitPath {
    QByteArrayView folder;
    QByteArrayView name;
};

// <0, 0 or >0 as the whole of `a` sorts byte-wise before, with or after the whole of `b`.
int compare(const SplitPath &a, const SplitPath &b)
{
    const QByteArrayView as[2] = {a.folder, a.name};
    const QByteArrayView bs[2] = {b.folder, b.name};
    int ai = 0, bi = 0;
    qsizetype ao = 0, bo = 0;
    for (;;) {
        while (ai < 2 && ao == as[ai].size()) {
            ++ai;
            ao = 0;
        }
        while (bi < 2 && bo == bs[bi].size()) {
            ++bi;
            bo = 0;
        }
        if (ai == 2 || bi == 2)
            return (ai == 2 ? 0 : 1) - (bi == 2 ? 0 : 1);
        const qsizetype count = std::min(as[ai].size() - ao, bs[bi].size() - bo);
        if (const int order = std::memcmp(as[ai].data() + ao, bs[bi].data() + bo, size_t(count)))
            return order;
        ao += count;
        bo += count;
    }
}

// The files of a folder's listing: each one's folder (kept once for all its files), its name
// and what the cache compares. The names sit one after the other in blocks of a megabyte
// rather than in a string each (100,000 allocations fewer on a large folder), and blocks are
// added, never grown, so no name is ever copied again.
struct Listed {
    quint32 folder; // in Listing::folders
    quint32 nameLength;
    const char *name;
    qint64 size;
    qint64 modifiedNs;
};
struct Listing {
    static constexpr size_t kBlockBytes = 1 << 20;
    std::vector<QByteArray> folders; // each ending in '/'
    std::vector<std::unique_ptr<char[]>> blocks;
    char *block = nullptr; // the block being filled
    size_t blockUsed = 0;
    std::vector<Listed> files;

    SplitPath path(const Listed &file) const { return {folders[file.folder], QByteArrayView(file.name, file.nameLength)}; }
    QByteArray wholePath(const Listed &file) const { return folders[file.folder] + QByteArrayView(file.name, file.nameLength); }
    bool lessThan(const Listed &a, const Listed &b) const
    {
        if (a.folder == b.folder)
            return ::lessThan(QByteArrayView(a.name, a.nameLength), QByteArrayView(b.name, b.nameLength));
        return compare(path(a), path(b)) < 0;
    }
    quint32 addFolder(const QByteArray &folder)
    {
        folders.push_back(folder.endsWith('/') ? folder : folder + '/');
        return quint32(folders.size() - 1);
    }
    void add(quint32 folder, QByteArrayView name, qint64 size, qint64 modifiedNs)
    {
        const auto length = size_t(name.size());
        char *at;
        if (length > kBlockBytes / 4) { // far beyond any real name: a block of its own
            blocks.push_back(std::make_unique_for_overwrite<char[]>(length));
            at = blocks.back().get();
        } else {
            if (!block || kBlockBytes - blockUsed < length) {
                blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
                block = blocks.back().get();
                blockUsed = 0;
            }
            at = block + blockUsed;
            blockUsed += length;
        }
        std::memcpy(at, name.data(), length);
        files.push_back({folder, quint32(length), at, size, modifiedNs});
    }
};

QByteArray canonicalPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

// Lists the audio files below `root` (a canonical path), each by its canonical path, sorted
// byte-wise. Folders are walked from a list of their own, not by recursion, so no depth of
// nesting can exhaust the stack; each folder is taken once, by its device and inode, so a
// symbolic link back up the tree ends there, and each file once. `expectedFiles` (what the
// cache holds) sizes the list once.
Listing listFolder(const QByteArray &root, size_t expectedFiles, MusicFolderLibrary::Report &report)
{
    Listing listed;
    listed.files.reserve(expectedFiles + expectedFiles / 16 + 64);
    std::unordered_set<FileKey, FileKeyHash> seenFolders;
    std::unordered_set<FileKey, FileKeyHash> seenFiles;
    std::vector<QByteArray> folders{root};
    // The folders' entries are read straight from the system, into one buffer for all:
    // opendir() would look at each folder's kind once more and give each its own buffer.
    constexpr size_t kEntryBytes = 64 * 1024;
    const auto entries = std::make_unique_for_overwrite<char[]>(kEntryBytes);
    while (!folders.empty()) {
        const QByteArray folder = std::move(folders.back());
        folders.pop_back();
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat folderInfo {};
        if (dirFd < 0 || ::fstat(dirFd, &folderInfo) != 0) {
            if (dirFd >= 0)
                ::close(dirFd);
            ++report.unreadable;
            continue;
        }
        // A folder is taken once, when it is opened: a second way into it (a link back up
        // the tree, a link to a folder walked already) ends here.
        if (!seenFolders.insert({folderInfo.st_dev, folderInfo.st_ino}).second) {
            ::close(dirFd);
            ++report.repeats;
            continue;
        }
        const quint32 folderIndex = listed.addFolder(folder);
        const QByteArray prefix = listed.folders.back();
        QByteArray path; // the path of a folder or link in this one, built in place
        for (;;) {
            const ssize_t got = ::getdents64(dirFd, entries.get(), kEntryBytes);
            if (got <= 0)
                break; // the end, or a folder gone meanwhile: what was read of it is kept
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(entries.get() + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (name[0] == '.') // ".", ".." and hidden files
                    continue;
                // Pictures, playlists and notes need no look at their size, nor a folder at its
                // kind: it is looked at when opened.
                if (entry->d_type == DT_REG && !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
                    ++report.otherFiles;
                    continue;
                }
                if (entry->d_type == DT_DIR) {
                    path.resize(0); // keeps its room
                    path.append(prefix).append(name);
                    folders.push_back(path);
                    continue;
                }
                struct stat info {};
                if (::fstatat(dirFd, name, &info, 0) != 0) {
                    if (errno == ELOOP)
                        ++report.repeats;
                    else
                        ++report.unreadable; // a dangling link, or a file that went away
                    continue;
                }
                bool isLink = entry->d_type == DT_LNK;
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat linkInfo {};
                    isLink = ::fstatat(dirFd, name, &linkInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(linkInfo.st_mode);
                }
                if (S_ISDIR(info.st_mode)) {
                    path.resize(0); // keeps its room
                    path.append(prefix).append(name);
                    const QByteArray folderPath = isLink ? canonicalPath(path) : path;
                    if (!folderPath.isEmpty())
                        folders.push_back(folderPath);
                    continue;
                }
                if (!S_ISREG(info.st_mode) || !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
                    ++report.otherFiles;
                    continue;
                }
                if (info.st_size == 0) {
                    ++report.emptyFiles;
                    continue;
                }
                // Every path listed is canonical (folders reached through a link are walked by
                // their own path), so a file with one name that is met again, through a link to
                // it, is met under the same path: those repeats go after the sort. Only files
                // with more names are remembered here.
                if (info.st_nlink > 1 && !seenFiles.insert({info.st_dev, info.st_ino}).second) {
                    ++report.repeats;
                    continue;
                }
                const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
                if (isLink) {
                    // Listed by the path of the file it names, in a folder of its own.
                    const QByteArray target = canonicalPath(prefix + name);
                    const qsizetype slash = target.lastIndexOf('/');
                    if (slash < 0) {
                        ++report.unreadable;
                        continue;
                    }
                    listed.add(listed.addFolder(target.left(slash + 1)), QByteArrayView(target).sliced(slash + 1),
                               qint64(info.st_size), modifiedNs);
                    continue;
                }
                listed.add(folderIndex, QByteArrayView(name), qint64(info.st_size), modifiedNs);
            }
        }
        ::close(dirFd);
    }
    std::sort(listed.files.begin(), listed.files.end(),
              [&listed](const Listed &a, const Listed &b) { return listed.lessThan(a, b); });
    const auto end = std::unique(listed.files.begin(), listed.files.end(), [&listed](const Listed &a, const Listed &b) {
        return compare(listed.path(a), listed.path(b)) == 0;
    });
    report.repeats += int(listed.files.end() - end);
    listed.files.erase(end, listed.files.end());
    return listed;
}

// What a moved file is recognised by: its tags and its length.
QString signature(const MusicLibraryItem &song)
{
    const QChar separator(0x1F);
    return song.title % separator % song.artistName % separator % song.albumTitle % separator % song.albumArtist
        % separator % QString::number(song.trackNumber) % separator % QString::number(song.discNumber)
        % separator % QString::number(song.totalTime) % separator % QString::number(song.isCompilation);
}

void logPass(const QString &folder, const MusicFolderLibrary::Report &report)
{
    qCInfo(lcPlatform).noquote()
        << QStringLiteral("Music folder %1: %2 songs (%3 from the cache, %4 files read, %5 moved, %6 gone); "
                          "skipped %7 unreadable, %8 not audio or damaged, %9 other files, %10 empty files, "
                          "%11 link loops or repeats%12")
               .arg(folder)
               .arg(report.songs)
               .arg(report.fromCache)
               .arg(report.read)
               .arg(report.moved)
               .arg(report.removed)
               .arg(report.unreadable)
               .arg(report.notAudio)
               .arg(report.otherFiles)
               .arg(report.emptyFiles)
               .arg(report.repeats)
               .arg(report.cacheRebuilt ? QStringLiteral("; the cache was unreadable and is rebuilt") : QString());
}

} // namespace

quint64 MusicFolderLibrary::persistentIDForPath(const QByteArray &canonicalPath, int attempt)
{
    // FNV-1a over the path's bytes (and the attempt), then a 64-bit finaliser so that paths
    // differing in their last bytes still differ in every digit.
    quint64 hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](quint8 byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (const char byte : canonicalPath)
        mix(quint8(byte));
    if (attempt > 0) {
        mix(0);
        for (int shift = 0; shift < 32; shift += 8)
            mix(quint8(quint32(attempt) >> shift));
    }
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebull;
    hash ^= hash >> 31;
    return hash ? hash : 1;
}

QString MusicFolderLibrary::fileAddress(QByteArrayView canonicalPath)
{
    // The bytes QUrl leaves as they are in the path of a fully encoded file address; every
    // other byte, including each byte of a non-ASCII character's UTF-8 form, is written %XX.
    // Built straight into the string, sized first: a load makes one for every song.
    static constexpr auto kKept = [] {
        std::array<bool, 256> kept{};
        for (int c = 'a'; c <= 'z'; ++c)
            kept[size_t(c)] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            kept[size_t(c)] = true;
        for (int c = '0'; c <= '9'; ++c)
            kept[size_t(c)] = true;
        for (const char c : std::string_view("/!$&'()*+,;=:@[]~-._"))
            kept[size_t(quint8(c))] = true;
        return kept;
    }();
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    static constexpr char16_t kScheme[] = u"file://";
    constexpr qsizetype schemeLength = 7;
    qsizetype length = schemeLength;
    for (const char c : canonicalPath)
        length += kKept[quint8(c)] ? 1 : 3;
    QString address(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(address.data());
    out = std::copy(kScheme, kScheme + schemeLength, out);
    for (const char c : canonicalPath) {
        const auto byte = quint8(c);
        if (kKept[byte]) {
            *out++ = char16_t(byte);
        } else {
            *out++ = u'%';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 15];
        }
    }
    return address;
}

bool MusicFolderLibrary::readItems(const QString &folder, const QString &cachePath, const ItemSink &sink, QString *error,
                                   Report *reportOut)
{
    Report report;
    const QByteArray root = canonicalPath(QFile::encodeName(folder));
    struct stat rootInfo {};
    if (root.isEmpty() || ::stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        if (error)
            *error = QStringLiteral("no music folder at %1").arg(folder);
        if (reportOut)
            *reportOut = report;
        return false;
    }

    MusicFolderCache::Contents cached;
    const MusicFolderCache::Status cacheStatus = MusicFolderCache::read(cachePath, root, cached);
    report.cacheRebuilt = cacheStatus == MusicFolderCache::Status::Damaged || cacheStatus == MusicFolderCache::Status::Foreign;
    const Listing listing = listFolder(root, cached.size(), report);
    const std::vector<Listed> &listed = listing.files;

    // Listing and cache are both sorted by path: one merge finds what is kept, changed, new
    // and gone. A file kept as the cache has it stays where the cache holds it, decoded only
    // when it is handed out.
    struct Kept {
        qint32 cached = -1; // index in `cached`, or
        qint32 fresh = -1;  // index in `fresh`
    };
    std::vector<Kept> kept;
    kept.reserve(listed.size());
    std::vector<Entry> fresh;         // files read in this pass
    std::vector<size_t> needIDs;      // songs new in this pass, by index in `fresh`
    std::vector<size_t> gone;         // songs of the cache whose file is gone, by index in `cached`
    QSet<quint64> usedIDs;
    usedIDs.reserve(qsizetype(listed.size()));
    size_t c = 0;
    for (const Listed &file : listed) {
        const SplitPath path = listing.path(file);
        int order = 0; // of the cache's next path against this one
        while (c < cached.size() && (order = compare({cached.path(c), {}}, path)) < 0) {
            if (cached.isSong(c))
                gone.push_back(c);
            ++c;
        }
        const bool hasOld = c < cached.size() && order == 0;
        const size_t old = hasOld ? c++ : 0;
        const bool oldIsSong = hasOld && cached.isSong(old);
        if (hasOld && cached.fileSize(old) == file.size && cached.modifiedNs(old) == file.modifiedNs
            && (!oldIsSong || !usedIDs.contains(cached.persistentID(old)))) {
            kept.push_back({qint32(old), -1});
            if (oldIsSong) {
                usedIDs.insert(cached.persistentID(old));
                ++report.fromCache;
            }
            continue;
        }
        Entry entry;
        entry.path = listing.wholePath(file);
        entry.size = file.size;
        entry.modifiedNs = file.modifiedNs;
        ++report.read;
        switch (AudioFileTags::read(entry.path, entry.song)) {
        case AudioFileTags::Outcome::Unreadable:
            // Not cached: it is tried again next time, when its rights may have been mended.
            ++report.unreadable;
            continue;
        case AudioFileTags::Outcome::NotAudio:
            ++report.notAudio;
            break;
        case AudioFileTags::Outcome::Read:
            entry.isSong = true;
            break;
        }
        // A changed file keeps the id it had.
        if (entry.isSong && oldIsSong && !usedIDs.contains(cached.persistentID(old))) {
            entry.song.persistentID = cached.persistentID(old);
            usedIDs.insert(entry.song.persistentID);
        } else if (entry.isSong) {
            needIDs.push_back(fresh.size());
        }
        kept.push_back({-1, qint32(fresh.size())});
        fresh.push_back(std::move(entry));
    }
    for (; c < cached.size(); ++c) {
        if (cached.isSong(c))
            gone.push_back(c);
    }
    report.removed = int(gone.size());

    // New songs take the id of a gone song with the same tags and length, else their own.
    QMultiHash<QString, quint64> goneIDs;
    for (const size_t index : gone)
        goneIDs.insert(signature(cached.song(index)), cached.persistentID(index));
    for (const size_t index : needIDs) {
        MusicLibraryItem &song = fresh[index].song;
        bool placed = false;
        if (!goneIDs.isEmpty()) {
            const QString key = signature(song);
            for (auto it = goneIDs.find(key); it != goneIDs.end() && it.key() == key; ++it) {
                if (!usedIDs.contains(*it)) {
                    song.persistentID = *it;
                    goneIDs.erase(it);
                    ++report.moved;
                    placed = true;
                    break;
                }
            }
        }
        for (int attempt = 0; !placed; ++attempt) {
            song.persistentID = persistentIDForPath(fresh[index].path, attempt);
            placed = !usedIDs.contains(song.persistentID);
        }
        song.hasPersistentID = true;
        usedIDs.insert(song.persistentID);
    }
    usedIDs = QSet<quint64>();

    auto hand = [&sink, &report](MusicLibraryItem &&song, QByteArrayView path) {
        ++report.songs;
        song.hasPersistentID = true;
        song.mediaKind = MusicLibraryItem::MediaKind::Song;
        song.location = fileAddress(path);
        sink(std::move(song));
    };
    const bool changed = report.read > 0 || report.removed > 0 || kept.size() != cached.size()
        || cacheStatus != MusicFolderCache::Status::Read;
    if (changed) {
        std::vector<Entry> entries;
        entries.reserve(kept.size());
        for (const Kept &file : kept)
            entries.push_back(file.cached >= 0 ? cached.entry(size_t(file.cached)) : std::move(fresh[size_t(file.fresh)]));
        fresh = std::vector<Entry>();
        report.cacheWritten = MusicFolderCache::write(cachePath, root, entries);
        for (Entry &entry : entries) {
            if (entry.isSong)
                hand(std::move(entry.song), entry.path);
        }
    } else {
        // Nothing was read: every file is the cache's.
        for (const Kept &file : kept) {
            const auto index = size_t(file.cached);
            if (cached.isSong(index))
                hand(cached.song(index), cached.path(index));
        }
    }
    logPass(folder, report);
    if (reportOut)
        *reportOut = report;
    return true;
}

std::unique_ptr<MusicFolderLibrary> MusicFolderLibrary::open(const QString &folder, const QString &cachePath, QString *error)
{
    QList<MusicLibraryItem> items;
    if (!readItems(folder, cachePath, [&items](MusicLibraryItem &&item) { items.append(std::move(item)); }, error))
        return nullptr;
    return std::unique_ptr<MusicFolderLibrary>(new MusicFolderLibrary(std::move(items)));
}

QString MusicFolderLibrary::defaultCachePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/co.ferrow.Trovine/music-library.cache");
}

QImage MusicFolderLibrary::artworkForFile(const QString &localFilePath)
{
    const QImage embedded = EmbeddedArtwork::read(localFilePath);
    if (!embedded.isNull())
        return embedded;
    const QDir folder = QFileInfo(localFilePath).absoluteDir();
    const QStringList pictures = folder.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const char *base : {"cover", "folder", "front"}) {
        for (const QString &name : pictures) {
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot <= 0 || QStringView(name).left(dot).compare(QLatin1String(base), Qt::CaseInsensitive) != 0)
                continue;
            const QStringView extension = QStringView(name).sliced(dot + 1);
            if (extension.compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0
                && extension.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) != 0
                && extension.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
                continue;
            QFile file(folder.filePath(name));
            if (file.size() > EmbeddedArtwork::kMaxPictureBytes || !file.open(QIODevice::ReadOnly))
                continue;
            const QImage image = EmbeddedArtwork::decode(file.read(EmbeddedArtwork::kMaxPictureBytes));
            if (!image.isNull())
                return image;
        }
    }
    return QImage();
}

QImage MusicFolderLibrary::artworkImage(const MusicLibraryItem &item) const
{
    const QString path = item.localFilePath();
    return path.isNull() ? QImage() : artworkForFile(path);
}
