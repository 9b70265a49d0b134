/*
 * Turns a music folder and its library file into a run of songs for a sink, and separately finds
 * the cover picture of one file. A read resolves the folder to its canonical path, starts the
 * walk, loads the library file meanwhile, and gives both results to a MusicFolderPass whose steps
 * run in a fixed order. One Report gathers the walk's counts and what the pass does, and is then
 * logged. Ids come from hashing canonical paths, and the cover look-up shares no state with a
 * read.
 */
#include "platform/MusicFolderLibrary.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/Fnv1a.h"
#include "platform/Logging.h"
#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderPass.h"
#include "platform/MusicFolderWalk.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// The canonical path of the music folder at `folder`; empty, with the reason in `why`, when
// there is none to read.
QByteArray musicFolderRoot(const QString &folder, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    const QByteArray root = MusicFolderWalk::canonicalPath(path);
    // Taken at once, because the stat and lstat calls below can overwrite errno; it is used only
    // when the root came back empty.
    const int error = errno;
    struct stat info {};
    if (!root.isEmpty() && ::stat(root.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return root;
    // lstat looks at the link itself, so success here after ENOENT for the resolved path means
    // that the link exists and its target does not.
    struct stat linkInfo {};
    if (!root.isEmpty())
        *why = QStringLiteral("it is not a folder");
    else if (error == ENOENT && ::lstat(path.constData(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode))
        *why = QStringLiteral("it is a link to %1, which is not there (a disk not mounted?)")
                   .arg(QFile::symLinkTarget(folder));
    else if (error == ENOENT)
        *why = QStringLiteral("it does not exist");
    else
        *why = QString::fromLocal8Bit(std::strerror(error));
    return QByteArray();
}

void logPass(const QString &folder, const QByteArray &root, const QString &libraryFile, const MusicFolderLibrary::Report &report)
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
    if (report.kept > 0) {
        line += QStringLiteral("; %1 songs out of sight (a disk not mounted, a folder that cannot be read?) are kept in "
                               "the library file for when they are back, not offered now")
                    .arg(report.kept);
    }
    // Both counts are zero only when the listing was interrupted: a stop during the reading counts
    // at least one file as not reached.
    if (report.stopped && report.read + report.notReached == 0) {
        line += QStringLiteral("; stopped before any file was read: the library file is left as it was");
    } else if (report.stopped) {
        line += QStringLiteral("; stopped before its end, %1 files not read: what was read is kept, the rest is read at "
                               "the next start")
                    .arg(report.notReached);
    }
    if (report.cacheRebuilt)
        line += QStringLiteral("; the library file was unreadable and is written anew");
    if (!report.folderMovedFrom.isEmpty()) {
        line += QStringLiteral("; the music folder changed from %1 to %2: the library file's songs at the same place in it "
                               "are kept")
                    .arg(QFile::decodeName(report.folderMovedFrom), QFile::decodeName(root));
    }
    if (!report.saveError.isEmpty())
        line += QStringLiteral("; the library could not be saved to %1: %2").arg(libraryFile, report.saveError);
    qCInfo(lcPlatform).noquote() << line;
}

} // namespace

quint64 MusicFolderLibrary::persistentIDForPath(const QByteArray &canonicalPath, int attempt)
{
    // FNV-1a over the path's bytes (and the attempt), then a 64-bit finaliser so that paths
    // differing in their last bytes still differ in every digit.
    quint64 hash = Fnv1a::ofBytes(std::string_view(canonicalPath.constData(), size_t(canonicalPath.size())));
    // Attempt 0 is the plain hash of the path. Later ones append a zero byte, which no path
    // contains, and the counter's four bytes, lowest first: attempt 258 adds 2, 1, 0, 0.
    if (attempt > 0) {
        hash = Fnv1a::step(hash, 0);
        for (int shift = 0; shift < 32; shift += 8)
            hash = Fnv1a::step(hash, quint8(quint32(attempt) >> shift));
    }
    // Each of these steps can be undone (a shift folded in by xor, a product with an odd number),
    // so two different hashes stay different and the mixing adds no collisions.
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebull;
    hash ^= hash >> 31;
    // Zero becomes 1, which another path could also hash to; MusicFolderPass::placeIDs settles
    // that like any other collision, by a further attempt.
    return hash ? hash : 1;
}

bool MusicFolderLibrary::readItems(const QString &folder, const QString &libraryFile, const ItemSink &sink, QString *error,
                                   Report *reportOut, std::stop_token stop)
{
    Report report;
    // Each return goes through here, so the caller's report is filled on failure too.
    const auto done = [&](bool read) {
        if (reportOut)
            *reportOut = report;
        return read;
    };
    QString why;
    const QByteArray root = musicFolderRoot(folder, &why);
    if (root.isEmpty()) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("Music folder %1: no songs: %2").arg(folder, why);
        if (error)
            *error = QStringLiteral("no music folder at %1: %2").arg(folder, why);
        return done(false);
    }

    // The folder is listed on the walk's threads while the library file is read here.
    MusicFolderWalk walk(root, stop);
    MusicFolderCache::Contents cached;
    const MusicFolderCache::Status cacheStatus = MusicFolderCache::read(libraryFile, root, cached);
    report.cacheRebuilt = cacheStatus == MusicFolderCache::Status::Damaged || cacheStatus == MusicFolderCache::Status::Foreign;
    if (cacheStatus == MusicFolderCache::Status::OtherFolder) {
        // Copied before moveTo, which sets the contents to the new root. The move must precede the
        // merge, which matches entries to listed files by whole path.
        report.folderMovedFrom = cached.folder().toByteArray();
        cached.moveTo(root);
    }
    const MusicFolderWalk::Listing listing = walk.listing();
    report.unreadable = listing.counts().unreadable;
    report.otherFiles = listing.counts().otherFiles;
    report.emptyFiles = listing.counts().emptyFiles;
    report.repeats = listing.counts().repeats;
    // An interrupted listing is incomplete, and merging it would make files not yet listed look
    // gone.
    if (!listing.interrupted()) {
        // The order matters. merge builds the slots the other steps work on; sortOutUnlisted tells
        // what is out of sight from what is missing; placeIDs needs the new songs readFiles found,
        // to match them with the missing ones. save comes before handOut, which moves the songs
        // out of the pass and releases the library file's contents.
        MusicFolderPass pass(listing, cached, cacheStatus, report);
        pass.merge();
        pass.sortOutUnlisted();
        pass.readFiles(stop);
        pass.placeIDs();
        pass.save(libraryFile, root);
        // The flag is set by readFiles, and only when it left a file unread: a stop that comes
        // when no file needs reading still hands out the songs.
        if (!report.stopped)
            pass.handOut(sink);
    } else {
        report.stopped = true; // nothing read yet: the library file stays as it was
    }
    // Logged after the hand-out, because the pass counts report.songs as it finishes each song for
    // the sink.
    logPass(folder, root, libraryFile, report);
    if (report.stopped && error)
        *error = QStringLiteral("the read of %1 was stopped").arg(folder);
    return done(!report.stopped);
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
    // "cover.jpg" gives "cover" and "jpg"; a name without a dot past its first byte, no extension.
    const auto split = [](QByteArrayView name) -> std::pair<QByteArrayView, QByteArrayView> {
        const qsizetype dot = name.lastIndexOf('.');
        // Only the last dot splits, so "front.old.png" has the base "front.old" and does not match
        // "front"; ".jpg" is all name and has no extension.
        return dot <= 0 ? std::pair(name, QByteArrayView()) : std::pair(name.first(dot), name.sliced(dot + 1));
    };
    std::error_code error;
    std::vector<std::string> pictures; // names of regular files with a picture's extension
    const fs::path folder = fs::path(localFilePath.toStdString()).parent_path();
    // The error_code forms do not throw for a folder that cannot be read: the loop ends, and the
    // pictures found until then are still tried.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().native();
        const QByteArrayView extension = split(QByteArrayView(name)).second;
        std::error_code typeError;
        // The extension is a view into the name, so the name is moved away only after the tests.
        // The file's type is asked last, for names that already match.
        if ((extension.compare("jpg", Qt::CaseInsensitive) == 0 || extension.compare("jpeg", Qt::CaseInsensitive) == 0
             || extension.compare("png", Qt::CaseInsensitive) == 0)
            && entry->is_regular_file(typeError))
            pictures.push_back(std::move(name));
    }
    // In byte order, which for the names that can match, all ASCII, is QDir's order by name.
    std::sort(pictures.begin(), pictures.end());
    // The base outranks the byte order: "Folder.jpg" sorts before "cover.png", yet "cover.png" is
    // tried first. Within one base capitals come first, "Cover.png" before "cover.jpg".
    for (const char *base : {"cover", "folder", "front"}) {
        for (const std::string &name : pictures) {
            if (split(QByteArrayView(name)).first.compare(base, Qt::CaseInsensitive) != 0)
                continue;
            const fs::path picture = folder / name;
            std::error_code sizeError;
            const std::uintmax_t size = fs::file_size(picture, sizeError);
            // Checked before the buffer is allocated, so an oversized file costs no memory.
            if (sizeError || size > std::uintmax_t(EmbeddedArtwork::kMaxPictureBytes))
                continue;
            std::ifstream file(picture, std::ios::binary);
            QByteArray data(qsizetype(size), Qt::Uninitialized);
            // A file that could not be opened, or that became shorter since its size was taken,
            // fails here and the next candidate is tried.
            if (!file.read(data.data(), std::streamsize(size)))
                continue;
            const QImage image = EmbeddedArtwork::decode(data);
            // A picture that does not decode does not end the search; later names and bases still
            // get their turn.
            if (!image.isNull())
                return image;
        }
    }
    return QImage();
}
