/*
 * Drives the application delegate inside the test process, with a fake tray item in place of the
 * real one and the settings kept in a temporary folder. Each test builds its own delegate around a
 * fake item, calls the launch, reopen, notification or termination steps by hand where it needs
 * them, and reads the outcome from the fakes or from process-wide objects. Those objects (the
 * standard settings, the default notification center, the hotkey manager, the playback controller)
 * outlive a single delegate, so tests put back what they replace and check that a destroyed
 * delegate is no longer registered.
 */
#include "app/AppDelegate.h"
#include "model/SettingsKeys.h"
#include "platform/StatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "playback/PlayerController.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/hotkeys/HotkeyPlaybackReceiver.h"
#include "support/FakeStatusItem.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

// The launch registers and writes settings: they go to a temporary folder.
class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    // Built before SetUp() and destroyed after TearDown(), so the folder exists for as long as the
    // settings point into it.
    TemporaryXdgFolders xdg;
};

class AppDelegateLaunch : public AppDelegateTest, public ::testing::WithParamInterface<bool>
{
};

// Whether or not the session has a tray, the delegate sets up and shows the item with the
// application's icon and a menu whose Quit item ends the run; quitting hides it again.
TEST_P(AppDelegateLaunch, ShowsTheTrayIconAndQuitsFromItsMenu)
{
    auto ownedItem = std::make_unique<FakeStatusItem>(GetParam());
    // The delegate takes over the item, so this plain pointer is good only until delegate.reset();
    // every check on the item comes before that.
    FakeStatusItem *item = ownedItem.get();
    auto delegate = std::make_unique<AppDelegate>(std::move(ownedItem));
    EXPECT_EQ(AppDelegate::instance(), delegate.get());

    delegate->applicationDidFinishLaunching();

    EXPECT_TRUE(item->m_visible);
    EXPECT_FALSE(item->m_icon.pixmap(QSize(32, 32)).isNull()) << "the icon comes from the application's resources";
    ASSERT_NE(item->m_menu, nullptr);
    ASSERT_EQ(item->m_menu, delegate->statusMenu());
    QAction *quit = nullptr;
    for (QAction *action : item->m_menu->actions()) {
        if (action->text() == QStringLiteral("Quit Trovine"))
            quit = action;
    }
    ASSERT_NE(quit, nullptr);

    // The Quit item ends the event loop, and the termination steps run on the way out.
    QTimer guard;
    guard.setSingleShot(true);
    // If Quit does nothing, the loop ends after 10 s with 99 and the check for 0 fails, instead of
    // the test hanging.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    // The zero timer fires only once exec() is running; a quit requested before the loop starts
    // would have no effect.
    QTimer::singleShot(0, quit, &QAction::trigger);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    guard.stop();

    // The delegate is still alive here, so it is the quit that hid the item and took its menu
    // away, not the destructor.
    EXPECT_FALSE(item->m_visible);
    EXPECT_EQ(item->m_menu, nullptr);

    delegate.reset();
    EXPECT_EQ(AppDelegate::instance(), nullptr);
}

// Bool() runs the test twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(TrayAvailable, AppDelegateLaunch, ::testing::Bool());

TEST_F(AppDelegateTest, AnswersASecondStart)
{
    AppDelegate delegate(std::make_unique<FakeStatusItem>(true));
    delegate.applicationDidFinishLaunching();
    int reopened = 0;
    // The lambda runs during the emission itself, so the count can be read without an event loop.
    QObject::connect(&delegate, &AppDelegate::reopenRequested, [&] { ++reopened; });

    delegate.applicationShouldHandleReopen();

    EXPECT_EQ(reopened, 1);
}

