#include "platform/MusicFolderLibraryFile.h"

#include "platform/Logging.h"
#include "platform/MusicFolderCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString underXdgFolder(QStandardPaths::StandardLocation location, const char *homeFallback, const char *name)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String(homeFallback);
    return base + QStringLiteral("/co.ferrow.Trovine/") + QLatin1String(name);
}

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file at `from` copied to `to` (written atomically), then removed; empty, else why not.
QString copyAndRemove(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return source.errorString();
    source.close();
    QString reason;
    if (!MusicFolderCache::saveFile(to, bytes, &reason))
        return reason;
    if (::unlink(QFile::encodeName(from).constData()) != 0)
        return QStringLiteral("copied, but the file left behind could not be removed: %1").arg(systemReason(errno));
    return QString();
}

} // namespace

QString MusicFolderLibraryFile::defaultPath()
{
    return underXdgFolder(QStandardPaths::GenericDataLocation, "/.local/share", "music-folder.library");
}

QString MusicFolderLibraryFile::formerPath()
{
    return underXdgFolder(QStandardPaths::GenericCacheLocation, "/.cache", "music-library.cache");
}

QString MusicFolderLibraryFile::prepare(const QString &path, const QString &former)
{
    removeInterruptedSaves(path);
    takeOver(former, path);
    return path;
}

void MusicFolderLibraryFile::removeInterruptedSaves(const QString &path)
{
    // A save writes beside the file a link leads to (MusicFolderCache::saveTarget), so what
    // it leaves is there.
    namespace fs = std::filesystem;
    const fs::path target(MusicFolderCache::saveTarget(path).toStdString());
    const QByteArray name = QByteArray::fromStdString(target.filename().native());
    std::error_code failed;
    fs::directory_iterator entries(target.parent_path(), failed);
    if (failed) // no folder yet: the first start
        return;
    QStringList removed;
    for (; !failed && entries != fs::directory_iterator(); entries.increment(failed)) {
        const std::string &leftover = entries->path().native();
        const QByteArray leftoverName = QByteArray::fromStdString(entries->path().filename().native());
        // Regular files only, links not followed: a folder or a link so named is not a save's.
        std::error_code unknown;
        if (!MusicFolderCache::isSaveTemporaryName(leftoverName, name)
            || entries->symlink_status(unknown).type() != fs::file_type::regular)
            continue;
        if (::unlink(leftover.c_str()) == 0) {
            removed << QFile::decodeName(leftoverName);
            continue;
        }
        const QString reason = systemReason(errno);
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: %1, left by a save of the library file that was cut short, could not be removed: %2")
                   .arg(QFile::decodeName(QByteArray::fromStdString(leftover)), reason);
    }
    removed.sort();
    if (!removed.isEmpty())
        qCInfo(lcPlatform).noquote() << QStringLiteral("Music folder: removed what saves of the library file %1 that were cut short left: %2")
                                            .arg(path, removed.join(QStringLiteral(", ")));
}

void MusicFolderLibraryFile::takeOver(const QString &former, const QString &path)
{
    const QByteArray formerName = QFile::encodeName(former);
    struct stat formerInfo {};
    if (::stat(formerName.constData(), &formerInfo) != 0 || !S_ISREG(formerInfo.st_mode))
        return;

    // The file at the new place is the one kept, however old: the former one may be newer
    // only because a build before this one ran since, reading the folder without the ids of
    // the songs moved meanwhile, which this one holds.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        if (::unlink(formerName.constData()) == 0) {
            qCInfo(lcPlatform).noquote()
                << QStringLiteral("Music folder: the library file %1 an earlier build left is removed; %2 is the one kept").arg(former, path);
            return;
        }
        const QString reason = systemReason(errno);
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: the library file %1 an earlier build left could not be removed (%2 is the one kept): %3")
                   .arg(former, path, reason);
        return;
    }

    QString reason;
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString()), made);
    // A link at the new place that leads nowhere yet (a dotfiles folder) stays: the file goes
    // where it leads, as a save puts it.
    if (made)
        reason = systemReason(made.value());
    else if (::rename(formerName.constData(), MusicFolderCache::saveTarget(path).constData()) != 0)
        reason = errno == EXDEV ? copyAndRemove(former, path) : systemReason(errno);
    if (reason.isEmpty())
        qCInfo(lcPlatform).noquote() << QStringLiteral("Music folder: the library file %1 is taken over as %2").arg(former, path);
    else
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: the library file %1 could not be taken over as %2: %3").arg(former, path, reason);
}
