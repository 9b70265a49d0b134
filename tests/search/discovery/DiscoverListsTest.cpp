/*
 * Tests the two album lists of the controller's discovery, one seeded by the last played artist
 * and one by the favourites. A refresh decides whether to fetch; a fetch runs on the list's own
 * serial queue, asks the fake Spotify server, assigns the list and so posts a notification on a
 * later event turn. The tests therefore wait for the queue first and drain posted events second,
 * then read the notification counts, the requests the server saw and the usage reports. The
 * controller, the player and the user defaults are shared by the whole process, so each test sets
 * the state it depends on.
 */
#include "search/discovery/DiscoveryFixture.h"

#include "app/LocalStoreStack.h"
#include "model/Favorite.h"
#include "platform/ManagedObjectContext.h"
#include "platform/ObjectContextProvider.h"
#include "support/NotificationRecorder.h"
#include "support/PngBytes.h"

namespace {

using namespace DiscoveryReplies;

const QString kCurrentUpdated = QLatin1String(SC::kUpdatedCurrentRelatedNotification);
const QString kFavoriteUpdated = QLatin1String(SC::kUpdatedFavoriteRelatedNotification);

// A missing key reads as a string equal to QString(), which is what the tests compare with when
// nothing is remembered.
QString remembered()
{
    return UserDefaults::standard().stringForKey(QLatin1String(SC::kLastPlayedArtistNameKey));
}

// nullopt removes the key instead of storing an empty string, which gives the state of a first
// run.
void remember(const std::optional<QString> &artist)
{
    if (artist)
        UserDefaults::standard().setString(QLatin1String(SC::kLastPlayedArtistNameKey), *artist);
    else
        UserDefaults::standard().removeObject(QLatin1String(SC::kLastPlayedArtistNameKey));
}

// nullopt and an empty string differ here: nullopt leaves no current track at all, while an empty
// string plays a track whose artist name is empty.
void play(const std::optional<QString> &artist)
{
    PlayerController::sharedController().setCurrentTrack(
        artist ? Track::iTunesTrack(QStringLiteral("1"), QStringLiteral("00000000000000AA"), QStringLiteral("Song"),
                                    QStringLiteral("Album"), *artist, 200, false, 1)
               : nullptr);
}

class DiscoverLists : public DiscoveryTest
{
protected:
    // Waits until the fetches queued so far have run and published.
    void settleFetches()
    {
        // The queues come first because a fetch posts its notification only as it ends; draining
        // earlier would miss it.
        for (const char *queue : {SC::kCurrentRelatedAlbumDispatchQueue, SC::kFavoriteRelatedAlbumDispatchQueue})
            EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(queue), 20000));
        EventWait::drainPosted();
    }

    QStringList searchedArtists() const
    {
        // Lists the artist names looked up, in request order; the requests for related artists,
        // album lists and art have other paths and are left out.
        QStringList searched;
        for (const FakeHttpServer::Request &request : services.spotify.requests(QByteArrayLiteral("GET"), QStringLiteral("/v1/search")))
            searched << request.queryItemValue(QStringLiteral("q"));
        return searched;
    }
};

// --- the current-related list: when a refresh fetches

struct RefreshCase {
    const char *name;
    std::optional<QString> rememberedBefore;
    std::optional<QString> playing; // the current track's artist; none: nothing plays
    bool listFilled;
    MainWindowNavigationItemType shown;
    bool force;
    // PostsAtOnce notifies before the refresh returns and makes no search; Fetches notifies only
    // after the queued work; DoesNothing never notifies.
    enum { PostsAtOnce, Fetches, DoesNothing } outcome;
    // For a Fetches case this is also the name the search must ask for, so it has to hold a value
    // there: the check dereferences it.
    std::optional<QString> rememberedAfter;
};

