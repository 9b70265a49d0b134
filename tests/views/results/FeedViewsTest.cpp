// The new releases and top albums views: appearances, the three lists, layout, the loading
// time-out and window resizes. Each table runs for both views.

#include "views/results/NewReleasesResultsViewController.h"
#include "views/results/TopAlbumsResultsViewController.h"

#include "model/Album.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "search/NewReleasesFeed.h"
#include "search/SearchController.h"
#include "search/TopAlbumsFeed.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/QtPrinters.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/cells/RowFixtures.h"
#include "views/controls/MolloLoadingView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using View = AlbumFeedResultsViewController;

// make returns a bare pointer that the caller must own; both users put it straight into a
// unique_ptr. The first letter of name also chooses the instance name of the suite, so a row added
// or renamed here has to keep those names distinct.
struct Kind {
    const char *name;
    std::function<View *()> make;
    QString updated;
};

// The failed-request test loops over this table as well, so a new row runs there too and needs its
// feed path answered by the fake store.
const Kind kKinds[] = {
    {"new releases", [] { return new NewReleasesResultsViewController; },
     QLatin1String(SearchController::kUpdatedNewReleasesNotification)},
    {"top albums", [] { return new TopAlbumsResultsViewController; },
     QLatin1String(SearchController::kUpdatedTopAlbumsNotification)},
};

void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

// A feed the test fills, counting the fetches the view asks for.
class FeedViewTest : public ::testing::TestWithParam<Kind>
{
protected:
    // The feed is replaced before the first show, so the test's list and counters answer the view.
    // The three callbacks are told apart by position alone: the current list, a full refresh, an
    // age check. The width of 1470 is the widest grid the layout table expects, so the grid starts
    // at its limit.
    void SetUp() override
    {
        view.reset(GetParam().make());
        view->setFeed({[this] { return feed; }, [this] { ++refreshes; }, [this] { ++checks; }});
        view->resize(1470, 900);
    }

    // The search controller's new list arrives.
    void deliver(const QList<AlbumPtr> &albums)
    {
        // The list has to be in place before the post: the view reads it back through the feed
        // callback while it handles the notification, and the tests check the result straight
        // after this call.
        feed = albums;
        NotificationCenter::defaultCenter().post(GetParam().updated);
    }

    // Draining the posted events runs the layout work the view puts off to a later turn, so the
    // checks that follow see a settled view.
    void appear()
    {
        view->show();
        EventWait::drainPosted();
    }

    void disappear() { view->hide(); }

    // The services that can play change, as the playback controller announces it.
    void setAvailable(ItemSourceType sources)
    {
        // The sources are set first, because the notification makes the view rebuild its lists
        // from the new value.
        playback.available = sources;
        post(PlayerController::kAvailableSourcesChangedNotification);
    }

    // Members are destroyed in reverse order, so the view goes first, while the feed and counters
    // its callbacks reach through `this`, the playback recorder and the clock still exist. Keep
    // the view last when adding members.
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
    QList<AlbumPtr> feed;
    int refreshes = 0;
    int checks = 0;
    std::unique_ptr<View> view;
};

TEST_P(FeedViewTest, AFirstAppearanceLoadsUntilTheListArrivesThenOnlyChecksItsAge)
{
    // isHidden reads the child's own flag, so it tells something before the view is shown;
    // isVisible would be false for every child until then.
    EXPECT_TRUE(view->loadingView()->isHidden());
    appear();
    EXPECT_FALSE(view->loadingView()->isHidden());
    EXPECT_TRUE(view->loadingView()->isAnimating());
    EXPECT_TRUE(view->splashView()->isHidden());
    EXPECT_TRUE(view->collectionView()->isHidden()) << "hidden until the first update";
    // With no list held yet, the appearance asks for a full refresh and not for an age check.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(checks, 0);

    deliver({listAlbum(QStringLiteral("A"), kSpotify), listAlbum(QStringLiteral("B"), kITunes)});
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->loadingView()->isAnimating());
    EXPECT_FALSE(view->collectionView()->isHidden());
    EXPECT_TRUE(view->splashView()->isHidden());
    EXPECT_EQ(albumNames(view->shownAlbums()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(view->collectionView()->items().size(), 2);

    disappear();
    appear();
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->loadingView()->isAnimating()) << "a hidden loading view does not tick";
    // This appearance already has a list, so the refresh count stays at 1 and the age check goes
    // from 0 to 1.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(checks, 1);
}

