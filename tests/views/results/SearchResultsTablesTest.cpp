// The search results' tables: rows, fills, sorting, the highlight under the pointer, the
// snapshot that outlives a search start, and the rows realised only where the page shows.

#include "views/results/ResultPages.h"

#include "model/CoreDataController.h"
#include "support/QtMouseClicks.h"
#include "views/cells/MainSearchResultSongCell.h"
#include "views/cells/PandoraItemMainCell.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/controls/SearchResultNavView.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/cells/AlbumCollectionViewItem.h"
#include "views/controls/HoverButton.h"

#include <QCoreApplication>
#include <QCursor>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Arrow = HoverTextButtonArrowType;

// Feeds lists to a results page through search and reads the song and Pandora tables back from the
// cells they hold at that moment. A test makes the page with shownPage, lets a search finish, then
// looks at the cells, the header arrows or the calls that playback recorded. Pointer tests turn a
// row number into a window point, send it to the page and collect the highlighted rows. The
// members are built in the order written and torn down in reverse, so xdg outlasts the other two.
class SearchResultsTablesTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback;
    SearchDriver search;
};

// The cast gives nullptr both when the table has no cell for the row and when the cell is of
// another class. Callers that go straight through the pointer rely on the row having a song cell.
MainSearchResultSongCell *songRow(SearchResultsViewController &view, int row)
{
    return qobject_cast<MainSearchResultSongCell *>(view.searchResultTrackTable()->viewAtRow(row));
}

PandoraItemMainCell *pandoraRow(SearchResultsViewController &view, int row)
{
    return qobject_cast<PandoraItemMainCell *>(view.searchResultPandoraTable()->viewAtRow(row));
}

// The pointer's place over row `row` of `table`, in the page's window.
QPoint overRow(ResultTableView *table, int row)
{
    // Rows are 42 high, so 20 down from a row's top falls near its middle: row 3 gives y 146,
    // within 126 to 167. mapTo uses the table's place at the time of the call, so after a scroll
    // the same point lies over another row.
    return table->viewport()->mapTo(table->window(), QPoint(100, row * 42 + 20));
}

QList<int> highlightedRows(SearchResultsViewController &view)
{
    QList<int> rows;
    // Only realised rows are asked, so each has a cell to look at. Returning the whole list lets a
    // test notice an old row that kept its highlight beside the new one.
    for (int row : view.searchResultTrackTable()->realisedRows()) {
        if (songRow(view, row)->highlighted())
            rows << row;
    }
    return rows;
}

TEST_F(SearchResultsTablesTest, RowCountsFollowTheListsAndUnknownIdentifiersGiveNothing)
{
    auto view = shownPage(QSize(1000, 700));
    search.finish({}, someAlbums(2), {});
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchResultTrackTable()), 0);
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchHeaderTable()), 0);
    EXPECT_EQ(view->searchHeaderCell(), nullptr);

    search.finish(someTracks(25), {}, someStations(3));
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchResultTrackTable()), 25);
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchHeaderTable()), 1);
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchResultPandoraTable()), 3);
    EXPECT_EQ(view->numberOfRowsInTableView(view->searchPandoraHeaderTable()), 1);
    EXPECT_NE(view->searchHeaderCell(), nullptr);
    EXPECT_EQ(view->searchHeaderCell()->delegate(), view.get());
    EXPECT_EQ(view->searchPandoraHeaderCell()->delegate(), view.get());

    // A table the page doesn't own. The methods must tell tables apart and answer 0 or nullptr,
    // for a null table too, instead of falling back on one of their own lists.
    ResultTableView other(QStringLiteral("Other"), QStringLiteral("OtherColumn"));
    EXPECT_EQ(view->numberOfRowsInTableView(&other), 0);
    EXPECT_EQ(view->numberOfRowsInTableView(nullptr), 0);
    EXPECT_EQ(view->viewForRow(&other, QStringLiteral("OtherColumn"), 0), nullptr);
    EXPECT_EQ(view->viewForRow(view->searchResultTrackTable(), QString(), 0), nullptr);
    // With 25 songs the rows run from 0 to 24, so 25 is the first index past the end.
    EXPECT_EQ(view->viewForRow(view->searchResultTrackTable(), QStringLiteral("SearchColumnSong"), 25), nullptr);
}

