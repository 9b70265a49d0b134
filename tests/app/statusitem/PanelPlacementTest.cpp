#include "app/PanelPlacement.h"

#include <gtest/gtest.h>

namespace {

const QSize kPanel(340, 480);
const QRect kTopBarScreen(0, 27, 1920, 1053);   // a 27-high bar along the top
const QRect kBottomBarScreen(0, 0, 1920, 1040); // a 40-high bar along the bottom
const QRect kRightScreen(1920, 0, 1280, 1024);  // a second screen, no bar

struct PlacementCase {
    const char *name;
    QRect icon; // empty: the host gives none
    QPoint pointer;
    QList<QRect> screens;
    QPoint topLeft;
    qreal offset;
    bool opensUpward;
    bool atIcon;
};

class PanelPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(PanelPlacementTest, PutsTheTipUnderTheAnchorInsideTheScreen)
{
    const PlacementCase &c = GetParam();
    const PanelPlacement placement = PanelPlacement::place(c.icon, c.pointer, kPanel, c.screens);
    EXPECT_EQ(placement.topLeft, c.topLeft);
    EXPECT_EQ(placement.offset, c.offset);
    EXPECT_EQ(placement.opensUpward, c.opensUpward);
    EXPECT_EQ(placement.atIcon, c.atIcon);
    // The tip (76 + offset from the panel's left edge) points at the anchor's x.
    const qreal anchorX = placement.atIcon ? c.icon.left() + c.icon.width() / 2.0 : c.pointer.x();
    EXPECT_EQ(placement.topLeft.x() + PanelPlacement::kPanelTriangleOffset + placement.offset,
              std::round(anchorX));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelPlacementTest,
    ::testing::Values(
        // Icon centre 1891: ideal left 1815, pushed left to 1580 (right edge on the screen's).
        PlacementCase{"TopRightClamped", QRect(1880, 2, 22, 22), QPoint(), {kTopBarScreen}, QPoint(1580, 27), 235,
                      false, true},
        // Icon centre 15: ideal left -61, pushed right to 0; the triangle moves left.
        PlacementCase{"TopLeftPushedRight", QRect(4, 2, 22, 22), QPoint(), {kTopBarScreen}, QPoint(0, 27), -61,
                      false, true},
        // No clamping: the tip stays 76 from the left edge.
        PlacementCase{"TopMiddle", QRect(900, 2, 22, 22), QPoint(), {kTopBarScreen}, QPoint(835, 27), 0, false,
                      true},
        // A bottom tray: the panel opens upward, its bottom kept inside the available area.
        PlacementCase{"BottomTray", QRect(1700, 1049, 22, 22), QPoint(), {kBottomBarScreen}, QPoint(1580, 560), 55,
                      true, true},
        // No icon rectangle: at the pointer, here in the upper half.
        PlacementCase{"NoGeometryUpperHalf", QRect(), QPoint(600, 10), {kTopBarScreen}, QPoint(524, 27), 0, false,
                      false},
        PlacementCase{"NoGeometryLowerHalf", QRect(), QPoint(600, 1000), {kTopBarScreen}, QPoint(524, 520), 0, true,
                      false},
        // The icon on the second screen: clamped to that screen, not the first.
        PlacementCase{"SecondScreen", QRect(3150, 2, 22, 22), QPoint(), {kTopBarScreen, kRightScreen},
                      QPoint(2860, 24), 225, false, true},
        PlacementCase{"SecondScreenLeftEdge", QRect(1922, 2, 22, 22), QPoint(), {kTopBarScreen, kRightScreen},
                      QPoint(1920, 24), -63, false, true},
        // No screen known: placed at the anchor as it is.
        PlacementCase{"NoScreens", QRect(), QPoint(100, 100), {}, QPoint(24, 100), 0, false, false}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return std::string(info.param.name); });

} // namespace
