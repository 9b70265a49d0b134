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

// The name of a temporary file that mkstemp, QTemporaryFile or QSaveFile made for `name`:
// the name, a dot and six letters or digits.
bool isTemporaryName(QStringView candidate, QStringView name)
{
    if (candidate.size() != name.size() + 7 || !candidate.startsWith(name) || candidate[name.size()] != QLatin1Char('.'))
        return false;
    for (const QChar c : candidate.sliced(name.size() + 1)) {
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber())
            return false;
    }
    return true;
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
    const QFileInfo file(path);
    const QString name = file.fileName();
    // Regular files only, links not followed: a folder or a link so named is not a save's.
    const QStringList candidates = file.absoluteDir().entryList({name + QStringLiteral(".??????")},
                                                                QDir::Files | QDir::NoSymLinks);
    QStringList removed;
    for (const QString &candidate : candidates) {
        if (!isTemporaryName(candidate, name))
            continue;
        const QString leftover = file.absoluteDir().filePath(candidate);
        if (::unlink(QFile::encodeName(leftover).constData()) == 0) {
            removed << candidate;
            continue;
        }
        const QString reason = systemReason(errno);
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: %1, left by a save of the library file that was cut short, could not be removed: %2")
                   .arg(leftover, reason);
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
    if (made)
        reason = systemReason(made.value());
    else if (::rename(formerName.constData(), QFile::encodeName(path).constData()) != 0)
        reason = errno == EXDEV ? copyAndRemove(former, path) : systemReason(errno);
    if (reason.isEmpty())
        qCInfo(lcPlatform).noquote() << QStringLiteral("Music folder: the library file %1 is taken over as %2").arg(former, path);
    else
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Music folder: the library file %1 could not be taken over as %2: %3").arg(former, path, reason);
}
