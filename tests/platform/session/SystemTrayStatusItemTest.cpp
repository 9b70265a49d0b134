#include "platform/SystemTrayStatusItem.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

namespace {

struct ToolTipCase {
    const char *title;
    const char *toolTip;
    const char *shown;
};

class SystemTrayStatusItemToolTip : public ::testing::TestWithParam<ToolTipCase>
{
};

// The tray has no room for text beside the icon, so the title (the scrolling artist and song)
// leads the tool tip.
const ToolTipCase kToolTipCases[] = {
    {"", "", ""},
    {"", "Trovine", "Trovine"},
    {"Nina Simone - Sinnerman", "", "Nina Simone - Sinnerman"},
    {"Nina Simone - Sinnerman", "Trovine", "Nina Simone - Sinnerman\nTrovine"},
};

TEST_P(SystemTrayStatusItemToolTip, TitleLeadsTheToolTip)
{
    const ToolTipCase &c = GetParam();
    SystemTrayStatusItem item;
    auto *trayIcon = item.findChild<QSystemTrayIcon *>();
    ASSERT_NE(trayIcon, nullptr);

    // Either order of setting gives the same result.
    item.setToolTip(QString::fromUtf8(c.toolTip));
    item.setTitle(QString::fromUtf8(c.title));
    EXPECT_EQ(trayIcon->toolTip(), QString::fromUtf8(c.shown));

    SystemTrayStatusItem reversed;
    reversed.setTitle(QString::fromUtf8(c.title));
    reversed.setToolTip(QString::fromUtf8(c.toolTip));
    EXPECT_EQ(reversed.findChild<QSystemTrayIcon *>()->toolTip(), QString::fromUtf8(c.shown));
    EXPECT_EQ(reversed.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(reversed.toolTip(), QString::fromUtf8(c.toolTip));
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemTrayStatusItemToolTip, ::testing::ValuesIn(kToolTipCases));

// Offscreen there is no tray of any kind: the item remembers that it should show, and keeps
// the menu, but nothing is put up.
TEST(SystemTrayStatusItem, WithoutATrayRemembersButShowsNothing)
{
    SystemTrayStatusItem item;
    auto *trayIcon = item.findChild<QSystemTrayIcon *>();
    ASSERT_NE(trayIcon, nullptr);
    ASSERT_FALSE(item.isAvailable());
    auto menu = std::make_unique<QMenu>();

    item.setMenu(menu.get());
    item.setVisible(true);

    EXPECT_TRUE(item.isVisible());
    EXPECT_FALSE(trayIcon->isVisible());
    EXPECT_EQ(item.menu(), menu.get());
    EXPECT_EQ(trayIcon->contextMenu(), menu.get());

    menu.reset();
    EXPECT_EQ(item.menu(), nullptr) << "a deleted menu is not handed out";
    item.setVisible(false);
    EXPECT_FALSE(item.isVisible());
}

} // namespace