TEST_P(FeedViewTest, AListWithNothingPlayableShowsTheSplashAndCountsAsFetched)
{
    // With Spotify alone available, the iTunes album and the Rdio album both wait in
    // processingAlbums, and the grid has no rows, hence its height of 0.
    setAvailable(kSpotify);
    appear();
    deliver({listAlbum(QStringLiteral("A"), kITunes), listAlbum(QStringLiteral("B"), kRdio)});
    EXPECT_FALSE(view->splashView()->isHidden());
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->collectionView()->isHidden());
    EXPECT_EQ(view->collectionViewHeight(), 0);
    EXPECT_EQ(view->processingAlbums().size(), 2);

    disappear();
    appear();
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->splashView()->isHidden());
    // What counts is that a list arrived, not that it gave tiles; otherwise an unplayable list
    // would be fetched afresh at each appearance.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(checks, 1);
}

TEST_P(FeedViewTest, RowRuleWidthLimitAndContentHeight)
{
    appear();
    // A grid row is 284 high, so the heights give the albums per row. At 650 wide, 7 albums need
    // 852 / 284 = 3 rows and 6 need 2, which is three to a row; at 150 wide there are 1988 / 284 =
    // 7 rows of one. At 1600 the grid stops at 1470 and holds all 7 in one row.
    const struct {
        int viewWidth;
        int viewHeight;
        int albums;
        int gridWidth;
        int gridHeight;
    } rows[] = {
        {650, 600, 7, 650, 852}, {650, 600, 6, 650, 568}, {150, 600, 7, 150, 1988},
        {1600, 1000, 7, 1470, 284}, {1000, 1000, 7, 1000, 568}, {650, 2000, 7, 650, 852},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.viewWidth << " x " << row.viewHeight << ", " << row.albums);
        view->resize(row.viewWidth, row.viewHeight);
        view->windowResized();
        // Work queued by the resize runs before the list is delivered, so the grid is measured at
        // this row's width and not at the last one's.
        EventWait::drainPosted();
        QList<AlbumPtr> albums;
        for (int i = 0; i < row.albums; ++i)
            albums << listAlbum(QString::number(i), kAll);
        deliver(albums);
        EXPECT_EQ(view->collectionViewWidth(), row.gridWidth);
        EXPECT_EQ(view->collectionView()->width(), row.gridWidth);
        EXPECT_EQ(view->collectionViewHeight(), row.gridHeight);
        EXPECT_EQ(view->headerHeight(), view->defaultHeaderHeight());
        // The larger of the two wins: at 150 x 600 the grid's 1988 alone exceeds the view, so
        // header and grid set the height.
        EXPECT_EQ(view->contentHeight(), std::max(row.viewHeight, view->defaultHeaderHeight() + row.gridHeight));
        EXPECT_EQ(view->contentView()->height(), view->contentHeight());
    }
}

TEST_P(FeedViewTest, AWindowResizeRelaysOnALaterTurnWidthLimitFirst)
{
    appear();
    deliver({listAlbum(QStringLiteral("A"), kAll), listAlbum(QStringLiteral("B"), kAll), listAlbum(QStringLiteral("C"), kAll)});
    EXPECT_EQ(view->collectionViewHeight(), 284);
    view->resize(400, 900);
    view->windowResizing();
    EXPECT_EQ(view->collectionViewWidth(), 1470) << "nothing at once";
    EventWait::drainPosted();
    EXPECT_EQ(view->collectionViewWidth(), 400);
    // Had the rows been counted before the limit changed, all three albums would still share one
    // row of 284. One album to a row, 3 * 284 = 852, shows that the count used 400.
    EXPECT_EQ(view->collectionViewHeight(), 3 * 284) << "the row rule ran at the new width";
}

TEST_P(FeedViewTest, WaitingAlbumsJoinWhenPlayableAtTheEndThenAtTheirFeedPlace)
{
    // With iTunes and Rdio available, First and Last are playable at once. Spotify only has the
    // wrong service and Later has none, so those two wait.
    setAvailable(kITunes | kRdio);
    appear();
    const AlbumPtr first = listAlbum(QStringLiteral("First"), kITunes);
    const AlbumPtr spotifyOnly = listAlbum(QStringLiteral("Spotify only"), kSpotify);
    const AlbumPtr later = listAlbum(QStringLiteral("Later"), ItemSourceType::None);
    const AlbumPtr last = listAlbum(QStringLiteral("Last"), kRdio);
    deliver({first, spotifyOnly, later, last});
    EXPECT_EQ(albumNames(view->shownAlbums()), (QStringList{QStringLiteral("First"), QStringLiteral("Last")}));
    // The view makes itself the delegate of a waiting album; that is how a source added later
    // reaches it without a notification.
    EXPECT_EQ(spotifyOnly->delegate(), view.get());

    // An iTunes key found later: at the end.
    later->insertSourceType(kITunes);
    EXPECT_EQ(albumNames(view->shownAlbums()),
              (QStringList{QStringLiteral("First"), QStringLiteral("Last"), QStringLiteral("Later")}));
    EXPECT_EQ(view->collectionView()->items().size(), 3);

    // Spotify switched on: the rebuild puts everything at its feed place.
    setAvailable(kAll);
    EXPECT_EQ(albumNames(view->shownAlbums()), (QStringList{QStringLiteral("First"), QStringLiteral("Spotify only"),
                                                       QStringLiteral("Later"), QStringLiteral("Last")}));
    EXPECT_TRUE(view->processingAlbums().isEmpty());
}

