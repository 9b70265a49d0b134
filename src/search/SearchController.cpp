#include "search/SearchController.h"

#include "model/SettingsKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "search/LoadedLibrarySongs.h"
#include "search/LocalSearchRun.h"
#include "search/ResultSorting.h"
#include "search/TopPicks.h"
#include "services/reporting/DataReporter.h"

#include <QLocale>
#include <QTextBoundaryFinder>

namespace {

constexpr char kSearchQueueName[] = "co.ferrow.Trovine.SearchQueue";
constexpr char kRemoteSearchQueueName[] = "co.ferrow.Trovine.RemoteSearchQueue";
constexpr int kRemoteSearchThreads = 2;
constexpr char kLibraryLoadQueueName[] = "co.ferrow.Trovine.LibraryLoadQueue";

bool enabled(const char *key)
{
    return UserDefaults::standard().holdsTrue(QLatin1String(key));
}

} // namespace

double SearchController::schedulerSeconds()
{
    return double(Scheduler::current().nowMs()) / 1000.0;
}

SearchController &SearchController::sharedController()
{
    // A function-local static: made once, concurrent first callers wait for it.
    // Its song list is the one the local player's look-ups read too (one copy per process).
    static SearchController *const instance = [] {
        auto *controller = new SearchController;
        LoadedLibrary::install(std::make_shared<LoadedLibrarySongs>(controller->m_iTunesSongs));
        return controller;
    }();
    return *instance;
}

SearchController::SearchController()
    : kUserLocale(QLocale::system().name())
    , kCountryCode(countryCode(kUserLocale))
    , m_searchQueue(QLatin1String(kSearchQueueName), 1)
    // The platform's default: as many runs at once as the machine has cores.
    // A small pool: linked clients must not be able to occupy every core with library walks.
    , m_remoteSearchQueue(QLatin1String(kRemoteSearchQueueName), kRemoteSearchThreads)
    , m_lastSearchTime(schedulerSeconds())
    , m_remoteSearchStartTime(m_lastSearchTime)
    , m_topAlbumsFetchTime(m_lastSearchTime)
    , m_newReleasesFetchTime(m_lastSearchTime)
{
}

QString SearchController::countryCode(const QString &localeIdentifier)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, localeIdentifier);
    int skipped = 0;
    while (skipped < 3 && graphemes.toNextBoundary() != -1)
        ++skipped;
    const QString country = skipped < 3 ? QString() : localeIdentifier.mid(graphemes.position());
    return country.isEmpty() ? QStringLiteral("US") : country;
}

ItemSourceType SearchController::availableServices() const
{
    ItemSourceType services = ItemSourceType::None;
    if (enabled(SettingsKeys::kEnableITunesKey))
        services.insert(ItemSourceType::iTunes);
    if (enabled(SettingsKeys::kEnableSpotifyKey))
        services.insert(ItemSourceType::Spotify);
    if (enabled(SettingsKeys::kEnableRdioKey))
        services.insert(ItemSourceType::Rdio);
    if (enabled(SettingsKeys::kEnablePandoraKey))
        services.insert(ItemSourceType::Pandora);
    return services;
}

ItemSourceType SearchController::preferredService() const
{
    return preferredService(availableServices());
}

ItemSourceType SearchController::preferredService(ItemSourceType available)
{
    if (available.contains(ItemSourceType::Spotify))
        return ItemSourceType::Spotify;
    if (available.contains(ItemSourceType::Rdio))
        return ItemSourceType::Rdio;
    return ItemSourceType::iTunes;
}

bool SearchController::isRemote() const
{
    return PlayerController::sharedRemotePlayer() != nullptr;
}

void SearchController::clearSearchResults(bool searchStarts)
{
    m_searchTracks.clear();
    m_searchAlbums.clear();
    m_searchPandora.clear();
    m_topSearchTracks.clear();
    m_topSearchAlbums.clear();
    m_topSearchPandora.clear();
    m_currentSearchTerm.clear();
    m_trackSortType.reset();
    m_trackSortDirection.reset();
    m_pandoraSortType.reset();
    m_pandoraSortDirection.reset();
    NotificationCenter::defaultCenter().post(
        QLatin1String(searchStarts ? kSearchActionNotification : kClearResultsNotification));
}

