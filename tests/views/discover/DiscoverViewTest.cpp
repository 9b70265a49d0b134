// The Discover view: the one loading view, receiving and showing the two lists, sizes, refreshes,
// the link and the services, and the scroll hand-over.

#include "views/results/DiscoverResultsViewController.h"

#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/LibraryFixture.h"
#include "support/QtPrinters.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/cells/RowFixtures.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MolloLoadingView.h"
#include "views/results/DiscoverSection.h"

#include <QLabel>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The library the look-ups of this program read: one album of one song.
const char kLibraryTracks[] = R"(
		<key>1</key><dict><key>Name</key><string>Intro</string><key>Artist</key><string>Guest</string>
			<key>Album</key><string>Mixtape</string><key>Persistent ID</key><string>0000000000000001</string></dict>
)";

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment and deletes it; the pointer exists only to make the call, hence the attribute.
[[maybe_unused]] ::testing::Environment *const kLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment(kLibraryTracks));

// The names are the indexes "0", "1" and so on, so two lists made here repeat names and are told
// apart by their length.
QList<AlbumPtr> albums(int count, ItemSourceType types = kAll)
{
    QList<AlbumPtr> list;
    for (int i = 0; i < count; ++i)
        list << listAlbum(QString::number(i), types);
    return list;
}

void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

class DiscoverViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<DiscoverResultsViewController>();
        // In order: the current list, the favourite list, the name used in "Related to Bowie", and
        // the two refresh requests. The requests only count, so a grid that asked for a refresh
        // stays loading until the test delivers a list.
        view->setLists({[this] { return current; }, [this] { return favorite; }, [] { return QStringLiteral("Bowie"); },
                        [this] { ++currentRefreshes; }, [this] { ++favoriteRefreshes; }});
        view->resize(1000, 700);
    }

    // Showing the view starts its first loads. The events posted by that are delivered before
    // returning, so callers can check the counters at once.
    void appear()
    {
        view->show();
        EventWait::drainPosted();
    }

    // The list is set before the post, because the notification carries none and the view has to
    // fetch it through its callback.
    void deliverCurrent(const QList<AlbumPtr> &list)
    {
        current = list;
        post(SearchController::kUpdatedCurrentRelatedNotification);
    }

    void deliverFavorite(const QList<AlbumPtr> &list)
    {
        favorite = list;
        post(SearchController::kUpdatedFavoriteRelatedNotification);
    }

    // Changing the set alone tells the view nothing; the notification makes it check its albums
    // again.
    void setAvailable(ItemSourceType sources)
    {
        playback.available = sources;
        post(PlayerController::kAvailableSourcesChangedNotification);
    }

    // Uses the gap as it is now, not its default, since the gap closes when the current section is
    // empty. The view's own header is left out, and callers add it.
    int sectionHeights() const
    {
        return view->currentRelatedView()->viewHeight + view->favoriteRelatedView()->viewHeight
            + view->favoriteRelatedViewVerticalSpace();
    }

    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
    QList<AlbumPtr> current;
    QList<AlbumPtr> favorite;
    int currentRefreshes = 0;
    int favoriteRefreshes = 0;
    // Declared last and so destroyed first: its callbacks point into this fixture, and the lists
    // and counters must outlive it.
    std::unique_ptr<DiscoverResultsViewController> view;
};

TEST_F(DiscoverViewTest, TheStoryboardMakesTheView)
{
    // The returned controller belongs to the caller, so the smart pointer takes it over.
    std::unique_ptr<ResultsViewController> made(MainStoryboard::standard().instantiateController(
        QLatin1String(MainViewController::kDiscoverResultsIdentifier)));
    EXPECT_NE(dynamic_cast<DiscoverResultsViewController *>(made.get()), nullptr);
}

