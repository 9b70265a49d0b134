#pragma once

// Search: the search controller, its stages (local library, catalogues, Pandora), the
// store feeds and Discover, and the searches a linked computer runs here.

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/PandoraItem.h"
#include "model/RandomDraw.h"
#include "model/SearchTimeouts.h"
#include "model/SortDirection.h"
#include "model/SortType.h"
#include "model/Track.h"
#include "platform/LinkClient.h"
#include "platform/OperationQueue.h"
#include "platform/Scheduler.h"
#include "search/LibrarySongListCache.h"
#include "search/PlayingTrackArt.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DataReporter;
struct LocalSearchRun;
struct RemoteSearchRun;

// The single search controller: searches the enabled catalogues, keeps the results of the last
// search and the discovery lists, and announces every change of them on the notification
// centre. Created on first use, from whatever thread asks first (later callers wait and get
// the same instance), and kept for the whole run.
//
// Everything it publishes is written and read on the main thread, and every notification is
// posted there, with no object and no user info; observers re-read the controller. The
// searches themselves run on its operation queues.
class SearchController
{
public:
    static SearchController &sharedController();

    // --- notifications
    // A search started (or a linked server's answer was taken): the result lists were just
    // emptied.
    static constexpr char kSearchActionNotification[] = "SearchControllerSearchAction";
    // The results were emptied without a new search.
    static constexpr char kClearResultsNotification[] = "SearchControllerClearResults";
    // The six result lists were assigned (or a remote search timed out).
    static constexpr char kFinishedNotification[] = "SearchControllerFinished";
    static constexpr char kUpdatedCurrentRelatedNotification[] = "UpdatedDiscoveryCurrentRelatedArtists";
    static constexpr char kUpdatedFavoriteRelatedNotification[] = "UpdatedDiscoveryFavoriteRelatedArtists";
    static constexpr char kUpdatedNewReleasesNotification[] = "UpdatedNewReleaseAlbums";
    static constexpr char kUpdatedTopAlbumsNotification[] = "UpdatedTopAlbums";
    // A feed request failed (no answer, an error status, an unreadable document); the list
    // is left as it was. Posted on the main thread, no object, no user info.
    static constexpr char kNewReleasesFetchFailedNotification[] = "NewReleaseAlbumsFetchFailed";
    static constexpr char kTopAlbumsFetchFailedNotification[] = "TopAlbumsFetchFailed";

    // --- constants
    // Discovery: albums taken per related artist, length of the current-related list,
    // favourite artists consulted, length of the favourite-related list.
    static constexpr int kMaxCurrentRelatedAlbumsPerArtist = 3;
    static constexpr int kMaxCurrentRelatedAlbums = 20;
    static constexpr int kMaxFavoriteRelatedArtists = 5;
    static constexpr int kMaxFavoriteRelatedAlbums = 20;
    // Most top picks of each kind; how long a client waits for a linked server's answer and
    // the Pandora station search for its reply (seconds).
    static constexpr int kNumberTopSearchItems = 3;
    static constexpr double kRemoteSearchTimeOut = 20.0;
    static constexpr double kPandoraSearchTimeoutInterval = 10.0;

    // Fixed at creation, read from any thread: the identifier of the user's locale ("en_US")
    // and the country sent as "market" to the catalogue (see countryCode()).
    const QString kUserLocale;
    const QString kCountryCode;

    // The identifier without its first three user-perceived characters ("en_US" gives "US",
    // "en_US_POSIX" "US_POSIX"). An identifier with no country part ("C", "de", "haw": nothing
    // is left after the first three characters) still needs one for the catalogue: "US".
    static QString countryCode(const QString &localeIdentifier);

    // --- services, read afresh from the user defaults at every call. Main thread.
    // The catalogues the user enabled: "Enable iTunes", "Enable Spotify", "Enable Rdio" and
    // "Enable Pandora", each counting only when it holds the Boolean true.
    ItemSourceType availableServices() const;
    // Spotify when enabled, else Rdio when enabled, else iTunes (enabled or not); never None
    // and never Pandora.
    ItemSourceType preferredService() const;
    static ItemSourceType preferredService(ItemSourceType available);

    // True while this computer controls another as a client of the remote link (the playback
    // controller holds a remote player). Never makes the playback controller: false while it
    // has not been made. No side effects. Any thread.
    bool isRemote() const;

