#include "players/iTunesApp.h"

#include "platform/MusicLibrary.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/PlayersLogging.h"

#include <QDBusObjectPath>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace {

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Library locations and player addresses both name files by URL, but may differ in
// spelling (file://localhost/..., percent-encoding); local files compare by path.
bool sameLocation(const QString &a, const QString &b)
{
    const QUrl first(a);
    const QUrl second(b);
    if (first.isLocalFile() && second.isLocalFile())
        return QFileInfo(first.toLocalFile()).absoluteFilePath() == QFileInfo(second.toLocalFile()).absoluteFilePath();
    return first == second;
}

struct LibraryCache {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QList<MusicLibraryItem> songs;
};

} // namespace

iTunesApp::iTunesApp()
    : ScriptedApplication(MusicPlayerBundleID::iTunes)
{
}

std::optional<double> iTunesApp::playerPositionSeconds() const
{
    const std::optional<qint64> microseconds = positionMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return double(*microseconds) / 1e6;
}

std::optional<double> iTunesApp::trackDurationSeconds() const
{
    const std::optional<qint64> microseconds = trackLengthMicroseconds();
    if (!microseconds)
        return std::nullopt;
    return double(*microseconds) / 1e6;
}

void iTunesApp::setPlayerPositionSeconds(qint64 seconds) const
{
    setPositionMicroseconds(seconds * 1000000);
}

int iTunesApp::rating() const
{
    const std::optional<QVariantMap> track = currentTrack();
    if (!track)
        return 0;
    const std::optional<double> rating = Mpris::real(*track, Mpris::kUserRatingKey);
    if (!rating || !std::isfinite(*rating))
        return 0;
    return int(std::lround(std::clamp(*rating, 0.0, 1.0) * 100.0));
}

void iTunesApp::setRating(int rating) const
{
    qCDebug(lcPlayers) << "the player offers no way to set a rating; rating" << std::clamp(rating, 0, 100)
                       << "not sent";
}

std::optional<QString> iTunesApp::persistentID(const QVariantMap &metadata) const
{
    if (const std::optional<QString> address = Mpris::text(metadata, Mpris::kUrlKey)) {
        const QList<MusicLibraryItem> songs = librarySongs();
        for (const MusicLibraryItem &song : songs) {
            if (song.hasPersistentID && !song.location.isEmpty() && sameLocation(song.location, *address))
                return song.persistentIDString();
        }
    }
    return Mpris::trackId(metadata);
}

QList<MusicLibraryItem> iTunesApp::librarySongs()
{
    static LibraryCache cache;
    const QString path = MusicLibrary::libraryPath();
    const QFileInfo info(path);
    if (!info.exists()) {
        cache = LibraryCache();
        return {};
    }
    if (cache.path == path && cache.modified == info.lastModified() && cache.size == info.size())
        return cache.songs;
    cache = LibraryCache();
    QString error;
    const std::unique_ptr<MusicLibrary> library = MusicLibrary::open(QLatin1String(MusicLibrary::kAPIVersion), &error);
    if (!library) {
        qCInfo(lcPlayers) << "local library not readable:" << error;
        return {};
    }
    cache.path = path;
    cache.modified = info.lastModified();
    cache.size = info.size();
    const QList<MusicLibraryItem> items = library->allMediaItems();
    for (const MusicLibraryItem &item : items) {
        if (item.mediaKind == MusicLibraryItem::MediaKind::Song)
            cache.songs.append(item);
    }
    return cache.songs;
}

void iTunesApp::createPlaylistForAlbum(const QString &albumName, const QString &artistName) const
{
    if (!isRunning())
        return;
    QList<MusicLibraryItem> matches;
    const QList<MusicLibraryItem> songs = librarySongs();
    for (const MusicLibraryItem &song : songs) {
        if (sameText(song.albumTitle, albumName) && sameText(song.artistName, artistName))
            matches.append(song);
    }
    playOnce(matches);
}

bool iTunesApp::createPlaylistForTrack(const QString &trackName, const QString &albumName,
                                       const QString &artistName) const
{
    if (!isRunning())
        return false;
    QList<MusicLibraryItem> matches;
    const QList<MusicLibraryItem> songs = librarySongs();
    for (const MusicLibraryItem &song : songs) {
        if (sameText(song.title, trackName) && sameText(song.albumTitle, albumName)
            && sameText(song.artistName, artistName))
            matches.append(song);
    }
    if (matches.isEmpty())
        return false;
    playOnce(matches);
    return true;
}

void iTunesApp::playOnce(const QList<MusicLibraryItem> &songs) const
{
    MprisPlayer &player = mpris();
    const QVariant editable = player.readProperty(Mpris::kTrackListInterface, Mpris::kCanEditTracksProperty);
    if (editable.metaType().id() == QMetaType::Bool && editable.toBool()) {
        const QStringList entries =
            Mpris::objectPaths(player.readProperty(Mpris::kTrackListInterface, Mpris::kTracksProperty));
        // From the last entry to the first: the list shrinks while we go, and going forward
        // by position would skip the entry that moves into each freed place.
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            player.send(Mpris::kTrackListInterface, Mpris::kRemoveTrackMethod,
                        {QVariant::fromValue(QDBusObjectPath(entries.at(i)))});
        // Each song goes to the front, so inserting the last one first leaves library order;
        // the first song, inserted last, becomes the current track.
        for (qsizetype i = songs.size() - 1; i >= 0; --i)
            player.send(Mpris::kTrackListInterface, Mpris::kAddTrackMethod,
                        {songs.at(i).location, QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath)), i == 0});
    } else if (!songs.isEmpty()) {
        player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {songs.constFirst().location});
    }
    if (songs.isEmpty())
        return;
    player.writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
}
