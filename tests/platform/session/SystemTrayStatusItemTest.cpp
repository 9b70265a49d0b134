#include "platform/SystemTrayStatusItem.h"
#include "support/EventWait.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// The item on a bus of the test's own, where a tray host's watcher comes and goes at will.
class SystemTrayStatusItemTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error()); }

    PrivateSessionBus bus;
    FakeStatusNotifierWatcher watcher{bus.connect(QStringLiteral("tray-host"))};
};

struct ToolTipCase {
    const char *title;
    const char *toolTip;
    const char *shown;
};

class SystemTrayStatusItemToolTip : public SystemTrayStatusItemTest, public ::testing::WithParamInterface<ToolTipCase>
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
    ASSERT_TRUE(watcher.appear());
    SystemTrayStatusItem item(bus.connect(QStringLiteral("item")));
    ASSERT_TRUE(item.isAvailable());
    auto *trayIcon = item.findChild<QSystemTrayIcon *>();
    ASSERT_NE(trayIcon, nullptr);

    // Either order of setting gives the same result.
    item.setToolTip(QString::fromUtf8(c.toolTip));
    item.setTitle(QString::fromUtf8(c.title));
    EXPECT_EQ(trayIcon->toolTip(), QString::fromUtf8(c.shown));

    SystemTrayStatusItem reversed(bus.connect(QStringLiteral("reversed")));
    reversed.setTitle(QString::fromUtf8(c.title));
    reversed.setToolTip(QString::fromUtf8(c.toolTip));
    EXPECT_EQ(reversed.findChild<QSystemTrayIcon *>()->toolTip(), QString::fromUtf8(c.shown));
    EXPECT_EQ(reversed.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(reversed.toolTip(), QString::fromUtf8(c.toolTip));
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemTrayStatusItemToolTip, ::testing::ValuesIn(kToolTipCases));

// Without a tray host the item remembers what it was asked and puts nothing up; the moment a
// host's watcher takes its name, the icon is made with all of it, and the item says so. When
// the host goes, the item says that too.
TEST_F(SystemTrayStatusItemTest, AHostThatAppearsLaterGetsTheIconWithEverythingSetMeanwhile)
{
    SystemTrayStatusItem item(bus.connect(QStringLiteral("item")));
    QList<bool> availability;
    QObject::connect(&item, &StatusItem::availabilityChanged, [&](bool available) { availability << available; });
    ASSERT_FALSE(item.isAvailable());
    EXPECT_EQ(item.findChild<QSystemTrayIcon *>(), nullptr) << "no icon is made before a host is there";

    auto menu = std::make_unique<QMenu>();
    item.setMenu(menu.get());
    item.setToolTip(QStringLiteral("Trovine"));
    item.setTitle(QStringLiteral("Artist - Song"));
    item.setVisible(true);
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(item.menu(), menu.get());
    EXPECT_TRUE(item.geometry().isNull());

    ASSERT_TRUE(watcher.appear());
    ASSERT_TRUE(EventWait::until([&] { return availability.size() == 1; }));
    EXPECT_TRUE(availability.at(0));
    EXPECT_TRUE(item.isAvailable());
    auto *trayIcon = item.findChild<QSystemTrayIcon *>();
    ASSERT_NE(trayIcon, nullptr);
    EXPECT_EQ(trayIcon->contextMenu(), menu.get());
    EXPECT_EQ(trayIcon->toolTip(), QStringLiteral("Artist - Song\nTrovine"));

    watcher.disappear();
    ASSERT_TRUE(EventWait::until([&] { return availability.size() == 2; }));
    EXPECT_FALSE(availability.at(1));
    EXPECT_FALSE(item.isAvailable());

    menu.reset();
    EXPECT_EQ(item.menu(), nullptr) << "a deleted menu is not handed out";
    item.setVisible(false);
    EXPECT_FALSE(item.isVisible());
}

// A host already there at start makes the item available at once, without a signal.
TEST_F(SystemTrayStatusItemTest, AHostAlreadyThereIsFoundAtStart)
{
    ASSERT_TRUE(watcher.appear());
    SystemTrayStatusItem item(bus.connect(QStringLiteral("item")));
    EXPECT_TRUE(item.isAvailable());
    EXPECT_NE(item.findChild<QSystemTrayIcon *>(), nullptr);
}

} // namespace