TEST_F(DiscoverViewTest, OneLoadingViewUntilTheFirstListThenNeverAgain)
{
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_EQ(view->defaultSearchResultAlbumSize(), QSize(210, 284));
    appear();
    EXPECT_FALSE(view->loadingView()->isHidden());
    EXPECT_TRUE(view->loadingView()->isAnimating());
    EXPECT_TRUE(view->splashView()->isHidden());
    EXPECT_TRUE(view->currentRelatedView()->isHidden());
    EXPECT_TRUE(view->favoriteRelatedView()->isHidden());
    EXPECT_EQ(currentRefreshes, 1);
    EXPECT_EQ(favoriteRefreshes, 1);

    // The favourite list comes first while the current one is still awaited. This shows that
    // either list ends the shared loading view, and that the other section stays hidden and
    // loading on its own.
    deliverFavorite(albums(2));
    EXPECT_TRUE(view->loadingView()->isHidden()) << "the first list to arrive ends it";
    EXPECT_FALSE(view->loadingView()->isAnimating());
    EXPECT_TRUE(view->initialLoadComplete());
    EXPECT_FALSE(view->favoriteRelatedView()->isHidden());
    EXPECT_TRUE(view->currentRelatedView()->isHidden());
    EXPECT_TRUE(view->currentRelatedLoading());
    EXPECT_EQ(view->favoriteRelatedHeaderLabel()->text(), QStringLiteral("Related to your favorites"));

    // A refresh while the grid loads is ignored.
    view->refreshCurrentButton()->click();
    // Drained before counting, so that a request put off to a later turn would show up here.
    EventWait::drainPosted();
    EXPECT_EQ(currentRefreshes, 1);

    deliverCurrent(albums(3));
    EXPECT_EQ(view->currentRelatedHeaderLabel()->text(), QStringLiteral("Related to Bowie"));
    EXPECT_EQ(view->currentRelatedAlbums().size(), 3);
    EXPECT_EQ(view->currentRelatedCollectionView()->items().size(), 3);

    // Later refreshes say "Refreshing..." in their header; the loading view stays away.
    view->refreshCurrentButton()->click();
    // Checked before any event is drained: the header text and the emptied grid come from the
    // click itself.
    EXPECT_EQ(view->currentRelatedHeaderLabel()->text(), QStringLiteral("Refreshing..."));
    EXPECT_EQ(view->currentRelatedView()->headerHeight, DiscoverSection::kDefaultHeaderHeight);
    EXPECT_EQ(view->currentRelatedView()->gridHeight, 0);
    // The albums shown and the list received are held apart. A refresh empties the first and keeps
    // the second until a new list replaces it.
    EXPECT_TRUE(view->currentRelatedAlbums().isEmpty());
    EXPECT_EQ(view->possibleCurrentRelatedAlbums().size(), 3) << "the received list stays";
    EXPECT_TRUE(view->loadingView()->isHidden());
    view->refreshCurrentButton()->click();
    EventWait::drainPosted();
    EXPECT_EQ(currentRefreshes, 2) << "the second click, before the list came, did nothing";

    view->refreshFavoriteButton()->click();
    EXPECT_EQ(view->favoriteRelatedHeaderLabel()->text(), QStringLiteral("Refreshing..."));
    EventWait::drainPosted();
    EXPECT_EQ(favoriteRefreshes, 2);
    EXPECT_TRUE(view->loadingView()->isHidden());

    deliverCurrent(albums(1));
    EXPECT_EQ(view->currentRelatedHeaderLabel()->text(), QStringLiteral("Related to Bowie"));
    EXPECT_FALSE(view->currentRelatedLoading());

    // An appearance with both lists held asks for nothing.
    view->hide();
    // The favourite section was still refreshing. Its list arrives while the view is hidden, so
    // the next appearance finds neither list missing.
    deliverFavorite(albums(1));
    appear();
    EXPECT_EQ(currentRefreshes, 2);
    EXPECT_EQ(favoriteRefreshes, 2);
    EXPECT_TRUE(view->loadingView()->isHidden());
}