TEST_F(SearchResultsTablesTest, TheSongFillGivesGapsByTheTracksTypes)
{
    // The widths stand in the order iTunes, Spotify, Rdio. A width is 32 only when the track has
    // the service and the service is available, while a gap goes by the track's types alone: in
    // the first row iTunes is unavailable and 0 wide, yet Spotify's gap stays 4. A track with
    // Spotify alone has no icon before it, so its gap is 0.
    const struct {
        const char *name;
        ItemSourceType types;
        ItemSourceType available;
        qreal widths[3];
        qreal spotifyGap, rdioGap;
    } rows[] = {
        {"iTunes+Spotify, only Spotify available", kITunes | kSpotify, kSpotify, {0, 32, 0}, 4, 0},
        {"iTunes+Spotify, both available", kITunes | kSpotify, kITunes | kSpotify, {32, 32, 0}, 4, 0},
        {"Spotify only", kSpotify, kAll, {0, 32, 0}, 0, 0},
        {"Spotify+Rdio, Spotify unavailable", kSpotify | kRdio, kITunes | kRdio, {0, 0, 32}, 0, 4},
    };
    auto view = shownPage(QSize(1000, 700));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        playback.available = row.available;
        MainSearchResultSongCell *cell = view->makeTrackCell(makeTrack(QStringLiteral("Song"), row.types));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->iTunesIconWidthConstraint(), row.widths[0]);
        EXPECT_EQ(cell->spotifyIconWidthConstraint(), row.widths[1]);
        EXPECT_EQ(cell->rdioIconWidthConstraint(), row.widths[2]);
        EXPECT_EQ(cell->iTunesIcon()->isHidden(), row.widths[0] == 0);
        EXPECT_EQ(cell->spotifyIconSpacingConstraint(), row.spotifyGap);
        EXPECT_EQ(cell->rdioIconSpacingConstraint(), row.rdioGap);
    }
}

TEST_F(SearchResultsTablesTest, TheHeartShowsAStoredFavourite)
{
    TemporaryStore store;
    const auto tracks = someTracks(2);
    // Toggled before the search finishes, so the heart's state has to come from the fill of the
    // row and not from a click on it.
    CoreDataController::sharedController().toggleFavoriteTrack(tracks[0], ReportEventLocation::Window);
    ASSERT_TRUE(tracks[0]->isFavoriteTrack());
    auto view = shownPage(QSize(1000, 700));
    search.finish(tracks, {}, {});
    const auto *favourite = songRow(*view, 0);
    EXPECT_TRUE(favourite->favoriteButton()->isChecked());
    EXPECT_EQ(favourite->favoriteButton()->toolTip(), QStringLiteral("Unfavorite track"));
    EXPECT_FALSE(favourite->favoriteButton()->isHidden());
    const auto *other = songRow(*view, 1);
    EXPECT_FALSE(other->favoriteButton()->isChecked());
    EXPECT_EQ(other->favoriteButton()->toolTip(), QStringLiteral("Favorite track"));
    EXPECT_TRUE(other->favoriteButton()->isHidden());
    EXPECT_EQ(favourite->musicItem(), tracks[0]);
}

TEST_F(SearchResultsTablesTest, HeaderClicksSortAndMarkTheSortedColumn)
{
    auto view = shownPage(QSize(1000, 700));
    QList<TrackPtr> tracks;
    // The order b, a, c is neither ascending nor descending, so a or c in the first row can only
    // come from a sort.
    tracks << makeTrack(QStringLiteral("b"), kAll) << makeTrack(QStringLiteral("a"), kAll)
           << makeTrack(QStringLiteral("c"), kAll);
    search.finish(tracks, {}, someStations(3));
    SearchHeaderCell *header = view->searchHeaderCell();
    ASSERT_NE(header, nullptr);
    // Reads the arrows afresh on each call, in the order name, artist, album. It is used again
    // after another search, so it relies on the same header cell living through sorts and reloads.
    const auto arrows = [header] {
        return std::vector<Arrow>{header->nameButton()->arrowType(), header->artistButton()->arrowType(),
                                  header->albumButton()->arrowType()};
    };
    // The first click on a column sorts ascending and shows Down, the second sorts descending and
    // shows Up. A click on another column starts at Down again and clears the old arrow.
    QtMouseClicks::click(header->artistButton());
    EXPECT_EQ(arrows(), (std::vector<Arrow>{Arrow::None, Arrow::Down, Arrow::None}));
    EXPECT_EQ(songRow(*view, 0)->artistName()->text(), QStringLiteral("Artist of a"));
    QtMouseClicks::click(header->artistButton());
    EXPECT_EQ(arrows(), (std::vector<Arrow>{Arrow::None, Arrow::Up, Arrow::None}));
    EXPECT_EQ(songRow(*view, 0)->artistName()->text(), QStringLiteral("Artist of c"));
    QtMouseClicks::click(header->nameButton());
    EXPECT_EQ(arrows(), (std::vector<Arrow>{Arrow::Down, Arrow::None, Arrow::None}));
    EXPECT_EQ(songRow(*view, 0)->trackName()->text(), QStringLiteral("a"));

    PandoraItemMainHeaderCell *pandoraHeader = view->searchPandoraHeaderCell();
    ASSERT_NE(pandoraHeader, nullptr);
    view->scrollView()->verticalScrollBar()->setValue(view->scrollView()->verticalScrollBar()->maximum());
    QtMouseClicks::click(pandoraHeader->nameButton());
    EXPECT_EQ(pandoraHeader->nameButton()->arrowType(), Arrow::Down);
    QtMouseClicks::click(pandoraHeader->nameButton());
    EXPECT_EQ(pandoraHeader->nameButton()->arrowType(), Arrow::Up);
    EXPECT_EQ(pandoraRow(*view, 0)->pandoraItem()->name(), QStringLiteral("Station 2"));

    // A new search clears the sort; its finish takes the arrows away.
    search.start();
    search.finish(tracks, {}, {});
    EXPECT_EQ(arrows(), (std::vector<Arrow>{Arrow::None, Arrow::None, Arrow::None}));
}