TEST_P(FeedViewTest, ALinkChangeTakesITunesAlbumsOutAndTheirLookUpsBringThemBackAtTheEnd)
{
    appear();
    const AlbumPtr iTunesOnly = listAlbum(QStringLiteral("iTunes only"), kITunes);
    const AlbumPtr both = listAlbum(QStringLiteral("Both"), kITunes | kSpotify);
    deliver({iTunesOnly, both});
    // The key is set so that its loss can be seen: the link change has to clear the stored play
    // key as well as the iTunes source.
    iTunesOnly->setITunesPlayKey(QStringLiteral("KEY"));
    post(SocketController::kServerConnectionChangedNotification);
    EXPECT_EQ(iTunesOnly->iTunesPlayKey(), std::nullopt);
    // An album on two services loses just its iTunes source and stays shown through Spotify; the
    // other has nothing left to play from.
    EXPECT_EQ(both->sourceType(), kSpotify);
    EXPECT_EQ(albumNames(view->shownAlbums()), QStringList{QStringLiteral("Both")});
    // The look-up finds the album (no library here: it is put back by hand, as the main-thread
    // step of a successful look-up does).
    iTunesOnly->insertSourceType(kITunes);
    // The album stood first in the feed but returns last, because one that becomes playable is
    // appended without a rebuild.
    EXPECT_EQ(albumNames(view->shownAlbums()), (QStringList{QStringLiteral("Both"), QStringLiteral("iTunes only")}));
}

TEST_P(FeedViewTest, TheListFaultsStayMended)
{
    setAvailable(kSpotify);
    appear();
    const AlbumPtr waiting = listAlbum(QStringLiteral("Waiting"), kITunes);
    const AlbumPtr shown = listAlbum(QStringLiteral("Shown"), kSpotify);
    deliver({waiting, shown});
    // Two rebuilds while it waits, then playable: one tile.
    post(PlayerController::kAvailableSourcesChangedNotification);
    post(PlayerController::kAvailableSourcesChangedNotification);
    // Each rebuild goes through the whole list again, so an album that is already waiting must not
    // be entered a second time.
    EXPECT_EQ(view->processingAlbums().size(), 1);
    waiting->insertSourceType(kSpotify); // the change notice alone reaches the view
    EXPECT_EQ(albumNames(view->shownAlbums()), (QStringList{QStringLiteral("Shown"), QStringLiteral("Waiting")}));
    EventWait::drainPosted();
    EXPECT_EQ(view->collectionView()->items().size(), 2);

    // A shown album whose change reaches the view: no second tile.
    view->musicItemUpdated(shown.get());
    EXPECT_EQ(view->shownAlbums().size(), 2);

    // An album of a replaced list that becomes playable later: not shown; the old waiting
    // albums are released.
    const AlbumPtr old = listAlbum(QStringLiteral("Old"), kRdio);
    deliver({old});
    EXPECT_EQ(old->delegate(), view.get());
    deliver({listAlbum(QStringLiteral("New"), kSpotify)});
    // With the delegate cleared, the source added on the next line has nobody to tell, so an album
    // of the old list cannot slip into the new one.
    EXPECT_EQ(old->delegate(), nullptr);
    old->insertSourceType(kSpotify);
    EXPECT_EQ(albumNames(view->shownAlbums()), QStringList{QStringLiteral("New")});
    // The test still holds it; the view keeps nothing of it.
    EXPECT_TRUE(view->processingAlbums().isEmpty());
}

