#include "platform/MusicLibrary.h"

#include "platform/ITunesXmlLibrary.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QStandardPaths>

MusicLibrary::~MusicLibrary() = default;

std::unique_ptr<MusicLibrary> MusicLibrary::open(const QString &apiVersion, QString *error)
{
    if (apiVersion != QLatin1String(kAPIVersion)) {
        if (error)
            *error = QStringLiteral("unsupported library interface version %1").arg(apiVersion);
        return nullptr;
    }
    return ITunesXmlLibrary::open(libraryPath(), error);
}

bool MusicLibrary::readMediaItems(const QString &apiVersion, const ItemConsumer &consumer, QString *error)
{
    if (apiVersion != QLatin1String(kAPIVersion)) {
        if (error)
            *error = QStringLiteral("unsupported library interface version %1").arg(apiVersion);
        return false;
    }
    return ITunesXmlLibrary::readItems(libraryPath(), consumer, error);
}

QStringList MusicLibrary::defaultLibraryPaths()
{
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Music");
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