TEST_F(DiscoverLists, RefreshFetchesOnlyWhenTheListIsStaleOrMissing)
{
    using N = MainWindowNavigationItemType;
    const QString old = QStringLiteral("Old Artist"), next = QStringLiteral("New Artist");
    // The rows pair up to isolate one condition each. For example, "the same artist with a list"
    // and "with an empty list" differ only in listFilled, and the outcome turns from PostsAtOnce
    // to Fetches. An empty artist name counts as no new artist, so the remembered one stays, yet
    // it still causes a fetch when one is remembered.
    const RefreshCase cases[] = {
        {"first run, nothing played", std::nullopt, std::nullopt, false, N::Search, false, RefreshCase::PostsAtOnce, std::nullopt},
        {"nothing plays, an artist remembered", old, std::nullopt, false, N::Search, false, RefreshCase::Fetches, old},
        {"the same artist with a list", old, old, true, N::Search, false, RefreshCase::PostsAtOnce, old},
        {"the same artist with a list, forced", old, old, true, N::Discover, true, RefreshCase::PostsAtOnce, old},
        {"the same artist with an empty list", old, old, false, N::Search, false, RefreshCase::Fetches, old},
        {"the same artist in another letter case", old, old.toUpper(), true, N::Search, false, RefreshCase::Fetches, old.toUpper()},
        {"another artist", old, next, true, N::MyLikes, false, RefreshCase::Fetches, next},
        {"an empty artist name", old, QString(), true, N::Search, false, RefreshCase::Fetches, old},
        {"an empty artist name, none remembered", std::nullopt, QString(), false, N::Search, false, RefreshCase::PostsAtOnce, std::nullopt},
        {"Discover shows", old, next, false, N::Discover, false, RefreshCase::DoesNothing, old},
        {"Discover shows, forced", old, next, false, N::Discover, true, RefreshCase::Fetches, next},
    };
    // Only the artist searches are served. What the fetched list then holds is not checked, so the
    // later steps of the chain need no replies.
    for (const QString &artist : {old, next, old.toUpper()})
        serveArtist(artist, artist.left(3).toLower());
    SC &controller = SC::sharedController();
    for (const RefreshCase &c : cases) {
        remember(c.rememberedBefore);
        play(c.playing);
        const AlbumPtr listed = Album::SpotifyAlbum(QStringLiteral("l"), QStringLiteral("spotify:album:l"), QStringLiteral("Listed"), old);
        controller.setCurrentRelatedAlbums(c.listFilled ? QList<AlbumPtr>{listed} : QList<AlbumPtr>{});
        // Assigning the list above posts a notification on a later turn. It has to be delivered
        // before the recorder exists, or each count below would be one too high.
        EventWait::drainPosted();
        navigation.shown = c.shown;
        services.spotify.clearRequests();
        NotificationRecorder recorder({kCurrentUpdated});

        controller.refreshRelatedArtists(c.force);
        // Checked before any event is processed, which separates a direct post from one that
        // arrives with a fetch.
        EXPECT_EQ(recorder.count(kCurrentUpdated), c.outcome == RefreshCase::PostsAtOnce ? 1 : 0) << c.name;
        settleFetches();

        // Still 1 for PostsAtOnce, so the refresh did not also queue a fetch that publishes a
        // second time.
        EXPECT_EQ(recorder.count(kCurrentUpdated), c.outcome == RefreshCase::DoesNothing ? 0 : 1) << c.name;
        // In the "another artist" row the search asks for New Artist, which shows that the refresh
        // stores the playing artist before the fetch reads the remembered one.
        EXPECT_EQ(searchedArtists(), c.outcome == RefreshCase::Fetches ? QStringList{*c.rememberedAfter} : QStringList())
            << c.name;
        EXPECT_EQ(remembered(), c.rememberedAfter.value_or(QString())) << c.name;
        // With nothing remembered the controller answers with its fixed substitute name, not with
        // an empty string.
        EXPECT_EQ(controller.currentRelatedAlbumsArtistName(), c.rememberedAfter.value_or(QLatin1String(SC::kNoRememberedArtistName)))
            << c.name;
        if (c.outcome != RefreshCase::Fetches) {
            // The list stays as it was, the same album objects.
            EXPECT_EQ(controller.currentRelatedAlbums(), c.listFilled ? QList<AlbumPtr>{listed} : QList<AlbumPtr>{}) << c.name;
        }
    }
    // Six rows have the outcome Fetches, and each reports once; the other five report nothing.
    EXPECT_EQ(reports.types.count(QStringLiteral("current")), 6);
}

// --- the current-related fetch

