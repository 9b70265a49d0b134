#include "players/iTunesApp.h"

#include "platform/MusicLibrary.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/PlayersLogging.h"

#include <QDBusObjectPath>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>
#include <QHash>
#include <QUrl>
#include <cmath>

namespace {

bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file a location names, so that a library location and a player address can be
// compared: library files write "file://localhost/..." and percent-encode, players send
// "file:///..." in their own encoding. A local file is named by its canonical address; any
// other address by its fully encoded form.
QString locationKey(const QString &address)
{
    const QString local = MusicLibraryItem::localFileAddress(address);
    return local.isNull() ? QUrl(address).toString(QUrl::FullyEncoded) : local;
}

// The addresses to send for the songs, in their order. A song whose location names no local
// file, or a file that is not there (moved, deleted, on a disk not mounted), is left out: a
// player asked to open it fails (mpv logs "Cannot open file") and stays paused on what it
// played before, so the request would look taken while nothing plays.
QStringList playerAddresses(const QList<MusicLibraryItem> &songs)
{
    QStringList addresses;
    for (const MusicLibraryItem &song : songs) {
        const QString address = song.localFileAddress();
        if (address.isNull())
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "names no local file; not sent";
        else if (!QFileInfo(QUrl(address).toLocalFile()).isFile())
            qCInfo(lcPlayers) << "library song" << song.persistentIDString() << "has no file at its location; not sent";
        else
            addresses.append(address);
    }
    return addresses;
}

// The songs of the library file as last read, with the persistent ids by location key (the
// first song wins when several name one file). An unreadable file is kept as read, empty,
// until it changes.
struct LibraryCache {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QList<MusicLibraryItem> songs;
    QHash<QString, QString> persistentIDs;
};

const LibraryCache &currentLibrary()
{
    static LibraryCache cache;
    const QString path = MusicLibrary::libraryPath();
    const QFileInfo info(path);
    if (!info.exists()) {
        cache = LibraryCache();
        return cache;
    }
    if (cache.path == path && cache.modified == info.lastModified() && cache.size == info.size())
        return cache;
    cache = LibraryCache();
    cache.path = path;
    cache.modified = info.lastModified();
    cache.size = info.size();
    QString error;
    const std::unique_ptr<MusicLibrary> library = MusicLibrary::open(QLatin1String(MusicLibrary::kAPIVersion), &error);
    if (!library) {
        qCInfo(lcPlayers) << "local library not readable:" << error;
        return cache;
    }
    const QList<MusicLibraryItem> items = library->allMediaItems();
    for (const MusicLibraryItem &item : items) {
        if (item.mediaKind != MusicLibraryItem::MediaKind::Song)
            continue;
        cache.songs.append(item);
        if (!item.hasPersistentID || item.location.isEmpty())
            continue;
        const QString key = locationKey(item.location);
        if (!cache.persistentIDs.contains(key))
            cache.persistentIDs.insert(key, item.persistentIDString());
    }
    return cache;
}

} // namespace

iTunesApp::iTunesApp()
    : ScriptedApplication(MusicPlayerBundleID::iTunes)
{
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
        const QHash<QString, QString> &persistentIDs = currentLibrary().persistentIDs;
        const auto found = persistentIDs.constFind(locationKey(*address));
        if (found != persistentIDs.constEnd())
            return *found;
    }
    return Mpris::trackId(metadata);
}

QList<MusicLibraryItem> iTunesApp::librarySongs()
{
    return currentLibrary().songs;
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
    playOnce(playerAddresses(matches));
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
    const QStringList addresses = playerAddresses(matches);
    if (addresses.isEmpty())
        return false;
    playOnce(addresses);
    return true;
}

void iTunesApp::playOnce(const QStringList &addresses) const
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
        for (qsizetype i = addresses.size() - 1; i >= 0; --i)
            player.send(Mpris::kTrackListInterface, Mpris::kAddTrackMethod,
                        {addresses.at(i), QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath)), i == 0});
    } else if (!addresses.isEmpty()) {
        player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {addresses.constFirst()});
    }
    if (addresses.isEmpty())
        return;
    // A paused player stays paused on what it opened (mpv does), so play is asked for too.
    player.writeProperty(Mpris::kPlayerInterface, Mpris::kLoopStatusProperty, Mpris::kLoopStatusNone);
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
}