    // --- the published search state. Main thread.
    QString currentSearchTerm() const { return m_currentSearchTerm; }
    QList<TrackPtr> searchTracks() const { return m_searchTracks; }
    QList<AlbumPtr> searchAlbums() const { return m_searchAlbums; }
    QList<PandoraItemPtr> searchPandora() const { return m_searchPandora; }
    // Assigns the three result lists as they stand, posting nothing and leaving the top picks
    // and the sort state alone: the seam through which the result views' tests fill them.
    void setSearchResults(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums,
                          const QList<PandoraItemPtr> &pandora)
    {
        m_searchTracks = tracks;
        m_searchAlbums = albums;
        m_searchPandora = pandora;
    }
    // Separate copies of the first results (see TopPicks).
    QList<TrackPtr> topSearchTracks() const { return m_topSearchTracks; }
    QList<AlbumPtr> topSearchAlbums() const { return m_topSearchAlbums; }
    QList<PandoraItemPtr> topSearchPandora() const { return m_topSearchPandora; }
    // When searchForTerm was last called (or the controller made), in seconds on the
    // scheduler's clock (Scheduler::nowMs), so that repeat guards run on a test's clock.
    double lastSearchTime() const { return m_lastSearchTime; }

    // The order of the track and Pandora results; absent: as found. Reset by every clear.
    std::optional<SortType> trackSortType() const { return m_trackSortType; }
    std::optional<SortDirection> trackSortDirection() const { return m_trackSortDirection; }
    std::optional<SortType> pandoraSortType() const { return m_pandoraSortType; }
    std::optional<SortDirection> pandoraSortDirection() const { return m_pandoraSortDirection; }
    // Written by the sorting of the results.
    void setTrackSort(std::optional<SortType> type, std::optional<SortDirection> direction)
    {
        m_trackSortType = type;
        m_trackSortDirection = direction;
    }
    void setPandoraSort(std::optional<SortType> type, std::optional<SortDirection> direction)
    {
        m_pandoraSortType = type;
        m_pandoraSortDirection = direction;
    }

    // A click on a result column's header: the direction by ResultSorting::nextDirection,
    // then the list sorted by `key` in it (ResultSorting), then `key` stored. The Pandora
    // results have only a name: for another key only pandoraSortType changes. Albums and top
    // picks are never reordered; nothing is posted (the view re-reads the sort state).
    // Main thread.
    void sortSearchTracks(SortType key);
    void sortPandoraItems(SortType key);

    // Empties the six result lists (in the order above) and the current term and resets the
    // sort state, then posts kSearchActionNotification when `searchStarts`, else
    // kClearResultsNotification: exactly one of the two. Touches nothing else. Main thread.
    void clearSearchResults(bool searchStarts = false);
    // Cancels the search queue's runs when one runs or waits, so that none of them publishes,
    // then clearSearchResults(false), also when nothing ran. Main thread.
    void cancelSearch();
    // Starts a search for `term`, taken as it is (neither trimmed nor refused when empty).
    // lastSearchTime becomes now. While this Mac controls another, the search is the linked
    // Mac's: the runs still here are cancelled, the results cleared for the new search, the
    // term sent as "remoteSearch" {"searchTerm"} and the time-out started; nothing runs here
    // until the answer comes (processRemoteSearchResults). Otherwise the runs still queued or running are cancelled,
    // the results cleared for the new search (kSearchActionNotification), `term` becomes the
    // current term, and one run is queued with the services, preferred service and limits
    // of this moment; returns at once. The run searches the enabled catalogues; unless a
    // newer search or a cancel came meanwhile, the main thread then starts the look-ups of
    // its items, takes the top picks, assigns the six lists, posts kFinishedNotification and
    // reports the search's times (DataReporter::reportSearchTimes). Main thread.
    void searchForTerm(const QString &term);

