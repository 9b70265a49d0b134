#include "platform/MusicFolderLibrary.h"

#include "platform/AudioFileTags.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/Fnv1a.h"
#include "platform/Logging.h"
#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using Entry = MusicFolderCache::Entry;

// What a moved file is recognised by: its tags and its length.
QString signature(const MusicLibraryItem &song)
{
    const QChar separator(0x1F);
    return song.title % separator % song.artistName % separator % song.albumTitle % separator % song.albumArtist
        % separator % QString::number(song.trackNumber) % separator % QString::number(song.discNumber)
        % separator % QString::number(song.totalTime) % separator % QString::number(song.isCompilation);
}

void logPass(const QString &folder, const QString &libraryFile, const MusicFolderLibrary::Report &report)
{
    QString line = QStringLiteral("Music folder %1: %2 songs (%3 from the library file, %4 files read, %5 moved, %6 gone); "
                                  "skipped %7 unreadable, %8 not audio or damaged, %9 other files, %10 empty files, "
                                  "%11 link loops or repeats")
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
                       .arg(report.repeats);
    if (report.keptAll) {
        line += QStringLiteral("; the folder lists no audio file but the library file holds %1 songs (a disk not "
                               "mounted?): they are kept for the next start, not offered now, and the file is left as it was")
                    .arg(report.kept);
    } else if (report.kept > 0) {
        line += QStringLiteral("; %1 songs below folders that could not be read are kept in the library file, not offered now")
                    .arg(report.kept);
    }
    if (report.cacheRebuilt)
        line += QStringLiteral("; the library file was unreadable and is written anew");
    if (!report.saveError.isEmpty())
        line += QStringLiteral("; the library could not be saved to %1: %2").arg(libraryFile, report.saveError);
    qCInfo(lcPlatform).noquote() << line;
}

QString underXdgFolder(QStandardPaths::StandardLocation location, const char *homeFallback, const char *name)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String(homeFallback);
    return base + QStringLiteral("/co.ferrow.Trovine/") + QLatin1String(name);
}

// The file at `from` copied to `to`, written atomically, then removed; empty, else why not.
QString copyAndRemove(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return source.errorString();
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        return target.errorString();
    if (!source.remove())
        return QStringLiteral("copied, but the file left behind could not be removed: %1").arg(source.errorString());
    return QString();
}

} // namespace

