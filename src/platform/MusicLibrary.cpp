#include "platform/MusicLibrary.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/ITunesXmlLibrary.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/MusicFolderLibraryFile.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The library file of the user's music folder, readied first: what a save cut short left
// removed, the one a build before this one left in the cache folder taken over.
QString musicFolderLibraryFile()
{
    return MusicFolderLibraryFile::prepare();
}

} // namespace

bool MusicLibrary::readMediaItems(const QString &apiVersion, const ItemConsumer &consumer, QString *error,
                                  std::stop_token stop)
{
    if (apiVersion != QLatin1String(kAPIVersion)) {
        if (error)
            *error = QStringLiteral("unsupported library interface version %1").arg(apiVersion);
        return false;
    }
    if (source() == Source::MusicFolder)
        return MusicFolderLibrary::readItems(musicFolderPath(), musicFolderLibraryFile(), consumer, error, nullptr,
                                             std::move(stop));
    return ITunesXmlLibrary::readItems(libraryPath(), consumer, error);
}

namespace {

QString xdgMusicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        return music;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Music");
}

} // namespace

MusicLibrary::Source MusicLibrary::source()
{
    if (!UserDefaults::standard().stringForKey(QLatin1String(kLibraryPathKey)).isEmpty())
        return Source::LibraryFile;
    const QStringList candidates = defaultLibraryPaths();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return Source::LibraryFile;
    }
    return Source::MusicFolder;
}

QString MusicLibrary::musicFolderPath()
{
    const QString configured = UserDefaults::standard().stringForKey(QLatin1String(kMusicFolderKey));
    return configured.isEmpty() ? xdgMusicFolder() : configured;
}

QImage MusicLibrary::artworkForFile(Source source, const QByteArray &localFilePath)
{
    return source == Source::MusicFolder ? MusicFolderLibrary::artworkForFile(localFilePath)
                                         : EmbeddedArtwork::read(localFilePath);
}

QStringList MusicLibrary::defaultLibraryPaths()
{
    const QString music = xdgMusicFolder();
    // The library file kept its older name on libraries that were upgraded from early
    // versions; new libraries export the shorter one.
    return {music + QStringLiteral("/iTunes/iTunes Music Library.xml"),
            music + QStringLiteral("/iTunes/iTunes Library.xml")};
}

QString MusicLibrary::libraryPath()
{
    const QString configured = UserDefaults::standard().stringForKey(QLatin1String(kLibraryPathKey));
    if (!configured.isEmpty())
        return configured;
    const QStringList candidates = defaultLibraryPaths();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return candidates.first();
}
