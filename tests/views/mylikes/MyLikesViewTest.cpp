// The favourites list: splash or list, heights, sorting with the header's arrows, hover.

#include "views/cells/RowFixtures.h"

#include "model/CoreDataController.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "platform/NotificationCenter.h"
#include "services/reporting/DataReporter.h"
#include "support/QtMouseClicks.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/cells/MainFavoriteSongCell.h"
#include "views/controls/HoverTextButton.h"
#include "views/mylikes/MyLikesPage.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Arrow = HoverTextButtonArrowType;

// Tests the list's layout, order and highlight with favourites that no service can play. The store
// calls and header clicks are checked straight after they return, without waiting, so the view has
// to rebuild its list within the call. Only the background work the saves and rows start is waited
// for, in the destructor.
class MyLikesViewTest : public ::testing::Test
{
protected:
    MyLikesViewTest()
    {
        // Nothing can play: the rows start no Spotify search; one would go to a closed port.
        playback.available = ItemSourceType::None;
        qputenv("TROVINE_HOST_SPOTIFY", "http://127.0.0.1:9");
    }
    ~MyLikesViewTest() override
    {
        // Each save starts a discovery refresh and each row its look-ups: let them end while
        // the store stands.
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(ModelQueues::kPlayKeyQueueLabel)));
        EventWait::drainPosted();
        // Cleared only after the waits above. The controller is shared by the program, so the sort
        // has to be reset too: the header test ends sorted by album, while others expect the order
        // by name, a, b, c.
        store().set_favoriteTracks(std::nullopt);
        qunsetenv("TROVINE_HOST_SPOTIFY");
        store().setFavoriteTrackSortAscending(true);
        store().setFavoriteTrackSortOption(FavoriteTrackSortOptions::TrackName);
    }

    static CoreDataController &store() { return CoreDataController::sharedController(); }

    // Likes, or unlikes when liked (as the heart does): favourites of no service (so no look-up can find anything here).
    void like(const QString &name, const QString &artist, const QString &album)
    {
        const std::shared_ptr<Track> track =
            Track::UnknownTrack(name, name, album, artist, 0, false, 0);
        store().toggleFavoriteTrack(track, ReportEventLocation::Window);
    }


    // Reads the names of the rows that exist at the moment, so it equals the whole list only while
    // all rows fit the view, as the three or four rows of its callers do.
    static QStringList shownNames(MyLikesResultsViewController &view)
    {
        QStringList names;
        for (int row : view.favoriteTrackTable()->realisedRows())
            if (auto *cell = qobject_cast<MainFavoriteSongCell *>(view.favoriteTrackTable()->viewAtRow(row)))
                names << cell->trackName()->text();
        return names;
    }

    // Gives the arrows in the order name, artist, album. The header cell is asked for at each call
    // because a store save rebuilds the header row, and a pointer kept from before might be stale.
    static QList<Arrow> arrows(MyLikesResultsViewController &view)
    {
        SearchHeaderCell *header = view.searchHeaderCell();
        return {header->nameButton()->arrowType(), header->artistButton()->arrowType(),
                header->albumButton()->arrowType()};
    }

    // The temporary folders come first, so they exist before the store is set up and go away after
    // it.
    TemporaryXdgFolders xdg;
    TemporaryStore favourites;
    RecordingPlayRequests playback;
};

TEST_F(MyLikesViewTest, AnEmptyStoreShowsTheSplashAndNoRows)
{
    auto view = shownMyLikes();
    EXPECT_FALSE(view->splashView()->isHidden());
    EXPECT_TRUE(view->trackResultView()->isHidden());
    EXPECT_EQ(view->favoriteHeaderTable()->numberOfRows(), 0);
    EXPECT_EQ(view->constraints().trackTableHeightConstraint, 0);
    // The sort header's height counts even with no list.
    EXPECT_EQ(view->constraints().trackViewHeightConstraint, SearchHeaderCell::kHeight);
    // The content fills the view while that is taller than the two headers, here 600. At a height
    // of 60 it stops shrinking at their sum, so the larger of the two values counts.
    EXPECT_EQ(view->constraints().contentHeightConstraint, 600);
    view->resize(900, 60);
    EXPECT_EQ(view->constraints().contentHeightConstraint,
              MyLikesResultsViewController::kHeaderViewHeight + SearchHeaderCell::kHeight);
}

TEST_F(MyLikesViewTest, ThreeFavouritesMakeTheListAndRemovingTheLastShowsTheSplash)
{
    // The three columns give different orders: by name a, b, c; by artist c, b, a; by album c, a,
    // b. A sort by the wrong column therefore shows in the names.
    like(QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("3"));
    like(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("2"));
    like(QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("1"));
    auto view = shownMyLikes();
    EXPECT_TRUE(view->splashView()->isHidden());
    EXPECT_EQ(view->favoriteHeaderTable()->numberOfRows(), 1);
    // Three rows of 42 pixels.
    EXPECT_EQ(view->constraints().trackTableHeightConstraint, 126);
    EXPECT_EQ(shownNames(*view), (QStringList{"a", "b", "c"}));
    auto *row = qobject_cast<MainFavoriteSongCell *>(view->favoriteTrackTable()->viewAtRow(0));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->alertIcon()->isHidden()) << "no service can play it";

    // Unliking each (as the row's heart does) saves the store and rebuilds the list.
    like(QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("3"));
    like(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("2"));
    EXPECT_EQ(shownNames(*view), QStringList{"c"});
    like(QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("1"));
    EXPECT_FALSE(view->splashView()->isHidden());
    EXPECT_EQ(view->constraints().trackTableHeightConstraint, 0);
}

