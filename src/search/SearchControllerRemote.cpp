// The search controller's side of a search over the link: a linked client's search answered
// from this Mac's library (the server), and a linked server's answer taken (the client).

#include "search/SearchController.h"

#include "model/RemoteAction.h"
#include "platform/NotificationCenter.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/SocketController.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "search/RemoteSearchRun.h"
#include "search/TopPicks.h"
#include "services/reporting/DataReporter.h"

#include <QVariantList>

#include <atomic>
#include <vector>

namespace {

// Per connection at most one search waits for a worker: a newer request replaces it (the
// client keeps only its current term's answer). Main thread only.
struct WaitingSearch {
    LinkClient client;
    std::shared_ptr<Operation> operation;
    // Set by the worker and read on the main thread, hence atomic. The pointer also identifies the
    // entry: forgetWaiting() compares addresses, not the values behind them.
    std::shared_ptr<std::atomic<bool>> started;
};
std::vector<WaitingSearch> &waitingSearches()
{
    static std::vector<WaitingSearch> waiting;
    return waiting;
}

void forgetWaiting(const std::shared_ptr<std::atomic<bool>> &started)
{
    std::erase_if(waitingSearches(), [&](const WaitingSearch &entry) { return entry.started == started; });
}

// The map has its four entries even when both lists are empty. The completion in
// remoteSearchForTerm() relies on this to tell an answer from the empty map of a cancelled
// request. The term goes back so that the client can match the answer to its current search.
QVariantMap answerPayload(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums, const QString &term,
                          ItemSourceType services)
{
    QVariantList trackDictionaries;
    for (const TrackPtr &track : tracks)
        trackDictionaries.append(track->trackToDictionary());
    QVariantList albumDictionaries;
    for (const AlbumPtr &album : albums)
        albumDictionaries.append(album->albumToDictionary(true));
    return {{QLatin1String(RemoteKeys::kTracks), trackDictionaries},
            {QLatin1String(RemoteKeys::kAlbums), albumDictionaries},
            {QLatin1String(RemoteKeys::kSearchTerm), term},
            {QLatin1String(RemoteKeys::kAvailableSources), qint64(services.rawValue)}};
}

} // namespace

void SearchController::remoteSearchForTerm(const QString &term, const LinkClient &requester)
{
    // Read once and captured by value, so the search and the sources named in the answer agree
    // even if the services change meanwhile.
    const ItemSourceType services = availableServices();
    const bool searchLibrary = services.contains(ItemSourceType::iTunes);

    std::vector<WaitingSearch> &waiting = waitingSearches();
    for (auto entry = waiting.begin(); entry != waiting.end(); ++entry) {
        // Only a search that has not started is replaced; a running one is left to finish. The
        // break is needed because erase invalidates `entry`.
        if (entry->client == requester && !entry->started->load()) {
            entry->operation->cancel();
            waiting.erase(entry);
            break;
        }
    }

    auto started = std::make_shared<std::atomic<bool>>(false);
    auto payload = std::make_shared<QVariantMap>();
    // The song list is taken on the worker: its first load must not hold the main thread.
    const std::shared_ptr<Operation> operation = m_remoteSearchQueue.addOperation(
        [this, started, payload, term, services, searchLibrary](const Operation &self) {
            // Set before the cancellation test: from here on a newer request no longer replaces
            // this search. If the cancellation came just before, the test ends the work and the
            // payload stays empty.
            started->store(true);
            if (self.isCancelled())
                return;
            QList<TrackPtr> tracks;
            QList<AlbumPtr> albums;
            // Without the library or its song list both lists stay empty, but an answer still goes
            // out, so the client need not wait for its time-out.
            if (searchLibrary) {
                if (const std::shared_ptr<const LibrarySongList> songs = iTunesSongList())
                    LibrarySearchStage::search(*songs, term, {nullptr, false, nullptr}, tracks, albums);
            }
            *payload = answerPayload(tracks, albums, term, services);
        },
        [started, payload, requester] {
            // Finds nothing for a replaced request, whose entry was erased when it was cancelled.
            forgetWaiting(started);
            // A replaced request made no answer; a connection gone meanwhile gets nothing.
            if (!payload->isEmpty())
                SocketController::sharedController().broadcastRemoteSearch(*payload, requester);
        });
    // The worker may have started by now. The entry then already reads as started, and the next
    // request leaves it alone.
    waiting.push_back({requester, operation, started});
}

bool SearchController::awaitsRemoteSearchResults(const QString &term) const
{
    // Normalising makes two spellings of one text equal: "é" as the single U+00E9 and as "e"
    // followed by U+0301 both become U+00E9. Upper and lower case still differ.
    return isRemote() && term.normalized(QString::NormalizationForm_C) == m_currentSearchTerm.normalized(QString::NormalizationForm_C);
}

