#include "platform/MusicFolderCache.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

// How the library file reaches the disk: written beside the file under a name of its own and
// renamed onto it once whole, so a crash or a full disk never leaves half a file in its place.

namespace {

// What a save's temporary file carries after the saved file's name: a user who keeps a copy
// beside the library file names it ".backup" or ".before", never this.
constexpr QByteArrayView kSaveMarker = ".trovine-save-";
constexpr qsizetype kUniqueLetters = 6; // mkstemp's "XXXXXX"
// Links followed before a chain is taken for a loop, the system's own limit (SYMLOOP_MAX).
constexpr int kMostLinks = 40;

} // namespace

QByteArray MusicFolderCache::saveTarget(const QString &path)
{
    namespace fs = std::filesystem;
    fs::path target(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    for (int links = 0; links <= kMostLinks; ++links) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(target, failed)) || failed)
            return QByteArray::fromStdString(target.native());
        const fs::path next = fs::read_symlink(target, failed);
        if (failed)
            return QByteArray::fromStdString(target.native());
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

bool MusicFolderCache::isSaveTemporaryName(QByteArrayView name, QByteArrayView fileName)
{
    const qsizetype prefix = 1 + fileName.size() + kSaveMarker.size();
    if (name.size() != prefix + kUniqueLetters || !name.startsWith('.') || !name.sliced(1).startsWith(fileName)
        || !name.sliced(1 + fileName.size()).startsWith(kSaveMarker))
        return false;
    for (const char c : name.sliced(prefix)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

int MusicFolderCache::writeAll(int fd, QByteArrayView bytes)
{
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A regular file never takes nothing of a write without an error; were it to, that
        // is a full disk, not a reason to try forever.
        if (written == 0)
            return ENOSPC;
        at += written;
        left -= written;
    }
    return 0;
}

bool MusicFolderCache::saveFile(const QString &path, QByteArrayView bytes, QString *error)
{
    return save(
        path,
        [bytes](int fd, QString *why) {
            const int failure = writeAll(fd, bytes);
            if (failure != 0)
                *why = QString::fromLocal8Bit(std::strerror(failure));
            return failure == 0;
        },
        error);
}

bool MusicFolderCache::save(const QString &path, const std::function<bool(int fd, QString *why)> &writeContents,
                            QString *error)
{
    // Each step is the system's own call, and a failure is told by its errno: QDir::mkpath
    // says nothing when it fails (the open after it then says "No such file or directory" of
    // a folder it was refused), and QSaveFile loses the reason of a write cut short (a disk
    // full part-way through read "Unknown error"; one stopped by the size limit on a
    // process's files was even committed, the file cut in half).
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString()), made);
    if (made)
        return fail(made.value());

    // Written beside the file a link leads to, and renamed onto it: a rename onto the link
    // would put a plain file in the link's place.
    const QByteArray target = saveTarget(path);
    const std::filesystem::path targetPath(target.toStdString());
    const QByteArray folder = QByteArray::fromStdString(targetPath.parent_path().native());
    QByteArray temporary = folder + "/." + QByteArray::fromStdString(targetPath.filename().native()) + kSaveMarker.toByteArray()
        + QByteArray(kUniqueLetters, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    const auto abandon = [&](int code, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };
    QString why;
    if (!writeContents(fd, &why)) {
        ::close(fd);
        ::unlink(temporary.constData());
        if (error)
            *error = why;
        return false;
    }
    // On the disk before it takes the old file's name: a crash after the rename must not
    // leave a file of the right name and no contents.
    if (::fsync(fd) != 0)
        return abandon(errno, true);
    // A file system that writes late (NFS) may tell of a failed write only here.
    if (::close(fd) != 0)
        return abandon(errno, false);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(errno, false);
    // The rename reaches the disk with the folder's entries. The file is saved whatever this
    // says: some file systems refuse to flush a folder.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}