TEST_F(MyLikesViewTest, HeaderClicksSortAndSetTheArrows)
{
    like(QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("3"));
    like(QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("2"));
    like(QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("1"));
    auto view = shownMyLikes();
    ASSERT_NE(view->searchHeaderCell(), nullptr);
    // Each step starts from the state the one before left, so their order matters. The list begins
    // sorted by name, ascending, so the first click reverses it and gives Up. Another column
    // starts ascending with Down: artists x, y, z give c, b, a. A second click on it reverses to
    // a, b, c with Up, and albums 1, 2, 3 then give c, a, b.
    const struct {
        void (SearchHeaderCell::*click)();
        QList<Arrow> arrows;
        QStringList order;
    } steps[] = {
        {&SearchHeaderCell::nameButtonSelected, {Arrow::Up, Arrow::None, Arrow::None}, {"c", "b", "a"}},
        {&SearchHeaderCell::artistButtonSelected, {Arrow::None, Arrow::Down, Arrow::None}, {"c", "b", "a"}},
        {&SearchHeaderCell::artistButtonSelected, {Arrow::None, Arrow::Up, Arrow::None}, {"a", "b", "c"}},
        {&SearchHeaderCell::albumButtonSelected, {Arrow::None, Arrow::None, Arrow::Down}, {"c", "a", "b"}},
    };
    for (const auto &step : steps) {
        (view->searchHeaderCell()->*step.click)();
        EXPECT_EQ(arrows(*view), step.arrows);
        EXPECT_EQ(shownNames(*view), step.order);
    }
    // A store save rebuilds the header row; its arrows stay.
    like(QStringLiteral("d"), QStringLiteral("w"), QStringLiteral("0"));
    // The new favourite is the fourth, so the table grows to 4 × 42 = 168.
    EXPECT_EQ(arrows(*view), (QList<Arrow>{Arrow::None, Arrow::None, Arrow::Down}));
    EXPECT_EQ(view->constraints().trackTableHeightConstraint, 168);
}

TEST_F(MyLikesViewTest, HoverHighlightsOneRowAndLeavingClearsIt)
{
    for (int i = 0; i < 4; ++i)
        like(QStringLiteral("Song %1").arg(i), QStringLiteral("A"), QStringLiteral("B"));
    auto view = shownMyLikes();
    ResultTableView *table = view->favoriteTrackTable();
    // Collects all highlighted rows, not just the first, so comparing with a list of one also
    // fails when the row lit before stays lit. The cast is used unchecked: the table's rows must
    // be SearchResultCells.
    const auto lit = [table] {
        QList<int> rows;
        for (int row : table->realisedRows())
            if (qobject_cast<SearchResultCell *>(table->viewAtRow(row))->highlighted())
                rows << row;
        return rows;
    };
    view->mouseOverRow(2, table);
    EXPECT_EQ(lit(), QList<int>{2});
    view->mouseOverRow(1, table);
    EXPECT_EQ(lit(), QList<int>{1});
    // A row of -1 means that the pointer is over no row, and clears the highlight just as
    // mouseOverNothing does below.
    view->mouseOverRow(-1, table);
    EXPECT_TRUE(lit().isEmpty());
    view->mouseOverRow(3, table);
    view->mouseOverNothing(table);
    EXPECT_TRUE(lit().isEmpty());
    // The header table's reports are not the list's.
    view->mouseOverRow(0, view->favoriteHeaderTable());
    EXPECT_TRUE(lit().isEmpty());
}

TEST_F(MyLikesViewTest, AWheelStepUnderAStillPointerMovesTheHighlight)
{
    // Thirty rows of 42 pixels make 1260, more than the 600 pixel view, so there is something to
    // scroll.
    for (int i = 0; i < 30; ++i)
        like(QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("A"), QStringLiteral("B"));
    auto view = shownMyLikes();
    ResultTableView *table = view->favoriteTrackTable();
    // 20 pixels into row 3: y is 146 and that row covers 126 to 167. The point is mapped to the
    // view's coordinates because the mouse events are sent to the view, not to the table.
    const QPoint pointer = table->viewport()->mapTo(view.get(), QPoint(100, 3 * 42 + 20));
    QtMouseClicks::move(view.get(), pointer);
    const auto lit = [table] {
        QList<int> rows;
        for (int row : table->realisedRows())
            if (qobject_cast<SearchResultCell *>(table->viewAtRow(row))->highlighted())
                rows << row;
        return rows;
    };
    // Makes sure that the pointer really lit row 3 first, since the check after the wheel would
    // otherwise prove no move.
    ASSERT_EQ(lit(), QList<int>{3});
    QtMouseClicks::wheel(view.get(), pointer, -1);
    const int scrolled = view->scrollView()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // Works out the row under the unmoved pointer: adding the scroll gives its place in the
    // content, and taking off both headers gives its place in the list. Unscrolled this is 146 /
    // 42 = 3; after a scroll of 60 it would be 206 / 42 = 4. A scroll of less than 22 would stay
    // on row 3, which the next check rules out.
    const int rowNow = (pointer.y() + scrolled - int(MyLikesResultsViewController::kHeaderViewHeight)
                        - SearchHeaderCell::kHeight)
        / 42;
    EXPECT_NE(rowNow, 3);
    EXPECT_EQ(lit(), QList<int>{rowNow});
}

} // namespace
