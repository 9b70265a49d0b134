// The search results view: display states, sections, layout and navigation.

#include "views/results/ResultPages.h"

#include "app/PanelViewController.h"
#include "support/QtMouseClicks.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MolloLoadingView.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/controls/SearchResultNavView.h"
#include "views/controls/ToggleHoverTextButton.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using State = ToggleHoverTextButtonState;
using Nav = SearchResultNavViewState;

// Checks what the results page shows around its tables: splash, loading figure, section heights,
// scroll position and the bar's buttons. A test makes a page of a fixed size, feeds it lists
// through search and reads the constraints or the scroll position. The expected numbers come from
// a few parts: a list section is 30 plus 42 a row, an album section 40 plus 284 a row of tiles,
// cut at 408 and 608 while collapsed, with a strip of 44 below a cut one. Resizes take effect on
// later turns, and animated scrolls move only as a TestClock is advanced.
class SearchResultsViewTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback;
    SearchDriver search;
};

// A copy of what the page shows at one moment, so that an expected look can be written as one
// brace list. The order of the members is the order in those lists; heights and buttons run songs,
// albums, Pandora.
struct Look {
    bool splash;
    QString splashText;
    bool loading;
    qreal songs, albums, pandora;
    State buttons[3];
};

Look lookOf(const SearchResultsViewController &view)
{
    const SearchResultNavView *bar = view.navView();
    // The loading figure counts only when it is both shown and animating, so a visible figure that
    // stands still reads as false. The splash text is read from a hidden splash too, which is why
    // the test compares it only where a splash is expected.
    return {!view.splashView()->isHidden(),
            view.splashViewLabel()->text(),
            !view.loadingView()->isHidden() && view.loadingView()->isAnimating(),
            view.constraints().trackViewHeightConstraint,
            view.constraints().albumViewHeightConstraint,
            view.constraints().pandoraViewHeightConstraint,
            {bar->songsButton()->buttonState(), bar->albumsButton()->buttonState(),
             bar->pandoraButton()->buttonState()}};
}

