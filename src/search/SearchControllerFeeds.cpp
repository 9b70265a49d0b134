// The store feeds and the album art of the playing track.
#include "search/SearchController.h"

#include "model/ModelQueues.h"
#include "platform/MainThread.h"
#include "platform/MainWindowNavigationProvider.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"
#include "playback/PlayerController.h"
#include "search/NewReleasesFeed.h"
#include "search/SearchLogging.h"
#include "search/StoreFeed.h"
#include "search/TopAlbumsFeed.h"
#include "services/reporting/DataReporter.h"

#include <QElapsedTimer>

namespace {

// Each feed's play keys run on the queue named after the other one.
StoreFeed topAlbumsFeed()
{
    // The limit counts the albums made, not the entries read. A body that TopAlbumsFeed does not
    // take for the feed comes back as nothing, with no console line from here.
    return StoreFeed{.path = QLatin1String(TopAlbumsFeed::kPath),
                     .albumID = QStringLiteral("TopAlbum"),
                     .maxAlbums = SearchController::kMaxTopAlbums,
                     .playKeyQueue = &ModelQueues::kNewReleasesPlayKeyQueue(),
                     .imageQueue = &ModelQueues::kTopAlbumsImageDownloadQueue(),
                     .read = [](const QByteArray &body) { return TopAlbumsFeed::entries(body); }};
}

StoreFeed newReleasesFeed()
{
    return StoreFeed{.path = QLatin1String(NewReleasesFeed::kPath),
                     .albumID = QStringLiteral("NewRelease"),
                     .maxAlbums = SearchController::kMaxNewReleaseAlbums,
                     .playKeyQueue = &ModelQueues::kTopAlbumsPlayKeyQueue(),
                     .imageQueue = &ModelQueues::kNewReleasesImageDownloadQueue(),
                     .read = [](const QByteArray &body) {
                         // The reader gives its reason through `error`, which only goes to the
                         // console. The entries are returned as they are, and StoreFeed::fetch()
                         // decides by them alone whether a feed came.
                         QString error;
                         StoreFeedEntries entries = NewReleasesFeed::entries(body, &error);
                         if (!error.isEmpty())
                             qCWarning(lcSearch).noquote() << "The new releases feed could not be read:" << error;
                         return entries;
                     }};
}

// One fetch of `feed` on the calling queue, guarded by `fetching`; a feed that came is handed
// to `publish` on the main thread with the seconds since the fetch began, a failure is told
// there by `failedNotification`.
void fetchFeed(const StoreFeed &feed, std::atomic<bool> &fetching, const char *failedNotification,
               std::function<void(const QList<AlbumPtr> &albums, double seconds)> publish)
{
    // exchange sets the flag and gives its former value in one step, so of two callers at once
    // just one goes on. The other returns without a notification; the running fetch tells the
    // outcome.
    if (fetching.exchange(true))
        return;
    QElapsedTimer clock;
    clock.start();
    const std::optional<QList<StoreFeed::FeedAlbum>> albums = feed.fetch();
    if (albums) {
        // Captured by value, since this function may have returned before the task runs. The
        // copied `clock` still counts from its start, so the seconds include the wait for the main
        // thread and the time startLookUps() takes.
        MainThread::post([feed, albums = *albums, clock, publish = std::move(publish)] {
            feed.startLookUps(albums);
            publish(StoreFeed::albumsOf(albums), double(clock.nsecsElapsed()) / 1e9);
        });
    } else {
        // Offline, or the store answers with an error: whoever waits for the list stops.
        MainThread::post([failedNotification] {
            NotificationCenter::defaultCenter().post(QLatin1String(failedNotification));
        });
    }
    // Cleared once the result is queued, not once it is published: another fetch may begin before
    // the main thread has taken this one.
    fetching.store(false);
}

} // namespace