TEST_F(DiscoverViewTest, GridsFollowTheRowRuleTheWidestLayoutAndTheButtonsTheirLastColumn)
{
    appear();
    // At 2000 the grid is clamped to 1470, which is 7 columns: 9 albums take 2 rows, 2 x 284 =
    // 568, and the button starts at 1470 - 100 = 1370. At 1200 five columns end at 1050, so the
    // button starts at 950, not near the grid's right edge.
    const struct {
        int viewWidth;
        int albums;
        int gridWidth;
        int gridHeight;
        int buttonLeading;
    } rows[] = {
        {1000, 9, 1000, 852, 740}, {1000, 8, 1000, 568, 740}, {2000, 9, 1470, 568, 1370},
        {1200, 9, 1200, 568, 950}, {420, 3, 420, 568, 320},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.viewWidth << " wide, " << row.albums << " albums");
        view->resize(row.viewWidth, 700);
        view->windowResizing();
        // windowResizing() only schedules the new layout, so it has to be delivered before the
        // lists arrive for this width.
        EventWait::drainPosted();
        deliverCurrent(albums(row.albums));
        deliverFavorite(albums(row.albums));
        // Both sections got the same number of albums, so one set of expected numbers serves both.
        for (DiscoverSection *section : {view->currentRelatedView(), view->favoriteRelatedView()}) {
            EXPECT_EQ(section->gridWidth, row.gridWidth);
            EXPECT_EQ(section->grid()->width(), row.gridWidth);
            EXPECT_EQ(section->gridHeight, row.gridHeight);
            EXPECT_EQ(section->viewHeight, DiscoverSection::kDefaultHeaderHeight + row.gridHeight);
            EXPECT_EQ(section->buttonLeadingTarget(), row.buttonLeading);
        }
        // The smallest case has two grids of 568, already more than the 700 of the view, so the
        // rule that short content takes the view's height does not come into play here.
        EXPECT_EQ(view->contentHeight(),
                  view->headerViewHeight() + 2 * (DiscoverSection::kDefaultHeaderHeight + row.gridHeight)
                      + DiscoverResultsViewController::kSectionGap);
        EXPECT_EQ(view->contentView()->height(), view->contentHeight());
        EXPECT_EQ(view->favoriteRelatedView()->y(),
                  view->headerViewHeight() + view->currentRelatedView()->viewHeight + view->favoriteRelatedViewVerticalSpace());
    }

    // The buttons slide to their place in a quarter of a second, then nothing ticks.
    const auto settled = [this] {
        return !view->currentRelatedView()->buttonAnimating() && !view->favoriteRelatedView()->buttonAnimating();
    };
    // Lets the slides left over from the table end first, so that the animation seen below can
    // only come from the next resize.
    EXPECT_TRUE(EventWait::until(settled, 2000));
    // The last row left the buttons at 320. Going from 420 to 1000 moves their target to 740, so
    // both have a way to slide.
    view->resize(1000, 700);
    view->windowResized();
    EventWait::drainPosted();
    EXPECT_TRUE(view->currentRelatedView()->buttonAnimating());
    EXPECT_TRUE(view->favoriteRelatedView()->buttonAnimating());
    EXPECT_TRUE(EventWait::until(settled, 2000));
    EXPECT_EQ(view->refreshCurrentButton()->x(), 740);
    EXPECT_EQ(view->refreshFavoriteButton()->x(), 740);
}

TEST_F(DiscoverViewTest, AWindowResizeRelaysOnALaterTurn)
{
    appear();
    // Three albums fit in one row at 1000, where there are four columns. At 420 there are two
    // columns, so the same albums need two rows.
    deliverCurrent(albums(3));
    EXPECT_EQ(view->currentRelatedView()->gridHeight, 284);
    view->resize(420, 700);
    view->windowResizing();
    EXPECT_EQ(view->currentRelatedView()->gridWidth, 1000) << "nothing at once";
    EventWait::drainPosted();
    EXPECT_EQ(view->currentRelatedView()->gridWidth, 420);
    EXPECT_EQ(view->currentRelatedView()->gridHeight, 2 * 284) << "the row rule ran at the new width";
}

