/*
 * Checks the main window's navigation list: six rows, one marked, and a delegate that is told when
 * the choice changes. A click or a toggle stores the new type, marks its row and tells the
 * delegate, which calls back into the list as the main window would; the recorded calls show that
 * this round trip ends after one message. Type::TrackList is the special case, being a type
 * without a row. The colour tests replace the control colour source and post a scheme update, then
 * compare both the stored text colours and the pixels drawn.
 */
#include "app/NavigationCellView.h"
#include "app/NavigationTableView.h"
#include "platform/NotificationCenter.h"
#include "support/QtMouseClicks.h"
#include "views/controls/scheme/ImageColorAnalyser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

namespace {

using Type = MainWindowNavigationItemType;

// QColor compares 16-bit components, so the way a colour is built matters: 0.47 gives about 30801
// of 65535, whereas an 8-bit 120 gives 30840 and would not be equal.
const QColor kBlue = QColor::fromRgbF(0, 0.47f, 0.62f, 1);
const QColor kBlack = QColor::fromRgbF(0, 0, 0, 1);
// In row order, which is also the order of the types' raw values: row 4 is My Likes and
// Type::MyLikes is 4.
const QStringList kTitles{"Search Results", "Discover", "New Releases", "Top Albums", "My Likes", "Pandora Stations"};

// The main window's view controller as the list sees it: it records what it is told and, like
// the real one, answers by toggling the list to the view it shows (except the track list).
class RecordingNavigationDelegate : public QObject, public NavigationTableViewDelegate
{
public:
    explicit RecordingNavigationDelegate(NavigationTableView *list)
        : m_list(list)
    {
    }
    void selectedNavigationItem(Type type) override
    {
        // Recorded before calling back, so a list that told its delegate again during the toggle
        // would leave a second entry.
        told.append(type);
        if (type != Type::TrackList)
            m_list->shouldToggleNavigationItem(static_cast<int>(type));
    }
    QList<Type> told;

private:
    NavigationTableView *m_list;
};

class NavigationTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list.setNavigationTableViewDelegate(&delegate);
        // Tall enough for all six rows, with 10 pixels to spare.
        list.resize(200, 6 * NavigationTableView::kRowHeight + 10);
        list.show();
    }

    QString title(int row) const { return list.madeView(row)->text(); }
    QColor color(int row) const { return list.madeView(row)->textColor(); }
    // Whether the row's drawing shows its title in `textColor`.
    bool drawnIn(int row, const QColor &textColor) const
    {
        // Looks for one pixel of exactly this colour. Smoothed glyph edges are blends and do not
        // count, so the text needs at least one fully coloured pixel. The comparison uses rgb(),
        // with 8 bits per component, as the image does.
        const QImage image = list.madeView(row)->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).rgb() == textColor.rgb())
                    return true;
            }
        }
        return false;
    }
    void clickRow(int row) { QtMouseClicks::click(list.madeView(row)->button()); }

    // Exactly `marked` carries the marker and `markedColor`; the others their bare titles in
    // `otherColor`.
    void expectMarked(int marked, const QColor &markedColor, const QColor &otherColor)
    {
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(row);
            if (row == marked) {
                // With row 1 marked, its title has to be "Discover" followed by a space and the
                // triangle, while row 0 reads plain "Search Results".
                EXPECT_EQ(title(row), kTitles.at(row) + QStringLiteral(" \u25B8"));
                EXPECT_EQ(color(row), markedColor);
            } else {
                EXPECT_EQ(title(row), kTitles.at(row));
                EXPECT_EQ(color(row), otherColor);
            }
        }
    }

    // Declared before the delegate, which is built from its address; members are destroyed in
    // reverse, so the delegate goes first.
    NavigationTableView list;
    RecordingNavigationDelegate delegate{&list};
};

TEST(NavigationItemTypeTest, RawValuesZeroToSixMakeATypeAndNothingElseDoes)
{
    for (int raw = 0; raw <= 6; ++raw) {
        ASSERT_TRUE(mainWindowNavigationItemType(raw).has_value()) << raw;
        EXPECT_EQ(static_cast<int>(*mainWindowNavigationItemType(raw)), raw);
    }
    // -1 and 7 lie just outside the two ends of the range.
    for (int raw : {-1, 7, 100})
        EXPECT_FALSE(mainWindowNavigationItemType(raw).has_value()) << raw;
}