void SearchController::setTopAlbums(const QList<AlbumPtr> &albums)
{
    // The list is in place before the task is posted, so observers of the notification find the
    // new albums. A failed fetch does not come through here: the fetch time stays old, and the
    // next checkForTopAlbums() asks again.
    m_topAlbums = albums;
    MainThread::post([this] {
        m_topAlbumsFetchTime = schedulerSeconds();
        NotificationCenter::defaultCenter().post(QLatin1String(kUpdatedTopAlbumsNotification));
    });
}

void SearchController::setNewReleaseAlbums(const QList<AlbumPtr> &albums)
{
    m_newReleaseAlbums = albums;
    MainThread::post([this] {
        m_newReleasesFetchTime = schedulerSeconds();
        NotificationCenter::defaultCenter().post(QLatin1String(kUpdatedNewReleasesNotification));
    });
}

void SearchController::refreshTopAlbums(bool force)
{
    // Unforced, the call does nothing while the top albums are the current page. The fetch blocks
    // its thread, which is why it goes to a queue.
    if (!force && MainWindowNavigationProvider::current() == MainWindowNavigationItemType::TopAlbums)
        return;
    SerialQueue::named(QLatin1String(kTopAlbumDispatchQueue)).async([this] { fetchTopAlbums(); });
}

void SearchController::refreshNewReleaseAlbums(bool force)
{
    if (!force && MainWindowNavigationProvider::current() == MainWindowNavigationItemType::NewReleases)
        return;
    SerialQueue::named(QLatin1String(kNewReleasesAlbumDispatchQueue)).async([this] { fetchNewReleaseAlbums(); });
}

void SearchController::checkForTopAlbums()
{
    // The test is strict: were the interval 600 and the last list published at 1000, a check at
    // 1600 would do nothing and one at 1601 would fetch. Unlike refreshTopAlbums(), it does not
    // look at the current page.
    if (schedulerSeconds() > m_topAlbumsFetchTime + kTopAlbumsUpdateInterval)
        SerialQueue::named(QLatin1String(kTopAlbumDispatchQueue)).async([this] { fetchTopAlbums(); });
}

void SearchController::checkForNewReleases()
{
    if (schedulerSeconds() > m_newReleasesFetchTime + kNewReleasesUpdateInterval)
        SerialQueue::named(QLatin1String(kNewReleasesAlbumDispatchQueue)).async([this] { fetchNewReleaseAlbums(); });
}

void SearchController::fetchTopAlbums()
{
    // The closure runs on the main thread after the look-ups have started, and only for a feed
    // that came, so failed fetches are not reported as times.
    fetchFeed(topAlbumsFeed(), m_fetchingTopAlbums, kTopAlbumsFetchFailedNotification, [this](const QList<AlbumPtr> &albums, double seconds) {
        setTopAlbums(albums);
        DataReporter::sharedReporter().reportTopAlbumsTimes(seconds);
    });
}

void SearchController::fetchNewReleaseAlbums()
{
    fetchFeed(newReleasesFeed(), m_fetchingNewReleases, kNewReleasesFetchFailedNotification, [this](const QList<AlbumPtr> &albums, double seconds) {
        setNewReleaseAlbums(albums);
        DataReporter::sharedReporter().reportNewReleasesTimes(seconds);
    });
}

namespace {

// Gives back the handler that was set, or else one that passes the picture on to the player. The
// player is looked up when the picture arrives, not here.
PlayingTrackArt::Handler artHandler(const PlayingTrackArt::Handler &handler)
{
    if (handler)
        return handler;
    return [](const QImage &image, const QString &trackName, const QString &artistName, const QString &albumName) {
        PlayerController::sharedController().replaceAlbumArt(image, trackName, artistName, albumName);
    };
}

} // namespace

void SearchController::findSpotifyAlbumArt(const QString &uri)
{
    PlayingTrackArt::findSpotifyAlbumArt(uri, kCountryCode, artHandler(m_albumArtHandler));
}

void SearchController::findiTunesAlbumArt(const TrackPtr &track)
{
    // Without a track there is nothing to search by, and the handler is not called.
    if (!track)
        return;
    PlayingTrackArt::findiTunesAlbumArt(track->name(), track->artistName(), track->albumName(),
                                        artHandler(m_albumArtHandler));
}