    // --- search over the link
    // A linked client's search for `term` (from the link's dispatcher): one run on
    // remoteSearchQueue (a small pool) searches this Mac's library when "Enable iTunes" is on
    // (LibrarySearchStage without cancellation, disc numbers on the track list's tracks or
    // look-ups) and answers "processSearchResults" {"tracks", "albums" (with their tracks),
    // "searchTerm" as received, "AvailableSources": the services enabled now} on `requester`
    // alone, from the main thread. Per connection at most one request waits for a worker: a
    // newer one replaces it. This Mac's own results, sort state and notifications are not
    // touched. Main thread.
    void remoteSearchForTerm(const QString &term, const LinkClient &requester);
    // Whether a linked server's answer for `term` is still awaited: this Mac controls another
    // and `term` is the current search term (canonically equivalent spellings are equal, letter
    // case counts). Main thread.
    bool awaitsRemoteSearchResults(const QString &term) const;
    // A linked server's answer: its items (look-ups already started), term and source set.
    // Dropped unless awaited. Otherwise the time-out stops, the results are cleared again for
    // the term (kSearchActionNotification), and one run on the search queue (cancelling the
    // runs still there) searches Spotify when the server's sources hold it and Pandora when
    // this Mac enables it; the main thread then merges the catalogue's items into the
    // server's, takes the top picks, assigns the six lists, posts kFinishedNotification and
    // reports the times (DataReporter::reportRemoteSearchTime, the library time being the
    // seconds from sending the request to taking the answer). Main thread.
    void processRemoteSearchResults(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums, const QString &term,
                                    ItemSourceType remoteSources);
    // The wait for a linked server's answer, kRemoteSearchTimeOut seconds on the scheduler.
    // Its end empties the current term and posts kFinishedNotification; the lists stay empty.
    // Main thread.
    void startRemoteSearchTimer();
    void stopRemoteSearchTimer();
    void remoteSearchTimerEnded();
    bool remoteSearchTimerPending() const { return m_remoteSearchTimer.isActive(); }
    // When this Mac last sent a search to its server (the controller's creation before), in
    // seconds on the scheduler's clock.
    double remoteSearchStartTime() const { return m_remoteSearchStartTime; }

    // The queue of the local search runs, one at a time, and that of the searches made for a
    // linked client, several at once.
    OperationQueue &searchQueue() { return m_searchQueue; }
    OperationQueue &remoteSearchQueue() { return m_remoteSearchQueue; }

    // --- the local library
    // The playable songs of the local library, read on first use (on the caller's thread;
    // concurrent first callers wait for that one load) and then kept unchanged for the run.
    // Empty when the library cannot be read. Any thread. A copy of every song: readers that
    // search use iTunesSongList().
    QList<MusicLibraryItem> iTunesSongs() const { return iTunesSongList()->songs(); }
    // The same list with its indexes.
    std::shared_ptr<const LibrarySongList> iTunesSongList() const { return m_iTunesSongs.songList(); }
    // Starts reading the song list on a work queue, so that the first search need not wait
    // for it (the shell calls it at start-up). Returns at once. Any thread.
    void loadLibraryInBackground();
    // Replaces how the song list is read (the library reader by default); the next reader
    // loads the list anew with it.
    void setLibraryLoader(LibrarySongListCache::Loader loader) { m_iTunesSongs.setLoader(std::move(loader)); }

    // --- discovery: albums by artists related to the artist played last (the current-related
    // list) and to the artists of the recent favourites (the favourite-related list), built
    // from the Spotify look-ups below on a serial queue per list and published on the main
    // thread.
    static constexpr char kCurrentRelatedAlbumDispatchQueue[] = "co.ferrow.Trovine.CurrentRelatedFetchQueue";
    static constexpr char kFavoriteRelatedAlbumDispatchQueue[] =
        "co.ferrow.Trovine.FavoriteRelatedAlbumsFetchQueue";
    // The user default that remembers the artist played last, across runs; and the text that
    // stands for "no artist remembered yet".
    static constexpr char kLastPlayedArtistNameKey[] = "Last Played Artist Name";
    static constexpr char kNoRememberedArtistName[] = "2plJMmUg02";

    // The published lists. Assigning one stores it, then posts its notification
    // (kUpdatedCurrentRelatedNotification, kUpdatedFavoriteRelatedNotification) on a later
    // turn of the main loop, also for an empty or unchanged list. Main thread.
    QList<AlbumPtr> currentRelatedAlbums() const { return m_currentRelatedAlbums; }
    void setCurrentRelatedAlbums(const QList<AlbumPtr> &albums);
    QList<AlbumPtr> favoriteRelatedAlbums() const { return m_favoriteRelatedAlbums; }
    void setFavoriteRelatedAlbums(const QList<AlbumPtr> &albums);
    // The artist the current-related list is for: kLastPlayedArtistNameKey, or
    // kNoRememberedArtistName while none was ever remembered. Any thread.
    QString currentRelatedAlbumsArtistName() const;

    // Not forced, both do nothing while the main window shows the Discover view (it asks by
    // itself, forced). Return at once. Main thread.
    // The playing track's artist (when it has a name) becomes the remembered one; when it
    // already was and its list is not empty, the notification is posted at once and nothing
    // is fetched. With no artist ever remembered the notification is posted at once;
    // otherwise fetchCurrentRelatedAlbums is queued.
    void refreshRelatedArtists(bool force = false);
    // Queues fetchFavoriteRelatedAlbums, every time.
    void refreshFavoriteArtists(bool force = false);