TEST_F(DiscoverLists, AFetchPublishesTheShuffledAlbumsThenDownloadsTheirArtInListOrder)
{
    for (const char *art : {"/art/a1", "/art/a2", "/art/b1", "/art/b2"})
        services.spotify.on("GET", QLatin1String(art), FakeHttpServer::Reply::text(pngOfSize({40, 40}), 200, "image/png"));
    serveArtist(QStringLiteral("Seed Artist"), QStringLiteral("seed"));
    serveRelated(QStringLiteral("seed"), {{"a", "Artist A"}, {"b", "Artist B"}});
    // The art address points back at the fake server, so every image download shows up among its
    // requests.
    auto album = [this](const char *id) {
        return CatalogueReplies::album(QString(QStringLiteral("Album ") + QString::fromLatin1(id).toUpper()), QLatin1String(id),
                                       services.spotify.url(QStringLiteral("/art/") + QLatin1String(id)).toString());
    };
    serveAlbums(QStringLiteral("a"), QJsonArray{album("a1"), album("a2")});
    serveAlbums(QStringLiteral("b"), QJsonArray{album("b1"), album("b2")});
    remember(QStringLiteral("Seed Artist"));
    useScriptedDraws();
    // Two draws of 0 and 1 keep the related artists as A, B. The next four words shuffle the
    // collected albums a1, a2, b1, b2: swapping place 0 with 3, 1 with 0, 2 with 1 and 3 with 2
    // gives a2, b1, a1, b2.
    draws.keepOrder(2);
    draws.script({3, 0, 1, 2});
    NotificationRecorder recorder({kCurrentUpdated});

    SC::sharedController().refreshRelatedArtists();
    ASSERT_TRUE(recorder.waitFor(kCurrentUpdated, 1, 20000));
    const QList<AlbumPtr> albums = SC::sharedController().currentRelatedAlbums();
    EXPECT_EQ(names(albums), (QStringList{"Album A2", "Album B1", "Album A1", "Album B2"}));
    EXPECT_EQ(reports.types, QStringList{QStringLiteral("current")});

    // The notification comes before the art is complete, so the image queue has to run empty
    // before requests and images are checked.
    ModelQueues::kDiscoverImageDownloadQueue().waitUntilIdle();
    EventWait::drainPosted();
    // The downloads follow the shuffled list, not the order a1, a2, b1, b2 in which the albums
    // were served.
    EXPECT_EQ(targets(QStringLiteral("/art/")), (QStringList{"/art/a2", "/art/b1", "/art/a1", "/art/b2"}));
    for (const AlbumPtr &listed : albums)
        EXPECT_FALSE(MusicItem::isPlaceholderImage(listed->image())) << qPrintable(listed->name());
}

TEST_F(DiscoverLists, AnArtistWithoutSpotifyIdGivesAnEmptyListAndItsTime)
{
    services.spotify.on("GET", QStringLiteral("/v1/search"), FakeHttpServer::Reply::json(artistSearch({})));
    remember(QStringLiteral("Nobody Knows"));
    // Starts with a filled list, so an empty one afterwards can only come from the fetch.
    SC::sharedController().setCurrentRelatedAlbums(
        {Album::SpotifyAlbum(QStringLiteral("x"), QStringLiteral("spotify:album:x"), QStringLiteral("Before"), QStringLiteral("A"))});
    EventWait::drainPosted();
    NotificationRecorder recorder({kCurrentUpdated});

    SC::sharedController().refreshRelatedArtists(true);
    ASSERT_TRUE(recorder.waitFor(kCurrentUpdated, 1, 20000));
    EXPECT_TRUE(SC::sharedController().currentRelatedAlbums().isEmpty());
    EXPECT_EQ(reports.types, QStringList{QStringLiteral("current")});
    // The search is the sole request: without an artist id the chain stops before the related
    // artists, but it still publishes and reports.
    EXPECT_EQ(targets(), QStringList{QStringLiteral("/v1/search?q=Nobody%20Knows&type=artist&market=")
                                     + SC::sharedController().kCountryCode});
}