TEST_F(DiscoverViewTest, EmptyListsCollapseTheirSectionAndOnlyTheCurrentOneClosesTheGap)
{
    appear();
    deliverCurrent(albums(2));
    deliverFavorite(albums(2));
    EXPECT_EQ(view->favoriteRelatedViewVerticalSpace(), view->defaultFavoriteRelatedViewVerticalSpace());
    EXPECT_GT(view->defaultFavoriteRelatedViewVerticalSpace(), 0);

    // The favourite section is emptied first, while the current one still has albums. The gap
    // between them therefore stays, although nothing shows below it.
    deliverFavorite({});
    EXPECT_EQ(view->favoriteRelatedView()->viewHeight, 0);
    EXPECT_EQ(view->favoriteRelatedViewVerticalSpace(), view->defaultFavoriteRelatedViewVerticalSpace());
    EXPECT_FALSE(view->favoriteRelatedView()->isHidden()) << "collapsed, not hidden";
    EXPECT_TRUE(view->splashView()->isHidden());

    // With the current section empty as well, the gap would only push the favourites down, so it
    // closes.
    deliverCurrent({});
    EXPECT_EQ(view->currentRelatedView()->viewHeight, 0);
    EXPECT_EQ(view->favoriteRelatedViewVerticalSpace(), 0);
    EXPECT_FALSE(view->splashView()->isHidden()) << "both empty";
    EXPECT_EQ(view->contentHeight(), view->height()) << "short content takes the view's height";

    deliverFavorite(albums(1));
    EXPECT_TRUE(view->splashView()->isHidden());
    // The current section's height and the gap are both 0, so the favourites start directly under
    // the header.
    EXPECT_EQ(view->favoriteRelatedView()->y(), view->headerViewHeight());
}

TEST_F(DiscoverViewTest, TheContentGrowsWithEachListThatArrives)
{
    // Lower than the two sections will be together, so the content has to grow past the view as
    // the lists arrive.
    view->resize(1000, 400);
    appear();
    deliverCurrent(albums(4));
    // After one list the content may still be shorter than the view, in which case it takes the
    // view's 400.
    EXPECT_EQ(view->contentHeight(), std::max(400, view->headerViewHeight() + sectionHeights()));
    deliverFavorite(albums(12));
    EXPECT_EQ(view->favoriteRelatedView()->gridHeight, 3 * 284);
    EXPECT_EQ(view->contentHeight(), view->headerViewHeight() + sectionHeights())
        << "the second list is not laid out past the scrollable end";
    EXPECT_EQ(view->contentView()->height(), view->contentHeight());
    // A longer list in place of a shown one: 8 albums take two rows where 4 took one, so the
    // content grows by another 284.
    deliverCurrent(albums(8));
    EXPECT_EQ(view->contentHeight(), view->headerViewHeight() + sectionHeights());
}

TEST_F(DiscoverViewTest, AlbumsNoServiceCanPlayWaitAndJoinTheirGridAlone)
{
    setAvailable(kSpotify);
    appear();
    // Neither album has Spotify, the one source switched on, so both wait outside the grid.
    const AlbumPtr waiting = listAlbum(QStringLiteral("Waiting"), kITunes);
    deliverCurrent({waiting, listAlbum(QStringLiteral("Rdio"), kRdio)});
    EXPECT_TRUE(view->currentRelatedAlbums().isEmpty());
    EXPECT_EQ(view->currentRelatedView()->viewHeight, 0) << "collapsed";
    EXPECT_EQ(view->processingCurrentRelatedAlbums().size(), 2);
    // The view makes itself the delegate of a waiting album; this is how it hears that the album
    // has gained a source.
    EXPECT_EQ(waiting->delegate(), view.get());

    // No list and no notification follows: the change reaches the view through the delegate, and
    // only this album joins the grid.
    waiting->insertSourceType(kSpotify);
    EXPECT_EQ(albumNames(view->currentRelatedAlbums()), QStringList{QStringLiteral("Waiting")});
    EXPECT_EQ(view->currentRelatedView()->gridHeight, 284);
    EXPECT_EQ(view->favoriteRelatedViewVerticalSpace(), view->defaultFavoriteRelatedViewVerticalSpace());
    EXPECT_EQ(view->currentRelatedCollectionView()->items().size(), 1);

    // Rdio switched on: the list is checked again and shows in its own order.
    setAvailable(kSpotify | kRdio);
    // The whole received list is filtered again instead of the newcomer being appended, so the
    // order is that of the list.
    EXPECT_EQ(albumNames(view->currentRelatedAlbums()), (QStringList{QStringLiteral("Waiting"), QStringLiteral("Rdio")}));
    EXPECT_TRUE(view->processingCurrentRelatedAlbums().isEmpty());
}