    // The fetches, each on its list's queue, blocking it for the look-ups. The albums found
    // are shuffled and handed to the main thread, which starts their play-key look-ups (in the
    // order found), then their art downloads on the discovery image queue (in list order),
    // assigns the list and reports the fetch time (DataReporter). With no artist remembered
    // the current-related list becomes empty and nothing is reported.
    void fetchCurrentRelatedAlbums();
    // For the artists of the first kMaxFavoriteRelatedArtists favourites (the favourites
    // store answers on the main thread while this waits).
    void fetchFavoriteRelatedAlbums();

    // --- Spotify look-ups of the discovery. Each GET carries no credential, ignores every
    // cache and waits at most kSearchTimeoutInterval, blocking the caller (never the main
    // thread in the program). No reply, a status that is not 2xx and a body that is not a JSON
    // object all give the empty result. Any thread.
    struct RelatedArtist {
        QString id;
        QString name;
        bool operator==(const RelatedArtist &) const = default;
    };
    // The id of the first artist found for `name` ("/v1/search?q=…&type=artist&market=…",
    // the name as encodeQueryValue gives it) that has a name, an id, a URI and an image,
    // whatever its name is.
    std::optional<QString> fetchArtistIDForName(const QString &name) const;
    // The artists related to an artist that have an id and a name, shuffled.
    QList<RelatedArtist> fetchRelatedArtists(const QString &artistID) const;
    // The artist's albums in reply order, as Spotify albums credited to `artistName`, without
    // art download; items without a name, an id or a URI left out.
    QList<AlbumPtr> fetchArtistsAlbums(const QString &artistID, const QString &artistName) const;
    // Albums of the related artists, in their shuffled order: up to `maxAlbumsPerArtist` new
    // ones from each (an album equal to one taken is skipped and does not count), until
    // `maxAlbums`; no album list is requested after that.
    QList<AlbumPtr> fetchRelatedAlbums(const QString &artistID, int maxAlbumsPerArtist, int maxAlbums) const;
    // For each name in turn, its related albums, one per related artist, up to an equal share
    // of kMaxFavoriteRelatedAlbums (rounded up); albums equal to one taken are dropped, and
    // the list ends at kMaxFavoriteRelatedAlbums. No request for an empty list.
    QList<AlbumPtr> fetchAlbumsForArtists(const QStringList &names) const;

    // The list shuffle of the discovery: each position in turn is swapped with one drawn
    // uniformly over the whole list. (Not Fisher-Yates: the orders are not all equally
    // likely; the lists are kept as they have always been mixed.)
    template <typename T>
    void shuffle(QList<T> &list) const
    {
        const auto count = quint32(list.size());
        for (quint32 i = 0; i < count; ++i) {
            const quint32 j = randomBelow(count);
            if (j != i)
                list.swapItemsAt(i, j);
        }
    }
    // Replaces the source of the shuffle's draws (the system's cryptographic source by
    // default; empty restores it). Any thread; draws are made one at a time.
    void setRandomSource(RandomDraw::Source source);

    // --- store feeds: the iTunes store's top albums and new releases, each fetched on a
    // serial queue of its own (StoreFeed says how) and published on the main thread.
    static constexpr double kTopAlbumsUpdateInterval = 86400.0;
    static constexpr double kNewReleasesUpdateInterval = 86400.0;
    static constexpr char kTopAlbumDispatchQueue[] = "co.ferrow.Trovine.TopAlbumsFetchQueue";
    static constexpr char kNewReleasesAlbumDispatchQueue[] = "co.ferrow.Trovine.NewReleaseAlbumsFetchQueue";
    static constexpr int kMaxTopAlbums = 20;
    // The new-releases request asks for 100 items: no reply gives more albums.
    static constexpr int kMaxNewReleaseAlbums = 100;

    // The published lists, in feed order. Main thread. Assigning one stores it, then, on a
    // later turn of the main loop, stamps its fetch time (on the scheduler's clock) and posts
    // its notification (kUpdatedTopAlbumsNotification, kUpdatedNewReleasesNotification), also
    // for an empty or unchanged list.
    QList<AlbumPtr> topAlbums() const { return m_topAlbums; }
    void setTopAlbums(const QList<AlbumPtr> &albums);
    QList<AlbumPtr> newReleaseAlbums() const { return m_newReleaseAlbums; }
    void setNewReleaseAlbums(const QList<AlbumPtr> &albums);
    // When a list was last assigned, in seconds on the scheduler's clock (the controller's
    // creation before the first).
    double topAlbumsFetchTime() const { return m_topAlbumsFetchTime; }
    double newReleasesFetchTime() const { return m_newReleasesFetchTime; }
    // A fetch is under way; a fetch that finds it set does nothing. Any thread.
    bool fetchingTopAlbums() const { return m_fetchingTopAlbums.load(); }
    void setFetchingTopAlbums(bool fetching) { m_fetchingTopAlbums.store(fetching); }
    bool fetchingNewReleases() const { return m_fetchingNewReleases.load(); }
    void setFetchingNewReleases(bool fetching) { m_fetchingNewReleases.store(fetching); }