// Core code asks the delegate which view the main window shows; with no main window yet,
// the answer is Search, and nobody answers once the delegate is gone.
TEST_F(AppDelegateTest, AnswersWhichViewTheMainWindowShows)
{
    {
        AppDelegate delegate(std::make_unique<FakeStatusItem>(true));
        EXPECT_EQ(MainWindowNavigationProvider::application(), &delegate);
        EXPECT_EQ(delegate.mainWindowNavigationType(), MainWindowNavigationItemType::Search);
        EXPECT_EQ(MainWindowNavigationProvider::current(), MainWindowNavigationItemType::Search);
    }
    EXPECT_EQ(MainWindowNavigationProvider::application(), nullptr);
}

// Keeps the titles of what the shell lets through.
class RecordingNotificationCenter : public UserNotificationCenter
{
public:
    void deliverNotification(const UserNotification &notification) override { delivered.append(notification.title); }
    QStringList delivered;
};

TEST_F(AppDelegateTest, HoldsBackNowPlayingNotificationsWhileTheyAreSwitchedOff)
{
    const struct {
        const char *label;
        // Invalid: the notification carries no type entry at all.
        QVariant type;
        QVariant playingNotifications; // invalid: the setting is missing
        bool expectedDelivered;
    } cases[] = {
        {"now playing, the setting missing", QStringLiteral("Playing Notification"), QVariant(), true},
        {"now playing, the setting on", QStringLiteral("Playing Notification"), true, true},
        {"now playing, the setting off", QStringLiteral("Playing Notification"), false, false},
        {"a favourite, its own setting missing", QStringLiteral("Favorite Notification"), false, false},
        {"another kind, the setting off", QStringLiteral("Other Notification"), false, true},
        {"no kind, the setting off", QVariant(), false, true},
    };
    RecordingNotificationCenter center;
    UserNotificationCenter::setDefaultCenter(&center);
    AppDelegate delegate(std::make_unique<FakeStatusItem>(true));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // One center serves all rows; without this, titles from earlier rows would stay in the
        // list.
        center.delivered.clear();
        // Written for every row, the invalid value too, so that no row runs under the setting of
        // the row before it.
        UserDefaults::standard().setValue(QLatin1String(SettingsKeys::kPlayingNotificationsKey),
                                          c.playingNotifications);
        UserNotification notification;
        notification.title = QString::fromUtf8(c.label);
        if (c.type.isValid())
            notification.userInfo.insert(QStringLiteral("type"), c.type);

        delegate.processUserNotification(notification);

        // Comparing the whole list also catches a notification delivered twice.
        EXPECT_EQ(center.delivered, c.expectedDelivered ? QStringList{notification.title} : QStringList());
    }
    // The center is a local object, so it must be withdrawn before the test returns.
    UserNotificationCenter::setDefaultCenter(nullptr);
}

TEST_F(AppDelegateTest, ThePlaybackShortcutsReachThePlaybackController)
{
    HotkeyManager &hotkeys = HotkeyManager::sharedManager();
    {
        AppDelegate delegate(std::make_unique<FakeStatusItem>(true));
        delegate.applicationDidFinishLaunching();
        HotkeyPlaybackReceiver *receiver = hotkeys.playbackReceiver();
        ASSERT_NE(receiver, nullptr);
        PlayerController &controller = PlayerController::sharedController();
        // From 40, one step up gives 41 and two down give 39; mute reads 0, and unmuting must
        // bring back 39, not the 40 set here.
        controller.setVolume(40);

        receiver->increaseVolume();
        EXPECT_EQ(controller.currentVolume(), 41);
        receiver->decreaseVolume();
        receiver->decreaseVolume();
        EXPECT_EQ(controller.currentVolume(), 39);
        receiver->toggleMuteHotkey();
        EXPECT_EQ(controller.currentVolume(), 0);
        EXPECT_TRUE(controller.muted());
        receiver->toggleMuteHotkey();
        EXPECT_EQ(controller.currentVolume(), 39);
        EXPECT_EQ(receiver->currentTrack(), controller.currentTrack());
        // No event loop runs in this test, so the termination step is called directly.
        delegate.applicationWillTerminate();
    }
    // The delegate's receiver went with it.
    EXPECT_EQ(hotkeys.playbackReceiver(), nullptr);
}

} // namespace