void SearchController::sendRemoteSearch(const QString &term)
{
    // finishRemoteSearchForTerm() subtracts this from the time at which the answer is taken to get
    // the run's libraryTime.
    m_remoteSearchStartTime = m_lastSearchTime;
    // A run still working (a local one, or an earlier answer's) must not publish under the new
    // term: it is cancelled, and the new generation keeps one past its end test from publishing.
    cancelQueuedSearches();
    clearSearchResults(true);
    m_currentSearchTerm = term;
    startRemoteSearchTimer();
    SocketController::sharedController().sendMessageToHost(RemoteActions::rawValue(RemoteAction::remoteSearch),
                                                           {{QLatin1String(RemoteKeys::kSearchTerm), term}});
}

void SearchController::startRemoteSearchTimer()
{
    // The former countdown must not end the new search early, so each start begins with a full
    // time-out.
    stopRemoteSearchTimer();
    m_remoteSearchTimer.start(int(kRemoteSearchTimeOut * 1000), false, nullptr, [this] { remoteSearchTimerEnded(); });
}

void SearchController::stopRemoteSearchTimer()
{
    m_remoteSearchTimer.stop();
}

// Clearing the term makes an answer that comes too late fail awaitsRemoteSearchResults(), unless
// its own term is empty too. The notification ends the wait of observers although no results came.
void SearchController::remoteSearchTimerEnded()
{
    stopRemoteSearchTimer();
    m_currentSearchTerm.clear();
    NotificationCenter::defaultCenter().post(QLatin1String(kFinishedNotification));
}

void SearchController::processRemoteSearchResults(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums,
                                                  const QString &term, ItemSourceType remoteSources)
{
    // An answer to an earlier term is dropped, and the timer keeps running for the current one.
    if (!awaitsRemoteSearchResults(term))
        return;
    // Stopped before the follow-up run is queued: firing during that run would clear the term and
    // announce the end too early.
    stopRemoteSearchTimer();
    finishRemoteSearchForTerm(term, tracks, albums, remoteSources);
}

void SearchController::finishRemoteSearchForTerm(const QString &term, const QList<TrackPtr> &iTunesSongs,
                                                 const QList<AlbumPtr> &iTunesAlbums, ItemSourceType remoteSources)
{
    cancelQueuedSearches();
    // Raised before the new run copies it below, so a run made earlier no longer matches in
    // publishRemoteSearch(). For example, a run made at 7 is dropped once this line makes the
    // count 8.
    ++m_searchGeneration;
    clearSearchResults(true);
    m_currentSearchTerm = term;

    auto run = std::make_shared<RemoteSearchRun>();
    run->term = term;
    run->serverTracks = iTunesSongs;
    run->serverAlbums = iTunesAlbums;
    const ItemSourceType services = availableServices();
    // Spotify depends on the sources the server named, whereas Pandora and the preferred service
    // depend on what is available on this side.
    run->spotifyEnabled = remoteSources.contains(ItemSourceType::Spotify);
    run->pandoraEnabled = services.contains(ItemSourceType::Pandora);
    run->countryCode = kCountryCode;
    run->preferredService = preferredService(services);
    run->topPickLimit = kNumberTopSearchItems;
    run->generation = m_searchGeneration;
    run->libraryTime = schedulerSeconds() - m_remoteSearchStartTime;
    // Both closures share ownership of the run: the worker fills it, and the publication then
    // reads it.
    m_searchQueue.addOperation([run](const Operation &self) { run->run(self); },
                               [this, run] { publishRemoteSearch(run); });
}

void SearchController::publishRemoteSearch(const std::shared_ptr<RemoteSearchRun> &run)
{
    // An unfinished or outdated run changes no list and posts no notification.
    if (!run->finished || run->generation != m_searchGeneration)
        return;
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    run->mergeInto(tracks, albums);
    // The server's items started their play-key look-ups when they were received.
    for (const AlbumPtr &album : std::as_const(run->serverAlbums))
        album->fetchiTunesAlbumArt();
    run->lookUps.start(nullptr);
    // Picked before the moves below, which take the content out of `tracks` and `albums`.
    QList<TrackPtr> topTracks = TopPicks::tracks(tracks, run->preferredService, run->topPickLimit);
    QList<AlbumPtr> topAlbums = TopPicks::albums(albums, run->preferredService, run->topPickLimit);
    QList<PandoraItemPtr> topPandora = TopPicks::pandora(run->pandora, run->topPickLimit);
    m_searchTracks = std::move(tracks);
    m_searchAlbums = std::move(albums);
    m_searchPandora = run->pandora;
    m_topSearchTracks = std::move(topTracks);
    m_topSearchAlbums = std::move(topAlbums);
    m_topSearchPandora = std::move(topPandora);
    // Posted after the member lists are set, so that observers reading them see one consistent
    // result.
    NotificationCenter::defaultCenter().post(QLatin1String(kFinishedNotification));
    DataReporter::sharedReporter().reportRemoteSearchTime(run->term, run->libraryTime, run->spotifyTime, std::nullopt,
                                                          run->totalTime);
}