TEST_F(SearchResultsTablesTest, ThePointerHighlightsOneRowAtATime)
{
    auto view = shownPage(QSize(1000, 700));
    search.finish(someTracks(8), {}, someStations(4));
    ResultTableView *songs = view->searchResultTrackTable();
    for (int row = 0; row < 5; ++row) {
        QtMouseClicks::move(view.get(), overRow(songs, row));
        EXPECT_EQ(highlightedRows(*view), QList<int>{row});
    }
    // Over the table's empty width beside the rows there is no row: nothing is highlighted.
    view->mouseOverRow(-1, songs);
    EXPECT_TRUE(highlightedRows(*view).isEmpty());
    QtMouseClicks::move(view.get(), overRow(songs, 2));
    EXPECT_EQ(highlightedRows(*view), QList<int>{2});
    QtMouseClicks::move(view.get(), QPoint(500, 10)); // over the bar
    EXPECT_TRUE(highlightedRows(*view).isEmpty());

    // Must come before overRow is asked for the Pandora table, since the point depends on where
    // the jump leaves that table.
    view->showPandoraResultView();
    ResultTableView *pandora = view->searchResultPandoraTable();
    QtMouseClicks::move(view.get(), overRow(pandora, 1));
    EXPECT_TRUE(pandoraRow(*view, 1)->highlighted());
    EXPECT_FALSE(pandoraRow(*view, 0)->highlighted());
    QtMouseClicks::move(view.get(), overRow(pandora, 3));
    EXPECT_TRUE(pandoraRow(*view, 3)->highlighted());
    EXPECT_FALSE(pandoraRow(*view, 1)->highlighted());
}

TEST_F(SearchResultsTablesTest, AWheelStepUnderAStillPointerMovesTheHighlightAndTheBar)
{
    auto view = shownPage(QSize(1000, 500));
    search.finish(someTracks(30), someAlbums(8), {});
    view->trackExpandButtonSelected();
    ResultTableView *songs = view->searchResultTrackTable();
    const QPoint pointer = overRow(songs, 3);
    QtMouseClicks::move(view.get(), pointer);
    ASSERT_EQ(highlightedRows(*view), QList<int>{3});
    // Puts the bar in the wrong state on purpose. Otherwise it could stand at Songs already, and
    // the last check would pass even if the wheel step left the bar alone.
    view->navView()->setState(SearchResultNavViewState::Albums);

    QtMouseClicks::wheel(view.get(), pointer, -1);
    const int scrolled = view->scrollPosition();
    ASSERT_GT(scrolled, 0);
    // Turns the fixed window point into a row: take off the bar's height, add the scroll, take off
    // the header's 30 and divide by 42. With a bar 44 high, the point over row 3 has y 220;
    // scrolled by 120 it lies on (220 - 44 + 120 - 30) / 42 = 6. A scroll of 22 is enough to leave
    // row 3.
    const int rowNow = (pointer.y() - view->constraints().navViewHeightConstraint + scrolled - 30) / 42;
    EXPECT_EQ(highlightedRows(*view), QList<int>{rowNow});
    EXPECT_NE(rowNow, 3);
    EXPECT_EQ(view->navView()->state(), SearchResultNavViewState::Songs);
}