TEST_F(SearchResultsViewTest, EachEventShowsItsState)
{
    const QString forMusic = QStringLiteral("Search for music");
    const QString noResults = QStringLiteral("No results found");
    const struct {
        const char *name;
        std::function<void(SearchDriver &, SearchResultsViewController &)> events;
        Look look;
    } rows[] = {
        {"before any search", [](SearchDriver &, SearchResultsViewController &) {},
         {true, forMusic, false, 0, 0, 0, {State::Disabled, State::Disabled, State::Disabled}}},
        {"search started", [](SearchDriver &s, SearchResultsViewController &) { s.start(); },
         {false, forMusic, true, 0, 0, 0, {State::Disabled, State::Disabled, State::Disabled}}},
        {"finished with nothing",
         [](SearchDriver &s, SearchResultsViewController &) {
             s.start();
             s.finish({}, {}, {});
         },
         {true, noResults, false, 0, 0, 0, {State::Disabled, State::Disabled, State::Disabled}}},
        {"finished with only albums",
         [](SearchDriver &s, SearchResultsViewController &) {
             s.start();
             s.finish({}, someAlbums(3), {});
         },
         {false, forMusic, false, 0, 40 + 284, 0, {State::Disabled, State::Selected, State::Disabled}}},
        {"finished with all three",
         [](SearchDriver &s, SearchResultsViewController &) {
             s.start();
             s.finish(someTracks(3), someAlbums(3), someStations(2));
         },
         {false, forMusic, false, 30 + 3 * 42, 40 + 284, 30 + 2 * 42, {State::Selected, State::Normal, State::Normal}}},
        {"cleared while loading",
         [](SearchDriver &s, SearchResultsViewController &) {
             s.start();
             s.clear();
         },
         {true, forMusic, false, 0, 0, 0, {State::Disabled, State::Disabled, State::Disabled}}},
        {"a second finish after expanding a section",
         [](SearchDriver &s, SearchResultsViewController &view) {
             const auto tracks = someTracks(10);
             s.start();
             s.finish(tracks, {}, {});
             // Expanded, ten songs take 30 + 420 = 450. The second finish brings the same list and
             // still expects 408, so a new result collapses the section again.
             view.trackExpandButtonSelected();
             s.finish(tracks, {}, {});
         },
         {false, forMusic, false, 408, 0, 0, {State::Selected, State::Disabled, State::Disabled}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto view = shownPage(QSize(1000, 700));
        row.events(search, *view);
        const Look look = lookOf(*view);
        EXPECT_EQ(look.splash, row.look.splash);
        if (row.look.splash) {
            EXPECT_EQ(look.splashText, row.look.splashText);
        }
        EXPECT_EQ(look.loading, row.look.loading);
        EXPECT_EQ(look.songs, row.look.songs);
        EXPECT_EQ(look.albums, row.look.albums);
        EXPECT_EQ(look.pandora, row.look.pandora);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(look.buttons[i], row.look.buttons[i]) << "button " << i;
        // The page is new in each round, but the controller behind search is not. Its lists are
        // emptied here so that one case's results don't reach the next page.
        search.controller().setSearchResults({}, {}, {});
    }
}

TEST_F(SearchResultsViewTest, TheSplashKeepsItsFontCentredWithLettersApart)
{
    auto view = shownPage(QSize(900, 600));
    // Taken before the finish changes the splash text, to show that the new text leaves the size
    // alone.
    const QFont before = view->splashViewLabel()->font();
    search.finish({}, {}, {});
    const QFont after = view->splashViewLabel()->font();
    EXPECT_EQ(after.pixelSize(), before.pixelSize());
    // 1.4 * 64 is 89.6, so the stored value is 89 or 90 parts of 64, that is 1.3906 or 1.4063, and
    // both lie within 0.01.
    EXPECT_NEAR(after.letterSpacing(), 1.4, 0.01); // fixed point in 1/64
    EXPECT_EQ(after.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_EQ(view->splashViewLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(view->splashViewLabel()->textColor(), QColor(0x9a, 0x9a, 0xa0));
}

// A search start leaves the bar at Reset; the finish must not leave every button dead.
TEST_F(SearchResultsViewTest, AFinishedSearchSelectsTheSectionAtTheTopWhateverTheWindowHeight)
{
    // The heights stand on either side of the content: at 300 the songs section, 408 high, does
    // not fit in the page, while at 1400 both sections fit and there is nothing to scroll.
    for (int height : {300, 1400}) {
        SCOPED_TRACE(height);
        auto view = shownPage(QSize(1000, height));
        search.start();
        search.finish(someTracks(12), someAlbums(6), {});
        EXPECT_EQ(view->navView()->songsButton()->buttonState(), State::Selected);
        EXPECT_EQ(view->navView()->albumsButton()->buttonState(), State::Normal);
        EXPECT_EQ(view->navView()->pandoraButton()->buttonState(), State::Disabled);
        EXPECT_EQ(view->navView()->state(), Nav::Songs);
    }
}

TEST_F(SearchResultsViewTest, WidthsAreClampedAndTheGridCountsWholeTiles)
{
    // The width stops at 1470, and the rows of tiles are rounded up: 9 albums at 7 a row need 2
    // rows, at 4 a row they need 3, which makes 852.
    const struct {
        int viewWidth;
        int albums;
        qreal width;
        qreal gridHeight;
    } rows[] = {
        {2000, 9, 1470, 2 * 284},  // 7 tiles a row
        {900, 9, 900, 3 * 284},    // 4 a row
        {1000, 9, 1000, 3 * 284},  // 4 a row: 852
        {150, 3, 150, 3 * 284},    // narrower than a tile: one a row
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.viewWidth);
        auto view = shownPage(QSize(row.viewWidth, 700));
        search.finish({}, someAlbums(row.albums), {});
        const auto &c = view->constraints();
        EXPECT_EQ(c.albumCollectionViewWidthConstraint, row.width);
        EXPECT_EQ(c.trackShowMoreViewWidthConstraint, row.width);
        EXPECT_EQ(c.albumShowMoreViewWidthConstraint, row.width);
        EXPECT_EQ(c.pandoraShowMoreViewWidthConstraint, row.width);
        // The grid keeps its full height, here up to 852, even where the collapsed section around
        // it is cut at 608. The cut belongs to the section's constraint, not to the grid's.
        EXPECT_EQ(c.albumCollectionViewHeightConstraint, row.gridHeight);
    }
}

TEST_F(SearchResultsViewTest, TheContentIsTheLargerOfItsSumAndTheVisibleHeight)
{
    auto view = shownPage(QSize(1000, 700));
    const qreal visible = 700 - view->constraints().navViewHeightConstraint;
    search.finish(someTracks(2), {}, {});
    // Songs 30 + 84, the gap above the albums kept from load (50), the Pandora gap (50).
    EXPECT_EQ(view->constraints().contentViewConstraint, visible);
    search.finish(someTracks(30), someAlbums(12), someStations(20));
    const auto &c = view->constraints();
    const qreal sum = c.trackViewHeightConstraint + c.albumViewTopConstraint + c.albumViewHeightConstraint
                      + c.trackShowMoreViewHeightConstraint + c.albumShowMoreViewHeightConstraint
                      + c.pandoraShowMoreViewHeightConstraint + c.pandoraViewHeightConstraint
                      + c.pandoraViewTopConstraint;
    // Songs are cut at 408, albums at 608 from 40 + 852, and stations at 408 from 30 + 840, so all
    // three strips are there. Together with the two gaps that is 1656, well above the visible
    // height.
    EXPECT_EQ(sum, 408 + 50 + 608 + 44 + 44 + 44 + 408 + 50);
    EXPECT_EQ(c.contentViewConstraint, sum);
    EXPECT_EQ(view->contentView()->height(), int(sum));
}

TEST_F(SearchResultsViewTest, SectionsClipToTheirCollapsedHeightsAndExpand)
{
    auto view = shownPage(QSize(1000, 700));
    // Refers to the page's own constraints, so it shows the new values after each finish and
    // click.
    const auto &c = view->constraints();

    // Nine songs make 30 + 378 = 408, exactly the collapsed height, so nothing is cut and no strip
    // appears. The tenth makes 450 and brings the strip.
    search.finish(someTracks(9), {}, {});
    EXPECT_EQ(c.trackViewHeightConstraint, 408);
    EXPECT_EQ(c.trackShowMoreViewHeightConstraint, 0);
    EXPECT_TRUE(view->trackExpandButton()->isHidden());

    search.finish(someTracks(10), {}, {});
    EXPECT_EQ(c.trackViewHeightConstraint, 408);
    EXPECT_EQ(c.trackShowMoreViewHeightConstraint, 44);
    EXPECT_FALSE(view->trackExpandButton()->isHidden());
    EXPECT_EQ(view->trackExpandButton()->titleText(), QStringLiteral("Show more results"));
    // The section grows downwards from its place, so the page must not move under the reader when
    // the button is clicked.
    const int scroll = view->scrollPosition();
    QtMouseClicks::click(view->trackExpandButton());
    EXPECT_EQ(c.trackViewHeightConstraint, 450);
    EXPECT_EQ(view->trackExpandButton()->titleText(), QStringLiteral("Show fewer results"));
    EXPECT_EQ(view->trackResultView()->height(), 450);
    EXPECT_EQ(view->scrollPosition(), scroll);
    QtMouseClicks::click(view->trackExpandButton());
    EXPECT_EQ(c.trackViewHeightConstraint, 408);
    EXPECT_EQ(view->trackExpandButton()->titleText(), QStringLiteral("Show more results"));

    // The gap above the albums: none without songs, the scene's with them; kept while no
    // albums are found.
    search.finish({}, someAlbums(2), {});
    EXPECT_EQ(c.albumViewTopConstraint, 0);
    search.finish(someTracks(2), {}, someStations(1));
    EXPECT_EQ(c.albumViewTopConstraint, 0);
    EXPECT_EQ(c.albumViewHeightConstraint, 0);
    search.finish(someTracks(2), someAlbums(2), {});
    EXPECT_EQ(c.albumViewTopConstraint, 50);
}

TEST_F(SearchResultsViewTest, AnExpandedAlbumSectionFollowsTheWidth)
{
    auto view = shownPage(QSize(1000, 700));
    const auto &c = view->constraints();
    search.finish({}, someAlbums(12), {}); // 4 a row: 3 rows, 852 + 40 > 608
    EXPECT_EQ(c.albumViewHeightConstraint, 608);
    view->albumExpandButtonSelected();
    EXPECT_EQ(c.albumViewHeightConstraint, 40 + 852);

    view->resize(700, 700); // 3 a row: 4 rows
    // The hook only queues the layout, and runQueuedTurns lets it run. Twelve albums at 3 a row
    // then need 40 + 1136 = 1176, shown in full because the section is still expanded.
    view->windowResizing();
    runQueuedTurns();
    EXPECT_EQ(c.albumViewHeightConstraint, 40 + 4 * 284);
    EXPECT_EQ(view->albumExpandableState(), ExpandableViewState::Expanded);

    view->resize(1470, 700); // 7 a row: 2 rows, 608 suffices
    view->windowResizing();
    runQueuedTurns();
    // Two rows make 608, exactly the collapsed limit, so there is nothing to expand and the button
    // goes. The section's state stays Expanded all the same.
    EXPECT_EQ(c.albumViewHeightConstraint, 40 + 2 * 284);
    EXPECT_TRUE(view->albumExpandButton()->isHidden());
    EXPECT_EQ(c.albumShowMoreViewHeightConstraint, 0);
    EXPECT_EQ(view->albumExpandableState(), ExpandableViewState::Expanded);
}

TEST_F(SearchResultsViewTest, TheResizeHooksWorkOnLaterTurns)
{
    auto view = shownPage(QSize(1000, 700));
    search.finish(someTracks(2), someAlbums(9), {});
    const auto &c = view->constraints();
    view->resize(1800, 900);
    // Called twice, as happens while a window's edge is dragged. Until the queued turns run, the
    // width and the grid's height must still be the old ones.
    view->windowResizing();
    view->windowResizing();
    EXPECT_EQ(c.albumCollectionViewWidthConstraint, 1000);
    EXPECT_EQ(c.albumCollectionViewHeightConstraint, 3 * 284);
    runQueuedTurns();
    EXPECT_EQ(c.albumCollectionViewWidthConstraint, 1470);
    EXPECT_EQ(c.albumCollectionViewHeightConstraint, 2 * 284);

    // The hook for the end of a resize waits for a later turn too. 600 has room for 2 tiles a row,
    // so 9 albums need 5 rows.
    view->resize(600, 900);
    view->windowResized();
    EXPECT_EQ(c.albumCollectionViewWidthConstraint, 1470);
    runQueuedTurns();
    EXPECT_EQ(c.albumCollectionViewWidthConstraint, 600);
    EXPECT_EQ(c.albumCollectionViewHeightConstraint, 5 * 284);
}

TEST_F(SearchResultsViewTest, TheBarFollowsTheScrollPosition)
{
    // Only songs: Songs wherever the page stands.
    auto view = shownPage(QSize(1000, 400));
    search.finish(someTracks(30), {}, {});
    // Expanded, the songs section is 1290 high, so 900 is a position the page can reach.
    // Collapsed, the bar would stop far short of it and the last two positions would test the same
    // place.
    view->trackExpandButtonSelected();
    view->showTracksResultView();
    for (int position : {0, 300, 900}) {
        view->scrollView()->verticalScrollBar()->setValue(position);
        view->updateNavViewForScroll();
        EXPECT_EQ(view->navView()->state(), Nav::Songs) << position;
    }

    // Songs and albums (the songs section 408 high, its strip 44, the gap 50): the whole songs
    // section in view, then more albums than songs, then as much of each.
    view = shownPage(QSize(1000, 600));
    search.finish(someTracks(12), someAlbums(12), {});
    const int visible = view->scrollView()->viewport()->height();
    ASSERT_EQ(visible, 600 - 44);
    view->scrollView()->verticalScrollBar()->setValue(0);
    view->updateNavViewForScroll();
    EXPECT_EQ(view->navView()->state(), Nav::Songs);
    // At 400 only 8 of the songs' 408 are still in view, while the albums show 400 + 556 - 502 =
    // 454.
    view->scrollView()->verticalScrollBar()->setValue(400);
    view->updateNavViewForScroll();
    EXPECT_EQ(view->navView()->state(), Nav::Albums);
    // Songs shown from 408 - x, albums from 502 on: equal when 408 - p = p + 556 - 502.
    view->showTracksResultView();
    view->updateNavViewForScroll();
    ASSERT_EQ(view->navView()->state(), Nav::Songs);
    // At 177 both sections show 231: 408 - 177 and 177 + 556 - 502. On a tie the bar keeps the
    // state it has, so the tie is tried from Songs and then from Albums.
    view->scrollView()->verticalScrollBar()->setValue(177);
    view->updateNavViewForScroll();
    EXPECT_EQ(view->navView()->state(), Nav::Songs);
    view->navView()->setState(Nav::Albums);
    view->updateNavViewForScroll();
    EXPECT_EQ(view->navView()->state(), Nav::Albums);

    // No Pandora results: scrolled to the very end, Pandora is never selected.
    view->scrollView()->verticalScrollBar()->setValue(view->scrollView()->verticalScrollBar()->maximum());
    view->updateNavViewForScroll();
    EXPECT_EQ(view->navView()->state(), Nav::Albums);
    EXPECT_NE(view->navView()->pandoraButton()->buttonState(), State::Selected);
}

TEST_F(SearchResultsViewTest, TheAlbumsButtonScrollsInHalfASecond)
{
    // Stands before the page, so it is in place when the page is built and is destroyed after it.
    TestClock clock;
    auto view = shownPage(QSize(1000, 500));
    search.finish(someTracks(9), someAlbums(12), someStations(3));
    ASSERT_EQ(view->constraints().trackViewHeightConstraint, 408);
    ASSERT_EQ(view->constraints().albumViewTopConstraint, 50);
    QtMouseClicks::click(view->navView()->albumsButton());
    // The click only starts the scroll; the page moves as the clock does and arrives at 408 + 50 =
    // 458 after 500. Nine songs are not cut, so no strip adds to that.
    EXPECT_EQ(view->scrollPosition(), 0);
    clock.advance(250);
    EXPECT_GT(view->scrollPosition(), 0);
    EXPECT_LT(view->scrollPosition(), 458);
    clock.advance(250);
    EXPECT_EQ(view->scrollPosition(), 458);
    // Nothing may stay scheduled once the page has arrived, or the animation would go on running
    // at its goal.
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(view->navView()->albumsButton()->buttonState(), State::Selected);
}

TEST_F(SearchResultsViewTest, TheShellsJumpsAreImmediateAndChangeNoState)
{
    auto view = shownPage(QSize(1000, 500));
    // Before a search there is no section to jump to: the request must leave both the state and
    // the splash as they are.
    search.post(PanelViewController::kDisplaySearchAlbumsNotification);
    EXPECT_EQ(view->displayState(), SearchResultsViewState::None);
    EXPECT_FALSE(view->splashView()->isHidden());

    // The low window lets the page reach Pandora's top, at 408 + 50 + 324 + 50 = 832 in a content
    // of 1240. With 256 in view the bar goes to 984; at the first height, with 456 in view, it
    // would stop at 784.
    view->resize(1000, 300);
    view->windowResizing();
    runQueuedTurns();
    search.finish(someTracks(9), someAlbums(4), someStations(9));
    const Nav before = view->navView()->state();
    search.post(PanelViewController::kDisplaySearchPandoraNotification);
    const auto &c = view->constraints();
    // The sum leaves out the strips because nine songs, four albums and nine stations cut nothing.
    // No clock is advanced in this test, so the position has to be right as soon as post returns.
    EXPECT_EQ(view->scrollPosition(), int(c.trackViewHeightConstraint + c.albumViewTopConstraint
                                          + c.albumViewHeightConstraint + c.pandoraViewTopConstraint));
    EXPECT_EQ(view->navView()->state(), before);
    EXPECT_EQ(view->displayState(), SearchResultsViewState::All);
    search.post(PanelViewController::kDisplaySearchTracksNotification);
    EXPECT_EQ(view->scrollPosition(), 0);
}

// The shell's jumps and the bar's buttons bring the section's top to the top of the page, also
// when a section above it is cut and ends in its "show more" strip.
TEST_F(SearchResultsViewTest, JumpsLandOnTheSectionsTopsPastTheStrips)
{
    const struct {
        const char *name;
        int tracks, albums, stations;
    } cases[] = {
        {"nothing cut", 9, 4, 9},
        {"songs cut", 12, 4, 12},
        {"songs and albums cut", 12, 40, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        auto view = shownPage(QSize(1000, 400));
        search.finish(someTracks(c.tracks), someAlbums(c.albums), someStations(c.stations));
        // Both tops are read from the laid-out sections, so strips and gaps are already in them:
        // with 12 songs the albums start at 408 + 44 + 50 = 502. A jump that left out the strip
        // would land 44 too high.
        const int albumsTop = view->albumResultView()->y();
        const int pandoraTop = view->pandoraResultView()->y();
        // The bar cannot go past its maximum, so on too short a page even a right jump would stop
        // before the section's top.
        ASSERT_LE(pandoraTop, view->scrollView()->verticalScrollBar()->maximum()) << "the page reaches each top";

        search.post(PanelViewController::kDisplaySearchAlbumsNotification);
        EXPECT_EQ(view->scrollPosition(), albumsTop);
        search.post(PanelViewController::kDisplaySearchPandoraNotification);
        EXPECT_EQ(view->scrollPosition(), pandoraTop);

        QtMouseClicks::click(view->navView()->albumsButton());
        // The whole half second in one step, which ends the animation. The buttons must arrive at
        // the same tops as the notifications, which needed no clock.
        clock.advance(500);
        EXPECT_EQ(view->scrollPosition(), albumsTop);
        QtMouseClicks::click(view->navView()->pandoraButton());
        clock.advance(500);
        EXPECT_EQ(view->scrollPosition(), pandoraTop);
    }
}

TEST_F(SearchResultsViewTest, AWheelOverTheBarScrollsThePage)
{
    auto view = shownPage(QSize(1000, 500));
    search.finish(someTracks(9), someAlbums(12), someStations(3));
    ASSERT_EQ(view->scrollPosition(), 0);
    // The wheel event goes to the bar itself, at a point in the bar's own coordinates. The bar
    // lies outside the scrolled area, so the turn has to be passed on to the page.
    QtMouseClicks::wheel(view->navView(), QPointF(600, 20), -3);
    EXPECT_GT(view->scrollPosition(), 0);
}

} // namespace

namespace {

// The loading figure ticks only while the page shows it.
TEST_F(SearchResultsViewTest, TheLoadingFigureSchedulesNothingWhileThePageIsHidden)
{
    TestClock clock;
    auto view = shownPage(QSize(900, 500));
    search.start();
    ASSERT_TRUE(view->loadingView()->isAnimating());
    // The one pending call is the figure's next tick; a second would mean two loops running side
    // by side.
    EXPECT_EQ(clock.pendingCount(), 1);
    view->hide();
    EXPECT_EQ(clock.pendingCount(), 0);
    // Time passes while the page is hidden. Showing it again must bring back a single tick, not
    // one for each that was missed.
    clock.advance(1000);
    view->show();
    EXPECT_EQ(clock.pendingCount(), 1);
    // The finish comes while the page is visible, so here the end of loading, and not hiding, has
    // to take the tick off the clock.
    search.finish({}, {}, {});
    EXPECT_EQ(clock.pendingCount(), 0);
}

} // namespace