quint64 MusicFolderLibrary::persistentIDForPath(const QByteArray &canonicalPath, int attempt)
{
    // FNV-1a over the path's bytes (and the attempt), then a 64-bit finaliser so that paths
    // differing in their last bytes still differ in every digit.
    quint64 hash = Fnv1a::ofBytes(std::string_view(canonicalPath.constData(), size_t(canonicalPath.size())));
    if (attempt > 0) {
        hash = Fnv1a::step(hash, 0);
        for (int shift = 0; shift < 32; shift += 8)
            hash = Fnv1a::step(hash, quint8(quint32(attempt) >> shift));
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
    // Built straight into the string, sized first: a load makes one for every song, and
    // QByteArray::toPercentEncoding with QByteArray::fromPercentEncoding in the song list's
    // file index made the load of 94,000 songs 42 ms (10%) slower.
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

bool MusicFolderLibrary::readItems(const QString &folder, const QString &libraryFile, const ItemSink &sink, QString *error,
                                   Report *reportOut)
{
    Report report;
    const QByteArray root = MusicFolderWalk::canonicalPath(QFile::encodeName(folder));
    struct stat rootInfo {};
    if (root.isEmpty() || ::stat(root.constData(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) {
        if (error)
            *error = QStringLiteral("no music folder at %1").arg(folder);
        if (reportOut)
            *reportOut = report;
        return false;
    }

    // The folder is listed on the walk's threads while the cache is read here.
    MusicFolderWalk walk(root);
    MusicFolderCache::Contents cached;
    const MusicFolderCache::Status cacheStatus = MusicFolderCache::read(libraryFile, root, cached);
    report.cacheRebuilt = cacheStatus == MusicFolderCache::Status::Damaged || cacheStatus == MusicFolderCache::Status::Foreign;
    const MusicFolderWalk::Listing listing = walk.listing();
    const std::vector<MusicFolderWalk::File> &listed = listing.files();
    report.unreadable = listing.counts().unreadable;
    report.otherFiles = listing.counts().otherFiles;
    report.emptyFiles = listing.counts().emptyFiles;
    report.repeats = listing.counts().repeats;

    // A folder that lists no audio file while its library file holds songs is most likely a
    // disk that is not mounted, its empty mount point left behind: what the file knows (the
    // ids of moved songs above all) is kept as it was for when the disk is back.
    if (listed.size() == 0) {
        for (size_t i = 0; i < cached.size(); ++i)
            report.kept += cached.isSong(i) ? 1 : 0;
        if (report.kept > 0) {
            report.keptAll = true;
            logPass(folder, libraryFile, report);
            if (reportOut)
                *reportOut = report;
            return true;
        }
    }

    // Listing and cache are both sorted by path: one merge finds what is kept, changed, new
    // and gone. A file kept as the cache has it stays where the cache holds it, decoded only
    // when it is handed out. What the cache holds below a folder that could not be read is
    // not gone: it is kept as it was, not handed out (its files are not there now), its ids
    // given to no other file.
    struct Kept {
        qint32 cached = -1;  // index in `cached`, or
        qint32 fresh = -1;   // index in `fresh`
        bool offered = true; // false for what is kept below a folder that could not be read
    };
    std::vector<Kept> kept;
    kept.reserve(listed.size());
    std::vector<Entry> fresh;         // files read in this pass
    std::vector<size_t> needIDs;      // songs new in this pass, by index in `fresh`
    std::vector<size_t> gone;         // songs of the cache whose file is gone, by index in `cached`
    QSet<quint64> usedIDs; // the ids given out
    usedIDs.reserve(qsizetype(listed.size()));
    // An entry of the cache that no listed file has.
    const auto unlisted = [&](size_t index) {
        if (listing.isBelowUnreadableFolder(cached.path(index))) {
            kept.push_back({qint32(index), -1, false});
            if (cached.isSong(index)) {
                usedIDs.insert(cached.persistentID(index));
                ++report.kept;
            }
        } else if (cached.isSong(index)) {
            gone.push_back(index);
        }
    };
    size_t c = 0;
    for (const MusicFolderWalk::File &file : listed) {
        const MusicFolderWalk::SplitPath path = listing.path(file);
        int order = 0; // of the cache's next path against this one
        while (c < cached.size() && (order = MusicFolderWalk::compare({cached.path(c), {}}, path)) < 0)
            unlisted(c++);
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
    for (; c < cached.size(); ++c)
        unlisted(c);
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
        report.cacheWritten = MusicFolderCache::write(libraryFile, root, entries, &report.saveError);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].isSong && kept[i].offered)
                hand(std::move(entries[i].song), entries[i].path);
        }
    } else {
        // Nothing was read: every file is the cache's.
        for (const Kept &file : kept) {
            const auto index = size_t(file.cached);
            if (file.offered && cached.isSong(index))
                hand(cached.song(index), cached.path(index));
        }
    }
    logPass(folder, libraryFile, report);
    if (reportOut)
        *reportOut = report;
    return true;
}

QString MusicFolderLibrary::defaultLibraryFilePath()
{
    return underXdgFolder(QStandardPaths::GenericDataLocation, "/.local/share", "music-folder.library");
}

QString MusicFolderLibrary::formerLibraryFilePath()
{
    return underXdgFolder(QStandardPaths::GenericCacheLocation, "/.cache", "music-library.cache");
}

void MusicFolderLibrary::takeOverFormerLibraryFile(const QString &formerPath, const QString &path)
{
    struct stat formerInfo {};
    if (::stat(QFile::encodeName(formerPath).constData(), &formerInfo) != 0 || !S_ISREG(formerInfo.st_mode))
        return;
    // A file at the new place at least as new as the former one is what the last pass left
    // (a build before this one, run since, writes only the former).
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0
        && std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) >= std::pair(formerInfo.st_mtim.tv_sec, formerInfo.st_mtim.tv_nsec))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString reason;
    if (::rename(QFile::encodeName(formerPath).constData(), QFile::encodeName(path).constData()) != 0) {
        if (errno == EXDEV)
            reason = copyAndRemove(formerPath, path);
        else
            reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (reason.isEmpty())
        qCInfo(lcPlatform).noquote() << QStringLiteral("Music folder: the library file %1 is taken over as %2").arg(formerPath, path);
    else
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: the library file %1 could not be taken over as %2: %3").arg(formerPath, path, reason);
}

QImage MusicFolderLibrary::artworkForFile(const QByteArray &localFilePath)
{
    const QImage embedded = EmbeddedArtwork::read(localFilePath);
    if (!embedded.isNull())
        return embedded;
    // The folder is listed, and its pictures opened, by their bytes (std::filesystem keeps a
    // name as the file system gives it): Qt's file names are text, which cannot spell a folder
    // whose name is not UTF-8.
    namespace fs = std::filesystem;
    const auto equalIgnoringAsciiCase = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) == (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
        });
    };
    const auto extensionOf = [](std::string_view name) {
        const size_t dot = name.rfind('.');
        return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
    };
    std::error_code error;
    std::vector<std::string> pictures; // names of regular files with a picture's extension
    const fs::path folder = fs::path(std::string(localFilePath.constData(), size_t(localFilePath.size()))).parent_path();
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().native();
        const std::string_view extension = extensionOf(name);
        std::error_code typeError;
        if ((equalIgnoringAsciiCase(extension, "jpg") || equalIgnoringAsciiCase(extension, "jpeg")
             || equalIgnoringAsciiCase(extension, "png"))
            && entry->is_regular_file(typeError))
            pictures.push_back(std::move(name));
    }
    // In byte order, which for the names that can match, all ASCII, is QDir's order by name.
    std::sort(pictures.begin(), pictures.end());
    for (const std::string_view base : {"cover", "folder", "front"}) {
        for (const std::string &name : pictures) {
            if (!equalIgnoringAsciiCase(std::string_view(name).substr(0, name.size() - extensionOf(name).size() - 1), base))
                continue;
            const fs::path picture = folder / name;
            std::error_code sizeError;
            const std::uintmax_t size = fs::file_size(picture, sizeError);
            if (sizeError || size > std::uintmax_t(EmbeddedArtwork::kMaxPictureBytes))
                continue;
            std::ifstream file(picture, std::ios::binary);
            QByteArray data(qsizetype(size), Qt::Uninitialized);
            if (!file.read(data.data(), std::streamsize(size)))
                continue;
            const QImage image = EmbeddedArtwork::decode(data);
            if (!image.isNull())
                return image;
        }
    }
    return QImage();
}