TEST_F(SearchResultsTablesTest, AWheelStepOverTheGridTakesTheTilesOutOfTheirHoverLook)
{
    auto view = shownPage(QSize(1000, 500));
    search.finish({}, someAlbums(12), {});
    SearchCollectionView *grid = view->searchResultAlbumCollectionView();
    ASSERT_FALSE(grid->items().isEmpty());
    // A QPointer turns null when its object is deleted, so if scrolling replaced the tile the test
    // stops at the assertion below instead of reading a dead button.
    QPointer<AlbumCollectionViewItem> tile = grid->items().first();
    tile->quickPlayButton()->setMouseOver(true);
    QtMouseClicks::wheel(view.get(), grid->mapTo(view.get(), QPoint(100, 300)), -1);
    ASSERT_GT(view->scrollPosition(), 0);
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->quickPlayButton()->mouseOver());
}

// The controller empties its lists when a search starts and the view reloads only at the
// finish: until then the rows answer from the view's own snapshot.
TEST_F(SearchResultsTablesTest, ASearchStartLeavesTheShownRowsSafe)
{
    auto view = shownPage(QSize(1000, 700));
    QList<TrackPtr> tracks = someTracks(25);
    const std::weak_ptr<Track> first = tracks.first();
    search.finish(tracks, {}, {});
    // Drops the test's own references. Otherwise this list would keep the first track alive, and
    // the weak pointer would say nothing about whether the page holds it.
    tracks.clear();
    search.start();
    ASSERT_TRUE(search.controller().searchTracks().isEmpty());

    ResultTableView *table = view->searchResultTrackTable();
    // 25 rows of 42 make 1050, so the whole list counts as visible and row 20, used below, has a
    // cell too.
    table->setVisibleRange(0, 25 * 42);
    // The section has no height while loading: each row is painted on its own.
    QImage image(1000, 40, QImage::Format_ARGB32_Premultiplied);
    // The pixels are not looked at: painting only has to get through for rows whose tracks the
    // controller has already let go. Hovering and selecting are then tried on the same rows.
    for (int row : table->realisedRows())
        table->viewAtRow(row)->render(&image);
    view->mouseOverRow(20, table);
    ASSERT_NE(songRow(*view, 0), nullptr);
    songRow(*view, 0)->rowSelected();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayTrack Song 0000")});
    EXPECT_FALSE(first.expired());
    EXPECT_EQ(view->viewForRow(table, SearchResultsViewController::kSearchResultTrackColumnIdentifier, 25), nullptr);

    // An empty finish replaces the snapshot, so the rows kept through the loading must go now.
    search.finish({}, {}, {});
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_TRUE(table->realisedRows().isEmpty());
}

TEST_F(SearchResultsTablesTest, AThousandSongsRealiseOnlyTheRowsInViewAndReuseThemCleanly)
{
    auto view = shownPage(QSize(1000, 600));
    TemporaryStore store;
    // Neighbouring tracks differ in their services, so a row reused for another track has
    // other icons to show.
    const ItemSourceType serviceSets[] = {kITunes, kSpotify | kRdio, kAll, kRdio, kITunes | kSpotify, kSpotify,
                                          kITunes | kRdio};
    QList<TrackPtr> tracks;
    // The service sets come round every seven tracks: i = 7 is Song 0007 with the first set again.
    // A cell reused for a row that is not a multiple of seven away therefore gets a different set.
    for (int i = 0; i < 1000; ++i)
        tracks << makeTrack(QStringLiteral("Song %1").arg(i, 4, 10, QLatin1Char('0')), serviceSets[i % 7], i + 1);
    // One favourite among a thousand: a cell that showed row 7 must lose its heart when another
    // row takes it over.
    CoreDataController::sharedController().toggleFavoriteTrack(tracks[7], ReportEventLocation::Window);
    search.finish(tracks, {}, {});
    // Needed for the sweep below: collapsed, the section stops at 408, the header and nine rows,
    // and later rows would not come into view.
    view->trackExpandButtonSelected();
    ResultTableView *table = view->searchResultTrackTable();
    const int viewport = view->scrollView()->viewport()->height();
    // Whole rows plus a cut one at either end: a page 556 high gives 556 / 42 = 13, so 15. The
    // limit adds the margin above and below and does not grow with the list.
    const int inView = viewport / 42 + 2;
    const int limit = inView + 2 * ResultTableView::kRealiseMargin;

    QScrollBar *bar = view->scrollView()->verticalScrollBar();
    QSet<int> seen;
    // Half a page a step, so neighbouring views overlap and no row falls between them. The last
    // positions lie past the bar's maximum, where QScrollBar stops, so the end of the list is just
    // checked again.
    for (int position = 0; position <= 1000 * 42; position += viewport / 2) {
        bar->setValue(position);
        const QList<int> rows = table->realisedRows();
        ASSERT_LE(rows.size(), limit) << position;
        for (int row : rows) {
            const MainSearchResultSongCell *cell = songRow(*view, row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->trackName()->text(), tracks[row]->name());
            EXPECT_EQ(cell->musicItem(), tracks[row]);
            EXPECT_EQ(cell->favoriteButton()->isChecked(), row == 7) << row;
            const ItemSourceType types = tracks[row]->sourceType();
            EXPECT_EQ(cell->iTunesIcon()->isHidden(), !types.contains(kITunes)) << row;
            EXPECT_EQ(cell->spotifyIcon()->isHidden(), !types.contains(kSpotify)) << row;
            EXPECT_EQ(cell->rdioIcon()->isHidden(), !types.contains(kRdio)) << row;
            EXPECT_EQ(cell->iTunesIconWidthConstraint(), types.contains(kITunes) ? 32 : 0) << row;
            EXPECT_EQ(cell->spotifyIconWidthConstraint(), types.contains(kSpotify) ? 32 : 0) << row;
            EXPECT_EQ(cell->rdioIconWidthConstraint(), types.contains(kRdio) ? 32 : 0) << row;
            // A reused cell has to be moved as well as refilled: row 13 belongs at 546, wherever
            // the cell stood before.
            EXPECT_EQ(cell->geometry().top(), row * 42);
            seen.insert(row);
        }
    }
    EXPECT_EQ(seen.size(), 1000);
}

