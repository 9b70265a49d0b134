#include "platform/MusicLibrary.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/ITunesXmlLibrary.h"
#include "platform/Logging.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/MusicFolderLibraryFile.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace {

bool versionIsOffered(const QString &apiVersion, QString *error)
{
    if (apiVersion == QLatin1String(MusicLibrary::kAPIVersion))
        return true;
    if (error)
        *error = QStringLiteral("unsupported library interface version %1").arg(apiVersion);
    return false;
}

} // namespace

bool MusicLibrary::readMediaItems(const QString &apiVersion, const ItemConsumer &consumer, QString *error,
                                  std::stop_token stop)
{
    return versionIsOffered(apiVersion, error) && readMediaItems(apiVersion, prepareRead(), consumer, error, std::move(stop));
}

bool MusicLibrary::readMediaItems(const QString &apiVersion, const Reading &reading, const ItemConsumer &consumer,
                                  QString *error, std::stop_token stop)
{
    if (!versionIsOffered(apiVersion, error))
        return false;
    if (reading.source == Source::MusicFolder)
        return MusicFolderLibrary::readItems(musicFolderPath(), reading.file, consumer, error, nullptr, std::move(stop));
    return ITunesXmlLibrary::readItems(reading.file, consumer, error);
}

MusicLibrary::Reading MusicLibrary::prepareRead()
{
    const Source from = source();
    // The music folder's library file is readied first: what a save cut short left removed,
    // the one a build before this one left in the cache folder taken over.
    return {from, from == Source::MusicFolder ? MusicFolderLibraryFile::prepare() : libraryPath()};
}

namespace {

QString xdgMusicFolder()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty())
        return music;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Music");
}

// Whether a song location names a file that is here. Only a file that is plainly not there
// counts as missing: one the user may not look at may still be there.
bool isHere(const MusicLibraryItem &item)
{
    const QByteArray path = item.localFilePathBytes();
    if (path.isNull())
        return false;
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Whether a location names a file (file:), on this computer or another; a radio station or a
// podcast episode not downloaded names its server instead.
bool isFileLocation(const QString &location)
{
    return location.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// Whether the library file at `path`, found at a default place, is one of another computer:
// none of its first file locations is a file here. Other locations (radio stations, podcasts
// at their servers) say nothing of where the library was kept: they are passed over, counted
// neither here nor missing. A file that names no file, or cannot be read, is no such file: it
// is read as it is, and its reader says what it found.
bool isOfAnotherComputer(const QString &path)
{
    int looked = 0;
    bool here = false;
    QString first;
    ITunesXmlLibrary::readFirstItems(path, [&](MusicLibraryItem &&item) {
        if (!isFileLocation(item.location))
            return true;
        if (looked++ == 0)
            first = item.location;
        here = isHere(item);
        return !here && looked < MusicLibrary::kLocationsLooked;
    });
    if (looked == 0 || here)
        return false;
    qCInfo(lcPlatform).noquote()
        << QStringLiteral("Music library: the library file %1 is passed over for the music folder %2: none of the %3 songs "
                          "it lists first is on this computer (the first is at %4)")
               .arg(path, MusicLibrary::musicFolderPath(), QString::number(looked), first);
    return true;
}

} // namespace

MusicLibrary::Source MusicLibrary::source()
{
    if (!UserDefaults::standard().stringForKey(QLatin1String(kLibraryPathKey)).isEmpty())
        return Source::LibraryFile;
    const QStringList candidates = defaultLibraryPaths();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return isOfAnotherComputer(candidate) ? Source::MusicFolder : Source::LibraryFile;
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