TEST_F(DiscoverViewTest, StaleAndRepeatedAlbumsNeverReachAGrid)
{
    setAvailable(kSpotify);
    appear();
    // A list naming one album twice, and an album that waits through two source checks.
    const AlbumPtr twice = listAlbum(QStringLiteral("Twice"), kSpotify);
    const AlbumPtr waiting = listAlbum(QStringLiteral("Waiting"), kITunes);
    // Four entries for two albums: one "Twice" is shown and one "Waiting" waits, as the repeats
    // are dropped on both sides.
    deliverFavorite({twice, waiting, twice, waiting});
    EXPECT_EQ(albumNames(view->favoriteRelatedAlbums()), QStringList{QStringLiteral("Twice")});
    // Each post checks the received list again. Done twice, it would pile up entries if a check
    // added to the waiting albums without looking for those already there.
    post(PlayerController::kAvailableSourcesChangedNotification);
    post(PlayerController::kAvailableSourcesChangedNotification);
    EXPECT_EQ(view->processingFavoriteRelatedAlbums().size(), 1);
    waiting->insertSourceType(kSpotify);
    EXPECT_EQ(albumNames(view->favoriteRelatedAlbums()), (QStringList{QStringLiteral("Twice"), QStringLiteral("Waiting")}));
    // Calls the delegate method directly, as a further change of an album that is already in the
    // grid would.
    view->musicItemUpdated(waiting.get());
    EXPECT_EQ(view->favoriteRelatedAlbums().size(), 2) << "a shown album is not added again";

    // An album of a replaced list that becomes playable later joins no grid.
    const AlbumPtr old = listAlbum(QStringLiteral("Old"), kRdio);
    deliverFavorite({old});
    EXPECT_EQ(old->delegate(), view.get());
    deliverFavorite({listAlbum(QStringLiteral("New"), kSpotify)});
    // Replacing a list lets go of the albums that waited in it, so a later change of "Old" no
    // longer reaches the view.
    EXPECT_EQ(old->delegate(), nullptr);
    old->insertSourceType(kSpotify);
    EXPECT_EQ(albumNames(view->favoriteRelatedAlbums()), QStringList{QStringLiteral("New")});
    EXPECT_TRUE(view->processingFavoriteRelatedAlbums().isEmpty());

    // One album waiting in both grids: a new list for one keeps it waiting in the other.
    const AlbumPtr shared = listAlbum(QStringLiteral("Shared"), kRdio);
    deliverCurrent({shared});
    deliverFavorite({shared});
    // An album has a single delegate, shared by both grids. It may be cleared only when neither
    // grid still waits for the album, otherwise the favourite grid would never hear of the Spotify
    // source added below.
    deliverCurrent({});
    EXPECT_EQ(shared->delegate(), view.get());
    shared->insertSourceType(kSpotify);
    EXPECT_EQ(albumNames(view->favoriteRelatedAlbums()), QStringList{QStringLiteral("Shared")});
    EXPECT_TRUE(view->currentRelatedAlbums().isEmpty());
}

