/*
 * Drives the launched shell through its tray item and checks where the panel opens, what closes
 * it, which windows it sends away and what title the tray gets. A click or a posted notification
 * reaches the delegate, which places the panel and posts the triangle's shift; the recorder
 * catches that post. The pointer and the clock are the test's, so positions and the time between
 * clicks are exact. Focus is the window system's and changes later, so the tests wait for it
 * before they go on.
 */
#include "app/AppDelegate.h"
#include "app/LastFMWindow.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsWindow.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/ShellFixture.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kTriangle = QStringLiteral("Update Triangle Constraint");

class PanelToggleTest : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Read afresh at each call, so a test can move the pointer after the launch.
        delegate->setPointerSource([this] { return pointer; });
        delegate->applicationDidFinishLaunching();
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    bool panelIsKey() const { return delegate->panelWindow()->isKeyWindow(); }
    bool waitUntilKey() { return EventWait::until([this] { return panelIsKey(); }); }

    TestClock clock;
    NotificationRecorder triangles{{kTriangle}};
    QPoint pointer{100, 5};
    QRect screen;
};

TEST_F(PanelToggleTest, AClickOpensThePanelAtThePointerAndASecondClickClosesIt)
{
    PanelWindow *panel = delegate->panelWindow();
    item->activate();
    ASSERT_TRUE(waitUntilKey());
    // The tip sits 76 from the panel's left edge, so the pointer's x of 100 puts that edge at 24
    // on a screen starting at 0. The top is the pointer's 5, or the top of the available area if a
    // bar reaches further down.
    EXPECT_EQ(panel->pos(), QPoint(screen.left() + 100 - 76, std::max(5, screen.top())));
    ASSERT_EQ(triangles.count(kTriangle), 1);
    EXPECT_EQ(triangles.lastUserInfo(kTriangle),
              QVariantMap({{"offset", 0.0}, {"opensUpward", false}, {"atIcon", false}}));

    item->activate();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PanelToggleTest, AtTheIconThePanelIsClampedAndTheSignedShiftIsPosted)
{
    item->m_geometry = QRect(screen.right() - 20, screen.top(), 22, 22);
    delegate->showPanel();
    ASSERT_TRUE(waitUntilKey());
    PanelWindow *panel = delegate->panelWindow();
    EXPECT_EQ(panel->geometry().right(), screen.right());
    // Left edge before clamping: icon centre less 76. If the last column is 1919 and the panel 340
    // wide, this is 1899 + 11 - 76 = 1834, the panel is pushed back to 1580 and the offset is 254.
    const qreal ideal = screen.right() - 20 + 11 - 76;
    const QVariantMap info = triangles.lastUserInfo(kTriangle);
    EXPECT_EQ(info.value("offset").toDouble(), ideal - panel->x());
    EXPECT_GT(info.value("offset").toDouble(), 0);
    EXPECT_EQ(info.value("atIcon"), QVariant(true));

    // The item widening (its text appears) re-places the panel with the icon's rectangle...
    triangles.clear();
    item->m_geometry.translate(-200, 0);
    delegate->statusItemFrameUpdated();
    ASSERT_EQ(triangles.count(kTriangle), 1);
    // Position plus offset must again give the unclamped left edge, now 200 further left, whether
    // or not the panel is still clamped there.
    EXPECT_EQ(panel->x(), screen.right() - 220 + 11 - 76 - int(triangles.lastUserInfo(kTriangle).value("offset").toDouble()));
    // ...and never at the pointer.
    item->m_geometry = QRect();
    delegate->statusItemFrameUpdated();
    // Still the one post from before: without an icon rectangle the update is dropped and the
    // panel stays where it is.
    EXPECT_EQ(triangles.count(kTriangle), 1);
}

TEST_F(PanelToggleTest, ThePanelClosesWhenItLosesTheFocusAndTheClosingClickDoesNotReopenIt)
{
    PanelWindow *panel = delegate->panelWindow();
    item->activate();
    ASSERT_TRUE(waitUntilKey());

    // The click on the tray took the focus: the panel closes...
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(EventWait::until([&] { return !panel->isVisible(); }));
    // ...and the activation of that same click, just after, leaves it closed.
    clock.advance(AppDelegate::kClosingClickMs - 1);
    item->activate();
    // Lets anything the click queued run first; otherwise a panel about to reopen would still look
    // closed.
    EventWait::drainPosted();
    EXPECT_FALSE(panel->isVisible());

    // A later click opens it again.
    other.activateWindow();
    // A full limit on top of the earlier step, so this click no longer belongs to the one that
    // closed the panel.
    clock.advance(AppDelegate::kClosingClickMs);
    item->activate();
    EXPECT_TRUE(waitUntilKey());
}

TEST_F(PanelToggleTest, OpeningThePanelOrdersTheOtherWindowsOut)
{
    delegate->mainWindow()->show();
    delegate->settingsWindow()->show();
    delegate->lastFMWindow()->show();
    // Opened by notification this time, not by the tray, and the other windows must go all the
    // same.
    NotificationCenter::defaultCenter().post(QStringLiteral("OpenPanelWindow"));
    EXPECT_TRUE(waitUntilKey());
    EXPECT_FALSE(delegate->mainWindow()->isVisible());
    EXPECT_FALSE(delegate->settingsWindow()->isVisible());
    EXPECT_FALSE(delegate->lastFMWindow()->isVisible());
}

TEST_F(PanelToggleTest, TheTrayShowsTheTextAsItsTitleWhileTheViewShowsItsTextWindow)
{
    UserDefaults::standard().setBool(QStringLiteral("Artist/Song Menu Bar"), true);
    delegate->updateStatusItemText(QStringLiteral("Artist - Song"));
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateStatusItemFrame"));
    EXPECT_EQ(delegate->statusItemView()->scrollingString(), QStringLiteral("Artist - Song"));
    EXPECT_EQ(item->m_title, QStringLiteral("Artist - Song"));

    // The text itself is still set; only the setting changes, and that alone must empty the tray's
    // title.
    UserDefaults::standard().setBool(QStringLiteral("Artist/Song Menu Bar"), false);
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateStatusItemFrame"));
    EXPECT_EQ(item->m_title, QString());

    UserDefaults::standard().setBool(QStringLiteral("Artist/Song Menu Bar"), true);
    delegate->updateStatusItemText(QString());
    NotificationCenter::defaultCenter().post(QStringLiteral("UpdateStatusItemFrame"));
    EXPECT_EQ(item->m_title, QString());
}

} // namespace