TEST_F(DiscoverLists, AFetchWithoutRememberedArtistEmptiesTheListAndReportsNothing)
{
    SC::sharedController().setCurrentRelatedAlbums(
        {Album::SpotifyAlbum(QStringLiteral("x"), QStringLiteral("spotify:album:x"), QStringLiteral("Before"), QStringLiteral("A"))});
    EventWait::drainPosted();
    NotificationRecorder recorder({kCurrentUpdated});

    // Calls the fetch directly on its queue, because a refresh with nothing remembered posts at
    // once and never gets that far.
    SerialQueue::named(QLatin1String(SC::kCurrentRelatedAlbumDispatchQueue)).async([] {
        SC::sharedController().fetchCurrentRelatedAlbums();
    });
    ASSERT_TRUE(recorder.waitFor(kCurrentUpdated, 1, 20000));
    EXPECT_TRUE(SC::sharedController().currentRelatedAlbums().isEmpty());
    // waitFor returns as soon as the notification is in; a usage report posted after it would show
    // up only after another drain.
    EventWait::drainPosted();
    EXPECT_TRUE(reports.types.isEmpty());
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

TEST_F(DiscoverLists, AssigningAListPostsOnALaterTurnEvenWhenNothingChanged)
{
    SC &controller = SC::sharedController();
    NotificationRecorder recorder({kCurrentUpdated, kFavoriteUpdated});
    controller.setCurrentRelatedAlbums({});
    controller.setFavoriteRelatedAlbums({});
    controller.setFavoriteRelatedAlbums({});
    // Nothing may arrive inside the setter call itself; observers run only once the event loop
    // turns.
    EXPECT_TRUE(recorder.notifications().isEmpty());
    EventWait::drainPosted();
    EXPECT_EQ(recorder.count(kCurrentUpdated), 1);
    // Two assignments give two notifications: they are not merged, although the list was empty
    // before and after.
    EXPECT_EQ(recorder.count(kFavoriteUpdated), 2);
}

// --- the favourite-related list

class FavoriteLists : public DiscoverLists
{
protected:
    void SetUp() override
    {
        // The provider keeps a pointer to m_store, so this fixture installs it for each test and
        // TearDown takes it out again before the store is destroyed.
        DiscoverLists::SetUp();
        ObjectContextProvider::setApplication(&m_store);
    }
    void TearDown() override
    {
        // The base class waits for both fetch queues, so no fetch is still reading favourites when
        // they are deleted below.
        DiscoverLists::TearDown();
        const auto context = m_store.managedObjectContext();
        for (const ManagedObjectPtr &favorite : m_favorites)
            context->deleteObject(favorite);
        EXPECT_TRUE(context->save());
        ObjectContextProvider::setApplication(nullptr);
    }

    void addFavorite(const QString &artist)
    {
        // An ASSERT failing in here ends only this helper, not the test that called it. The save
        // comes before the object is noted for deletion in TearDown.
        const auto context = m_store.managedObjectContext();
        ASSERT_TRUE(context);
        auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
        favorite->setTrackName(QStringLiteral("Song"));
        favorite->setTrackAlbum(QStringLiteral("Album"));
        favorite->setTrackArtist(artist);
        ASSERT_TRUE(context->save());
        m_favorites << favorite;
    }

    LocalStoreStack m_store;
    // Declared after m_store and therefore destroyed before it, so the objects are released while
    // their store still exists.
    QList<ManagedObjectPtr> m_favorites;
};

TEST_F(FavoriteLists, EveryRefreshOutsideDiscoverFetchesAndPublishes)
{
    addFavorite(QStringLiteral("Loved Artist"));
    serveArtist(QStringLiteral("Loved Artist"), QStringLiteral("loved"));
    // The draws are not scripted here, so the order of the albums is open and only their number, 3
    // artists with 1 album each, is checked.
    serveRelatedWithAlbums(QStringLiteral("loved"), QStringLiteral("r"), 3, 1);
    NotificationRecorder recorder({kFavoriteUpdated});

    for (int i = 0; i < 10; ++i)
        SC::sharedController().refreshFavoriteArtists();
    EXPECT_TRUE(recorder.notifications().isEmpty()) << "the refreshes return at once";
    settleFetches();
    EXPECT_EQ(recorder.count(kFavoriteUpdated), 10);
    EXPECT_EQ(reports.types, QStringList(10, QStringLiteral("favorite")));
    EXPECT_EQ(searchedArtists(), QStringList(10, QStringLiteral("Loved Artist")));
    EXPECT_EQ(SC::sharedController().favoriteRelatedAlbums().size(), 3);
    // One chain after the other: every artist search follows the album lists of the one before.
    const QStringList order = targets();
    // One chain makes 5 requests: the artist search, the related artists and 3 album lists.
    // Searches must therefore sit at 0, 5, 10 and so on; value() yields an empty string past the
    // end, which fails the check without crashing.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(order.value(i * 5).section(QLatin1Char('?'), 0, 0), QStringLiteral("/v1/search")) << i;
}

TEST_F(FavoriteLists, WhileDiscoverShowsOnlyAForcedRefreshFetches)
{
    addFavorite(QStringLiteral("Loved Artist"));
    navigation.shown = MainWindowNavigationItemType::Discover;
    NotificationRecorder recorder({kFavoriteUpdated});
    SC::sharedController().refreshFavoriteArtists();
    settleFetches();
    EXPECT_EQ(recorder.count(kFavoriteUpdated), 0);
    EXPECT_EQ(services.spotify.requestCount(), 0);

    // The refresh refused above is dropped, not kept for later: after the forced one there is one
    // notification and one search in total.
    SC::sharedController().refreshFavoriteArtists(true);
    settleFetches();
    EXPECT_EQ(recorder.count(kFavoriteUpdated), 1);
    EXPECT_EQ(searchedArtists(), QStringList{QStringLiteral("Loved Artist")});
}

TEST_F(FavoriteLists, NoFavoritesGiveAnEmptyListAndItsNotification)
{
    SC::sharedController().setFavoriteRelatedAlbums(
        {Album::SpotifyAlbum(QStringLiteral("x"), QStringLiteral("spotify:album:x"), QStringLiteral("Before"), QStringLiteral("A"))});
    EventWait::drainPosted();
    NotificationRecorder recorder({kFavoriteUpdated});
    SC::sharedController().refreshFavoriteArtists();
    settleFetches();
    EXPECT_EQ(recorder.count(kFavoriteUpdated), 1);
    EXPECT_TRUE(SC::sharedController().favoriteRelatedAlbums().isEmpty());
    // Unlike the current-related fetch without an artist, this one reports even though it had
    // nothing to look up.
    EXPECT_EQ(reports.types, QStringList{QStringLiteral("favorite")});
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

} // namespace