TEST_F(NavigationTableViewTest, AtLaunchSearchResultsIsMarkedInBlueAndTheOtherFiveRowsAreBlack)
{
    EXPECT_EQ(list.rowCount(), 6);
    EXPECT_EQ(list.selectedNavigationItemType(), Type::Search);
    expectMarked(0, kBlue, kBlack);
    EXPECT_TRUE(drawnIn(0, kBlue));
    EXPECT_FALSE(drawnIn(1, kBlue));
    EXPECT_TRUE(drawnIn(1, kBlack));
    EXPECT_TRUE(delegate.told.isEmpty());
    // A column the list does not know gives no view, even for a valid row.
    EXPECT_EQ(list.viewForRow(QStringLiteral("OtherColumn"), 0), nullptr);
}

TEST_F(NavigationTableViewTest, AClickOnARowMarksItAndTellsTheDelegateOnce)
{
    clickRow(1);
    expectMarked(1, kBlue, kBlack);
    EXPECT_EQ(list.selectedNavigationItemType(), Type::Discover);
    EXPECT_EQ(delegate.told, QList<Type>{Type::Discover});

    // The row already marked: titles and colours drawn again, nobody told.
    list.madeView(1)->setText(QStringLiteral("stale"));
    clickRow(1);
    expectMarked(1, kBlue, kBlack);
    EXPECT_EQ(delegate.told, QList<Type>{Type::Discover});
}

TEST_F(NavigationTableViewTest, EachRowsClickRunsItsOwnView)
{
    // Search comes last because its row is marked at the start, and a click on the marked row
    // tells nobody.
    const QList<Type> types{Type::Pandora, Type::MyLikes, Type::TopAlbums, Type::NewReleases, Type::Discover, Type::Search};
    for (Type type : types)
        clickRow(static_cast<int>(type));
    EXPECT_EQ(delegate.told, types);
}

TEST_F(NavigationTableViewTest, TheDelegateShowingMyLikesTogglesTheListWithOneCall)
{
    list.shouldToggleNavigationItem(4);
    expectMarked(4, kBlue, kBlack);
    // The delegate answers by toggling to index 4 again; that second toggle finds the type already
    // stored and must not tell it once more.
    EXPECT_EQ(delegate.told, QList<Type>{Type::MyLikes});
}

TEST_F(NavigationTableViewTest, WhileTheTrackListShowsThePreviousRowStaysMarked)
{
    clickRow(2);
    delegate.told.clear();
    // The main window opens an album's track list on its own: the list is not toggled.
    delegate.selectedNavigationItem(Type::TrackList);
    delegate.told.clear();
    expectMarked(2, kBlue, kBlack);

    // The list still holds New Releases, so this click counts as one on the marked row and stays
    // silent; the click on row 3 is a real change.
    clickRow(2);
    EXPECT_TRUE(delegate.told.isEmpty());
    clickRow(3);
    EXPECT_EQ(delegate.told, QList<Type>{Type::TopAlbums});
}

TEST_F(NavigationTableViewTest, StoringTrackListFromOutsideTellsTheDelegateAndDrawsNoRowMarked)
{
    list.setSelectedNavigationItemType(Type::TrackList);
    EXPECT_EQ(delegate.told, QList<Type>{Type::TrackList});
    // Redraws from the stored type, which matches no row, so the marker goes from all six titles.
    list.reloadData();
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(title(row), kTitles.at(row));
    // A type without a row gives 0, the same index as Search, so a result of 0 alone does not tell
    // the two apart.
    EXPECT_EQ(list.getNavigationItemIndex(Type::TrackList), 0);
    EXPECT_EQ(list.getNavigationItemIndex(Type::Pandora), 5);
}

TEST_F(NavigationTableViewTest, AnIndexOutsideTheRowsChangesNothingAndTellsNobody)
{
    // 6 is just past the last row, although it is still a valid raw value for a type.
    for (int index : {-1, 6}) {
        list.shouldToggleNavigationItem(index);
        expectMarked(0, kBlue, kBlack);
    }
    EXPECT_EQ(list.selectedNavigationItemType(), Type::Search);
    EXPECT_TRUE(delegate.told.isEmpty());
}