TEST_P(FeedViewTest, NoListWithinAMinuteLeavesLoadingAndTheNextAppearanceAsksAgain)
{
    appear();
    // 59999 ms plus 1 ms makes the full minute: the first step shows that loading does not end
    // early, the second that it ends on time.
    clock.advance(59999);
    EXPECT_FALSE(view->loadingView()->isHidden());
    clock.advance(1);
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->loadingView()->isAnimating());
    EXPECT_FALSE(view->splashView()->isHidden());

    disappear();
    appear();
    EXPECT_FALSE(view->loadingView()->isHidden());
    // The time-out left no list behind, so this appearance refreshes again instead of checking an
    // age.
    EXPECT_EQ(refreshes, 2);
    deliver({listAlbum(QStringLiteral("A"), kAll)});
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_EQ(view->shownAlbums().size(), 1);
    // The time-out of the second appearance finds the list: nothing changes.
    clock.advance(60000);
    EXPECT_TRUE(view->splashView()->isHidden());
    EXPECT_EQ(view->shownAlbums().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Views, FeedViewTest, ::testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind> &info) {
                             // GoogleTest takes only letters, digits and underscores here, so the
                             // kind's own name, with its space, cannot serve.
                             return std::string(info.param.name[0] == 'n' ? "NewReleases" : "TopAlbums");
                         });

// Offline, or the store answering with an error: the view's own request fails, the loading
// ends at once with the empty state, and the next showing asks again.
TEST(FeedFailureTest, AFailedRequestEndsLoadingWithTheEmptyStateAndTheNextShowingAsksAgain)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback;
    FakeHttpServer store;
    for (const char *path : {TopAlbumsFeed::kPath, NewReleasesFeed::kPath})
        store.on("GET", QLatin1String(path), FakeHttpServer::Reply::text("unavailable", 503));
    QTcpServer closing;
    // Listening for a moment gets a free port from the system. The number is read before the
    // close, since a QTcpServer that is not listening reports port 0; afterwards nothing answers
    // there.
    ASSERT_TRUE(closing.listen(QHostAddress::LocalHost));
    const QByteArray closedPort = "http://127.0.0.1:" + QByteArray::number(closing.serverPort());
    closing.close();

    const struct {
        const char *name;
        QByteArray host;
    } hosts[] = {{"an error status", store.baseUrl().toString().toUtf8()}, {"a closed port", closedPort}};
    for (const auto &host : hosts) {
        qputenv("TROVINE_HOST_ITUNES_STORE", host.host);
        for (const Kind &kind : kKinds) {
            SCOPED_TRACE(std::string(host.name) + ", " + kind.name);
            // The store is shared by both kinds and keeps counting, so the check starts from the
            // number before this view. For the second kind asked is 2, and the two showings must
            // bring it to 3 and 4, one request each.
            const qsizetype asked = store.requests().size();
            std::unique_ptr<View> view(kind.make());
            view->resize(1200, 800);
            for (int showing = 1; showing <= 2; ++showing) {
                view->show();
                // No feed is replaced and no test clock is set here, so the event loop has to run
                // until the real request has failed.
                EXPECT_TRUE(EventWait::until([&] { return view->loadingView()->isHidden(); }))
                    << "still loading, showing " << showing;
                EXPECT_FALSE(view->loadingView()->isAnimating());
                EXPECT_FALSE(view->splashView()->isHidden());
                EXPECT_TRUE(view->shownAlbums().isEmpty());
                // Requests to the closed port do not reach the store, so there is nothing to
                // count.
                if (host.host != closedPort) {
                    EXPECT_EQ(store.requests().size(), asked + showing);
                }
                view->hide();
            }
        }
    }
    qunsetenv("TROVINE_HOST_ITUNES_STORE");
    // Both queues are waited for while the store still exists, so work left from these requests
    // does not run on into the next test.
    EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kTopAlbumDispatchQueue)));
    EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kNewReleasesAlbumDispatchQueue)));
}

TEST(TopAlbumsViewTest, TheSplashGoesBeforeTheLoadingViewShowsAndHeightsStay)
{
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
    TopAlbumsResultsViewController view;
    view.setFeed({[] { return QList<AlbumPtr>(); }, [] {}, [] {}});
    view.resize(650, 600);
    // The view is not shown in this test, so the steps are called by hand, width limit first. The
    // empty list then brings up the splash that the loading view has to replace.
    view.adjustMaxWidthConstraints();
    view.shouldUpdateAlbums();
    ASSERT_FALSE(view.splashView()->isHidden());
    // The heights are taken with the splash up and compared once loading has begun: the switch
    // must not move the header or resize the grid.
    const int header = view.headerHeight();
    const int grid = view.collectionViewHeight();
    view.setTopAlbumsLoading(true);
    EXPECT_TRUE(view.splashView()->isHidden());
    EXPECT_FALSE(view.loadingView()->isHidden());
    EXPECT_TRUE(view.loadingView()->isAnimating());
    EXPECT_EQ(view.headerHeight(), header);
    EXPECT_EQ(view.collectionViewHeight(), grid);
    view.setTopAlbumsLoading(false);
    EXPECT_TRUE(view.loadingView()->isHidden());
    EXPECT_FALSE(view.loadingView()->isAnimating());
}

} // namespace
