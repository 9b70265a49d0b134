// The discovery lists: albums by artists related to the artist played last and to the
// artists of the recent favourites.
#include "search/SearchController.h"

#include "model/CoreDataController.h"
#include "model/ModelQueues.h"
#include "platform/MainThread.h"
#include "platform/MainWindowNavigationProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "services/reporting/DataReporter.h"

namespace {

// The Discover view refreshes its lists by itself (forced) while it shows.
bool discoverShows()
{
    return MainWindowNavigationProvider::current() == MainWindowNavigationItemType::Discover;
}

void postNow(const char *notification)
{
    NotificationCenter::defaultCenter().post(QLatin1String(notification));
}

void postLater(const char *notification)
{
    MainThread::post([notification] { postNow(notification); });
}

} // namespace

void SearchController::setCurrentRelatedAlbums(const QList<AlbumPtr> &albums)
{
    m_currentRelatedAlbums = albums;
    postLater(kUpdatedCurrentRelatedNotification);
}

void SearchController::setFavoriteRelatedAlbums(const QList<AlbumPtr> &albums)
{
    m_favoriteRelatedAlbums = albums;
    postLater(kUpdatedFavoriteRelatedNotification);
}

QString SearchController::currentRelatedAlbumsArtistName() const
{
    const QString name = UserDefaults::standard().stringForKey(QLatin1String(kLastPlayedArtistNameKey));
    return name.isNull() ? QLatin1String(kNoRememberedArtistName) : name;
}

void SearchController::refreshRelatedArtists(bool force)
{
    if (!force && discoverShows())
        return;
    // The playback controller asks this itself; it is not made here (nothing plays without it).
    const PlayerController *playback = PlayerController::sharedControllerIfMade();
    if (const TrackPtr track = playback ? playback->currentTrack() : nullptr) {
        const QString artist = track->artistName();
        if (artist == currentRelatedAlbumsArtistName() && !m_currentRelatedAlbums.isEmpty()) {
            postNow(kUpdatedCurrentRelatedNotification);
            return;
        }
        if (!artist.isEmpty())
            UserDefaults::standard().setString(QLatin1String(kLastPlayedArtistNameKey), artist);
    }
    if (currentRelatedAlbumsArtistName() == QLatin1String(kNoRememberedArtistName)) {
        postNow(kUpdatedCurrentRelatedNotification);
        return;
    }
    SerialQueue::named(QLatin1String(kCurrentRelatedAlbumDispatchQueue)).async([this] { fetchCurrentRelatedAlbums(); });
}

void SearchController::refreshFavoriteArtists(bool force)
{
    if (!force && discoverShows())
        return;
    SerialQueue::named(QLatin1String(kFavoriteRelatedAlbumDispatchQueue)).async([this] { fetchFavoriteRelatedAlbums(); });
}

void SearchController::fetchCurrentRelatedAlbums()
{
    QElapsedTimer clock;
    clock.start();
    const QString artist = currentRelatedAlbumsArtistName();
    if (artist == QLatin1String(kNoRememberedArtistName)) {
        MainThread::post([this] { setCurrentRelatedAlbums({}); });
        return;
    }
    QList<AlbumPtr> found;
    if (const std::optional<QString> id = fetchArtistIDForName(artist))
        found = fetchRelatedAlbums(*id, kMaxCurrentRelatedAlbumsPerArtist, kMaxCurrentRelatedAlbums);
    publishDiscoveryAlbums(found, &SearchController::setCurrentRelatedAlbums, &DataReporter::reportCurrentRelatedTimes,
                           clock);
}

void SearchController::fetchFavoriteRelatedAlbums()
{
    QElapsedTimer clock;
    clock.start();
    // The favourites store answers on the main thread; this queue waits for it.
    const QStringList names = CoreDataController::sharedController().fetchRecentArtistNames(kMaxFavoriteRelatedArtists);
    publishDiscoveryAlbums(fetchAlbumsForArtists(names), &SearchController::setFavoriteRelatedAlbums,
                           &DataReporter::reportFavoriteRelatedTimes, clock);
}

void SearchController::publishDiscoveryAlbums(const QList<AlbumPtr> &found,
                                              void (SearchController::*assign)(const QList<AlbumPtr> &),
                                              void (DataReporter::*report)(double), const QElapsedTimer &clock)
{
    QList<AlbumPtr> shuffled = found;
    shuffle(shuffled);
    for (const AlbumPtr &album : found)
        album->handOverToMainThread();
    // The look-ups write the albums on the main thread, so they start only once the albums
    // are handed over there: the play keys in the order the albums were found, then the art
    // in list order, one download after the other on the discovery image queue.
    MainThread::post([this, found, shuffled, assign, report, clock] {
        for (const AlbumPtr &album : found)
            album->getPlayKeys();
        for (const AlbumPtr &album : shuffled) {
            album->setImageFetchQueue(ModelQueues::kDiscoverImageDownloadQueue());
            album->fetchImage();
        }
        (this->*assign)(shuffled);
        (DataReporter::sharedReporter().*report)(double(clock.nsecsElapsed()) / 1e9);
    });
}

void SearchController::setRandomSource(RandomDraw::Source source)
{
    const std::lock_guard lock(m_randomMutex);
    m_randomSource = std::move(source);
}

quint32 SearchController::randomBelow(quint32 bound) const
{
    const std::lock_guard lock(m_randomMutex);
    return RandomDraw::uniformBelow(bound, m_randomSource ? m_randomSource : RandomDraw::Source(RandomDraw::systemWord));
}