// The scroll bar moved by the user under a still pointer: the highlighted row, the tile's
// buttons and the bar's section follow the page as after a wheel turn.
TEST_F(SearchResultsTablesTest, TheScrollBarMovedByTheUserMovesTheHighlightTheTilesAndTheBar)
{
    const struct {
        const char *name;
        void (*move)(QScrollBar *bar);
    } moves[] = {
        {"dragged",
         [](QScrollBar *bar) {
             // With the slider down, setSliderPosition emits sliderMoved as a drag does, which a
             // plain setValue would not. The page step below goes through actionTriggered in the
             // same spirit, as a click in the bar's groove does.
             bar->setSliderDown(true);
             bar->setSliderPosition(200);
             bar->setSliderDown(false);
         }},
        {"a page down", [](QScrollBar *bar) { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.name);
        auto view = shownPage(QSize(1000, 500));
        search.finish(someTracks(30), someAlbums(8), {});
        view->trackExpandButtonSelected();
        ResultTableView *songs = view->searchResultTrackTable();
        const QPoint pointer = overRow(songs, 3);
        QtMouseClicks::move(view.get(), pointer);
        // Where the pointer is for a scroll bar move, which carries no position of its own.
        QCursor::setPos(view->mapToGlobal(pointer));
        view->navView()->setState(SearchResultNavViewState::Albums);

        QScrollBar *bar = view->scrollView()->verticalScrollBar();
        m.move(bar);
        const int scrolled = view->scrollPosition();
        ASSERT_GT(scrolled, 0);
        // The same sum as after the wheel step: dragged to 200, the pointer ends on row (220 - 44
        // + 200 - 30) / 42 = 8.
        const int rowNow = (pointer.y() - view->constraints().navViewHeightConstraint + scrolled - 30) / 42;
        EXPECT_NE(rowNow, 3);
        EXPECT_EQ(highlightedRows(*view), QList<int>{rowNow});
        EXPECT_EQ(view->navView()->state(), SearchResultNavViewState::Songs);
    }

    // A tile's button under the pointer, then the grid moves under it.
    auto view = shownPage(QSize(1000, 500));
    search.finish({}, someAlbums(8), {});
    HoverButton *button = view->searchResultAlbumCollectionView()->itemAtIndex(0)->quickPlayButton();
    ASSERT_NE(button, nullptr);
    // Taken before the scroll and then kept. Once the page has moved by 120 the button no longer
    // lies under this point, so its hover look must go although no mouse event arrives.
    const QPoint over = button->mapTo(view.get(), button->rect().center());
    QtMouseClicks::move(view.get(), over);
    // Where the pointer is for a scroll bar move, which carries no position of its own.
    QCursor::setPos(view->mapToGlobal(over));
    ASSERT_TRUE(button->mouseOver());
    QScrollBar *bar = view->scrollView()->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(120);
    bar->setSliderDown(false);
    ASSERT_EQ(view->scrollPosition(), 120);
    EXPECT_FALSE(button->mouseOver());
}

} // namespace