    // Queues a fetch on the feed's queue, unless `force` is false and the main window shows
    // the feed's view. Returns at once. Main thread.
    void refreshTopAlbums(bool force = false);
    void refreshNewReleaseAlbums(bool force = false);
    // Queues a fetch when the list's fetch time lies more than a day back (exactly a day is
    // not enough). Returns at once. Main thread.
    void checkForTopAlbums();
    void checkForNewReleases();
    // The fetch itself, blocking the calling thread (the feed's queue). A feed that came is
    // published with its look-ups started and its time reported
    // (DataReporter::reportTopAlbumsTimes, reportNewReleasesTimes); a failed one changes
    // no list and posts the feed's failure notification (kTopAlbumsFetchFailedNotification,
    // kNewReleasesFetchFailedNotification). An unreadable new-releases document writes one
    // console line.
    void fetchTopAlbums();
    void fetchNewReleaseAlbums();

    // --- album art for the playing track (PlayingTrackArt), handed to the playback
    // controller's replaceAlbumArt unless a handler is set. Return at once. Main thread.
    void findSpotifyAlbumArt(const QString &uri);
    void findiTunesAlbumArt(const TrackPtr &track);
    // Replaces where found art goes; empty: the playback controller.
    void setAlbumArtHandler(PlayingTrackArt::Handler handler) { m_albumArtHandler = std::move(handler); }

    SearchController(const SearchController &) = delete;
    SearchController &operator=(const SearchController &) = delete;

private:
    SearchController();
    // Now on the scheduler's clock, in seconds.
    static double schedulerSeconds();

    // Completion of a local run, on the main thread.
    void finishLocalSearch(const std::shared_ptr<LocalSearchRun> &run);
    // The remote branch of searchForTerm, and the queuing and publication of an answer's run.
    void sendRemoteSearch(const QString &term);
    void finishRemoteSearchForTerm(const QString &term, const QList<TrackPtr> &iTunesSongs,
                                   const QList<AlbumPtr> &iTunesAlbums, ItemSourceType remoteSources);
    void publishRemoteSearch(const std::shared_ptr<RemoteSearchRun> &run);
    void cancelQueuedSearches();

    quint32 randomBelow(quint32 bound) const;
    // The end of a discovery fetch: `found` in the order found, shuffled, handed to the main
    // thread and published there with `assign`, its time reported with `report`.
    void publishDiscoveryAlbums(const QList<AlbumPtr> &found, void (SearchController::*assign)(const QList<AlbumPtr> &),
                                void (DataReporter::*report)(double), const QElapsedTimer &clock);

    OperationQueue m_searchQueue;
    OperationQueue m_remoteSearchQueue;
    LibrarySongListCache m_iTunesSongs;

    QString m_currentSearchTerm;
    QList<TrackPtr> m_searchTracks;
    QList<AlbumPtr> m_searchAlbums;
    QList<PandoraItemPtr> m_searchPandora;
    QList<TrackPtr> m_topSearchTracks;
    QList<AlbumPtr> m_topSearchAlbums;
    QList<PandoraItemPtr> m_topSearchPandora;
    double m_lastSearchTime = 0;
    double m_remoteSearchStartTime = 0;
    Timer m_remoteSearchTimer;
    // Bumped by every search and every cancel; a run publishes only when it still holds the
    // current one.
    quint64 m_searchGeneration = 0;
    std::optional<SortType> m_trackSortType;
    std::optional<SortDirection> m_trackSortDirection;
    std::optional<SortType> m_pandoraSortType;
    std::optional<SortDirection> m_pandoraSortDirection;

    QList<AlbumPtr> m_currentRelatedAlbums;
    QList<AlbumPtr> m_favoriteRelatedAlbums;
    mutable std::mutex m_randomMutex;
    RandomDraw::Source m_randomSource;

    QList<AlbumPtr> m_topAlbums;
    QList<AlbumPtr> m_newReleaseAlbums;
    double m_topAlbumsFetchTime = 0;
    double m_newReleasesFetchTime = 0;
    std::atomic<bool> m_fetchingTopAlbums{false};
    std::atomic<bool> m_fetchingNewReleases{false};
    PlayingTrackArt::Handler m_albumArtHandler;
};