TEST_F(NavigationTableViewTest, AfterASchemeUpdateEveryTitleHasTheControlColourAndOnlyTheMarkerShowsTheRow)
{
    // Dark enough to be used unchanged; the crimson case in the next test has the same values.
    const QColor control(200, 40, 90);
    list.setControlColorSource([control] { return control; });
    clickRow(3);
    NotificationCenter::defaultCenter().post(QStringLiteral("BackgroundSchemeUpdated"));
    // Marked and unmarked rows share one colour after the update, unlike the blue and black at
    // launch.
    expectMarked(3, control, control);
    EXPECT_TRUE(drawnIn(0, control));
    EXPECT_TRUE(drawnIn(3, control));
    EXPECT_EQ(list.gridColor(), control);
    EXPECT_EQ(list.selectedNavItemColor(), control);
    EXPECT_EQ(list.unselectedNavItemColor(), control);
}

// Whatever colour the album art gives the scheme, the titles read on the list's light backdrop:
// a colour that already does is kept as it is, another is darkened just enough.
TEST_F(NavigationTableViewTest, EverySchemeColourGivesTitlesThatReadOnTheBackdrop)
{
    const struct {
        const char *name;
        QColor control;
        bool kept;
    } schemes[] = {
        {"gold", QColor(214, 178, 62), false},
        {"pale grey", QColor(200, 200, 200), false},
        {"white", QColor(255, 255, 255), false},
        {"yellow", QColor(255, 236, 0), false},
        {"cyan", QColor(0, 220, 230), false},
        {"mid grey", QColor(128, 128, 128), false},
        {"crimson", QColor(200, 40, 90), true},
        {"navy", QColor(20, 30, 80), true},
        {"black", QColor(0, 0, 0), true},
    };
    const QColor backdrop = NavigationTableView::backdropColor();
    ASSERT_EQ(backdrop, QColor::fromRgbF(0.97f, 0.97f, 0.97f, 1));
    for (const auto &scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        const QColor control = scheme.control;
        // The list keeps the source beyond this pass of the loop, so the lambda holds its own copy
        // of the colour.
        list.setControlColorSource([control] { return control; });
        NotificationCenter::defaultCenter().post(QStringLiteral("BackgroundSchemeUpdated"));
        for (int row = 0; row < 6; ++row) {
            EXPECT_GE(ImageColorAnalyser::contrastRatio(color(row), backdrop), 4.5) << row;
            // Checked against row 0, the marked one, so a separate colour for the current row
            // would fail here.
            EXPECT_EQ(color(row), color(0)) << "only the marker tells the current row apart";
        }
        // Kept means exactly equal, not just close: a colour that already reads must come through
        // untouched.
        EXPECT_EQ(color(0) == control, scheme.kept);
        if (!scheme.kept) {
            // The same hue, only darker.
            EXPECT_LT(color(0).lightness(), control.lightness());
            // Greys and white have no hue (hsvHue gives -1), so only real colours are compared.
            // The margin of 3 degrees leaves room for rounding.
            if (control.hsvHue() >= 0)
                EXPECT_NEAR(color(0).hsvHue(), control.hsvHue(), 3);
        }
        EXPECT_TRUE(drawnIn(0, color(0)));
    }
}

TEST_F(NavigationTableViewTest, ARowDrawnManyTimesStillSendsOneActionPerClick)
{
    // Twenty redraw requests in all. Each has to reuse the row's cell and its click connection, or
    // one click would run the action several times.
    for (int redraw = 0; redraw < 10; ++redraw) {
        list.reloadData();
        list.viewForRow(QLatin1String(NavigationTableView::kNavigationItemsColumnIdentifier), 5);
    }
    // Still one cell per row, with none left over from earlier redraws.
    EXPECT_EQ(list.findChildren<NavigationCellView *>().size(), 6);
    clickRow(5);
    EXPECT_EQ(delegate.told, QList<Type>{Type::Pandora});
    // Moves the mark off Pandora so that the next click is a change again; the message this causes
    // is then cleared.
    list.setSelectedNavigationItemType(Type::Search);
    delegate.told.clear();
    clickRow(5);
    EXPECT_EQ(delegate.told, QList<Type>{Type::Pandora});
}

} // namespace
