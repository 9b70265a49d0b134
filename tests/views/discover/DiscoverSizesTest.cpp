// The Discover grids' arithmetic: rows and heights, grid widths, refresh button offsets.

#include "views/results/DiscoverSizes.h"
#include "views/results/ResultsViewController.h"

#include <gtest/gtest.h>

namespace {

// Checks the grid arithmetic on plain numbers, without making a view. Columns are the whole items
// that fit, at least one, and a part-filled row counts as a full one.
const QSizeF kItem(210, 284);

TEST(DiscoverSizesTest, GridHeightsCountWholeAndPartRows)
{
    // At 1000 wide four items fit, so 9 albums need 3 rows: 3 x 284 = 852. At 839.9 the fourth no
    // longer fits.
    const struct {
        int albums;
        qreal width;
        int perRow;
        qreal height;
    } rows[] = {
        {9, 1000, 4, 852}, {8, 1000, 4, 568}, {0, 1000, 4, 0},    {1, 1000, 4, 284},
        {5, 100, 1, 1420}, {3, 0, 1, 852},    {4, 840, 4, 284},   {4, 839.9, 3, 568},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.albums << " albums, " << r.width << " wide");
        EXPECT_EQ(DiscoverSizes::itemsPerRow(r.width, kItem), r.perRow);
        EXPECT_EQ(DiscoverSizes::gridHeight(r.albums, r.width, kItem), r.height);
    }
}

TEST(DiscoverSizesTest, GridsAreClampedToTheWidestLayout)
{
    EXPECT_EQ(DiscoverSizes::gridWidth(2000, ResultsViewController::kMaxWidth), 1470);
    EXPECT_EQ(DiscoverSizes::gridWidth(1200, ResultsViewController::kMaxWidth), 1200);
}

TEST(DiscoverSizesTest, RefreshButtonsEndInsideTheLastWholeColumn)
{
    // Four whole columns end at 840 and the button starts 100 before that. Below one item's width
    // the offset turns negative.
    EXPECT_EQ(DiscoverSizes::refreshButtonLeading(1000, kItem, 30, 80), 740);
    EXPECT_EQ(DiscoverSizes::refreshButtonLeading(200, kItem, 30, 80), -50);
    EXPECT_EQ(DiscoverSizes::refreshButtonLeading(210, kItem, 30, 80), 110);
}

} // namespace