void SearchController::cancelQueuedSearches()
{
    if (m_searchQueue.operationCount() >= m_searchQueue.maxConcurrentOperationCount())
        m_searchQueue.cancelAllOperations();
}

void SearchController::cancelSearch()
{
    cancelQueuedSearches();
    // A cancel also ends the wait for a linked server's answer: no time-out follows it (the
    // results were cleared, so its notification would announce nothing).
    stopRemoteSearchTimer();
    // A run past its end test can no longer be stopped; a new generation keeps it from
    // publishing into the emptied lists.
    ++m_searchGeneration;
    clearSearchResults(false);
}

void SearchController::searchForTerm(const QString &term)
{
    m_lastSearchTime = schedulerSeconds();
    ++m_searchGeneration;
    // While this Mac controls another, the linked Mac searches its library for it.
    if (isRemote()) {
        sendRemoteSearch(term);
        return;
    }

    cancelQueuedSearches();
    clearSearchResults(true);
    m_currentSearchTerm = term;

    auto run = std::make_shared<LocalSearchRun>();
    run->term = term;
    // The four settings read once for the whole run.
    const ItemSourceType services = availableServices();
    run->iTunesEnabled = services.contains(ItemSourceType::iTunes);
    run->spotifyEnabled = services.contains(ItemSourceType::Spotify);
    run->pandoraEnabled = services.contains(ItemSourceType::Pandora);
    run->countryCode = kCountryCode;
    run->preferredService = preferredService(services);
    run->topPickLimit = kNumberTopSearchItems;
    run->generation = m_searchGeneration;
    run->songList = [this] { return iTunesSongList(); };
    m_searchQueue.addOperation([run](const Operation &self) { run->run(self); },
                               [this, run] { finishLocalSearch(run); });
}

void SearchController::finishLocalSearch(const std::shared_ptr<LocalSearchRun> &run)
{
    // A cancelled run leaves nothing; a finished one whose search was replaced or cancelled
    // meanwhile must not show its results under the newer term.
    if (!run->finished || run->generation != m_searchGeneration)
        return;
    run->lookUps.start(run->songs);
    QList<TrackPtr> topTracks = TopPicks::tracks(run->tracks, run->preferredService, run->topPickLimit);
    QList<AlbumPtr> topAlbums = TopPicks::albums(run->albums, run->preferredService, run->topPickLimit);
    QList<PandoraItemPtr> topPandora = TopPicks::pandora(run->pandora, run->topPickLimit);
    m_searchTracks = run->tracks;
    m_searchAlbums = run->albums;
    m_searchPandora = run->pandora;
    m_topSearchTracks = std::move(topTracks);
    m_topSearchAlbums = std::move(topAlbums);
    m_topSearchPandora = std::move(topPandora);
    NotificationCenter::defaultCenter().post(QLatin1String(kFinishedNotification));
    DataReporter::sharedReporter().reportSearchTimes(run->term, run->times.iTunes, run->times.spotify,
                                                     run->times.rdio, run->times.total);
}

void SearchController::sortSearchTracks(SortType key)
{
    m_trackSortDirection = ResultSorting::nextDirection(m_trackSortType, m_trackSortDirection, key);
    ResultSorting::sortTracks(m_searchTracks, key, *m_trackSortDirection);
    m_trackSortType = key;
}

void SearchController::sortPandoraItems(SortType key)
{
    if (key == SortType::Name) {
        m_pandoraSortDirection = ResultSorting::nextDirection(m_pandoraSortType, m_pandoraSortDirection, key);
        ResultSorting::sortPandoraItems(m_searchPandora, *m_pandoraSortDirection);
    }
    m_pandoraSortType = key;
}

void SearchController::loadLibraryInBackground()
{
    SerialQueue::named(QLatin1String(kLibraryLoadQueueName)).async([this] { iTunesSongList(); });
}