TEST_F(DiscoverViewTest, TheLinkTakesITunesAwayWhileLinkedAndTheLibraryGivesItBack)
{
    // With iTunes as the only source switched on, an album that loses it leaves its grid even if
    // it also has Spotify, as "Mixtape" does.
    setAvailable(kITunes);
    appear();
    // Name, album, artist and persistent ID are those of the one song in this program's library,
    // so the look-up after the link ends can find it again.
    const TrackPtr intro = Track::iTunesTrack(QStringLiteral("t"), QStringLiteral("0000000000000001"),
                                              QStringLiteral("Intro"), QStringLiteral("Mixtape"),
                                              QStringLiteral("Guest"), 200, false, 1);
    const AlbumPtr mixtape = Album::create(kITunes | kSpotify, QStringLiteral("m"), QStringLiteral("Mixtape"),
                                           QStringLiteral("Guest"), std::nullopt, false);
    mixtape->setTracks({intro});
    // Its artist and name are not in the library, so nothing can give its iTunes type back.
    const AlbumPtr elsewhere = Album::create(kITunes, QStringLiteral("e"), QStringLiteral("Elsewhere"),
                                             QStringLiteral("Nobody"), std::nullopt, false);
    deliverCurrent({mixtape});
    deliverFavorite({elsewhere, mixtape});
    EXPECT_EQ(view->favoriteRelatedAlbums().size(), 2);

    // The look-ups run on the play-key queue and their results come back as posted events. The
    // queue must be idle first and the events drained after, or the checks could run before the
    // results are in.
    const auto settle = [] {
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(ModelQueues::kPlayKeyQueueLabel)));
        EventWait::drainPosted();
    };
    // Setting the remote player makes the link, and the notification after it tells the view to
    // look. The same pair with a null player ends the link further down.
    PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    post(SocketController::kServerConnectionChangedNotification);
    settle();
    EXPECT_FALSE(mixtape->isAlbumType(kITunes));
    EXPECT_FALSE(elsewhere->isAlbumType(kITunes));
    EXPECT_FALSE(intro->isTrackType(kITunes));
    EXPECT_EQ(intro->iTunesPlayKey(), std::nullopt);
    EXPECT_TRUE(view->currentRelatedAlbums().isEmpty());
    EXPECT_TRUE(view->favoriteRelatedAlbums().isEmpty());

    // This also restores the shared player controller, which outlives the test, to its unlinked
    // state.
    PlayerController::sharedController().setRemotePlayer(nullptr);
    post(SocketController::kServerConnectionChangedNotification);
    settle();
    EXPECT_TRUE(mixtape->isAlbumType(kITunes));
    EXPECT_EQ(intro->iTunesPlayKey(), QStringLiteral("0000000000000001"));
    EXPECT_FALSE(elsewhere->isAlbumType(kITunes)) << "not in the library";
    EXPECT_EQ(albumNames(view->currentRelatedAlbums()), QStringList{QStringLiteral("Mixtape")});
    EXPECT_EQ(albumNames(view->favoriteRelatedAlbums()), QStringList{QStringLiteral("Mixtape")});
}

TEST_F(DiscoverViewTest, AWheelStepMovesTheHoverToWhatIsNowUnderThePointer)
{
    appear();
    deliverCurrent(albums(2));
    deliverFavorite(albums(2));
    HoverTextButton *currentButton = view->refreshCurrentButton();
    HoverTextButton *favoriteButton = view->refreshFavoriteButton();
    // Passing null puts the pointer 50 pixels above and to the left of the view, where there is no
    // button.
    const auto wheelAt = [this](QWidget *over) {
        const QPointF local = over ? QPointF(over->rect().center()) : QPointF(-50, -50);
        const QPointF global = over ? over->mapToGlobal(local) : view->mapToGlobal(local);
        // The position is given in the view's own coordinates and in global ones, both from the
        // same point. An angle delta of -120 is one notch of an ordinary wheel.
        QWheelEvent event(view->mapFromGlobal(global), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The handler is called directly, and the test sends no mouse moves, so the hover has to
        // be worked out from the position in the wheel event.
        view->mouseOverScrollViewDidScroll(&event);
    };
    wheelAt(currentButton);
    EXPECT_TRUE(currentButton->mouseOver());
    EXPECT_FALSE(favoriteButton->mouseOver());
    // Going straight from one button to the other checks both halves: the new one is hovered and
    // the old one is let go.
    wheelAt(favoriteButton);
    EXPECT_FALSE(currentButton->mouseOver());
    EXPECT_TRUE(favoriteButton->mouseOver());
    wheelAt(nullptr);
    EXPECT_FALSE(favoriteButton->mouseOver());
}

} // namespace
