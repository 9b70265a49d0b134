// Sleep and wake with the reconnection to the server this computer was linked to, and which
// user notifications the shell lets through.

#include "app/PanelWindow.h"
#include "model/SettingsKeys.h"
#include "platform/SleepMonitor.h"
#include "platform/UserNotificationCenter.h"
#include "support/EventWait.h"
#include "support/ShellFixture.h"

#include <QGuiApplication>

namespace {

// Sleep and wake as the test says.
class ScriptedSleepMonitor : public SleepMonitor
{
};

class RecordingNotificationCenter : public UserNotificationCenter
{
public:
    // Keeps the title instead of showing anything on the desktop, so the length of the list tells
    // how many notifications were let through.
    void deliverNotification(const UserNotification &notification) override { delivered.append(notification.title); }
    QStringList delivered;
};

class SleepFixture : public ShellFixture
{
protected:
    // The order matters. The raw pointer is taken before the move empties the unique_ptr, the
    // monitor is in place before the launch, and the calls are cleared after it so that the tests
    // count only what sleep and wake cause.
    void SetUp() override
    {
        ShellFixture::SetUp();
        auto owned = std::make_unique<ScriptedSleepMonitor>();
        monitor = owned.get();
        delegate->setSleepMonitor(std::move(owned));
        delegate->applicationDidFinishLaunching();
        link->calls.clear();
        UserNotificationCenter::setDefaultCenter(&center);
    }
    void TearDown() override
    {
        // The default centre is a member of this fixture. Left installed, it would be a dangling
        // pointer for whatever test runs next.
        UserNotificationCenter::setDefaultCenter(nullptr);
        ShellFixture::TearDown();
    }

    ScriptedSleepMonitor *monitor = nullptr;
    RecordingNotificationCenter center;
};

using SleepAndWake = SleepFixture;

TEST_F(SleepAndWake, ALinkedClientDropsTheLinkSilentlyAndLinksAgainAfterWaking)
{
    // A host name here means this computer is a client linked to that server; the tests that leave
    // it empty stand for a server or an unlinked computer.
    link->clientHost = QStringLiteral("Kitchen");
    emit monitor->willSleep();
    EXPECT_TRUE(delegate->sleeping());
    EXPECT_EQ(link->calls, QStringList{QStringLiteral("disconnect silently")});
    EXPECT_EQ(delegate->sleepingWithHost(), QStringLiteral("Kitchen"));

    // After waking the link no longer knows its host, so the name used for the new connection can
    // only be the one the delegate noted before sleeping.
    link->clientHost.clear();
    emit monitor->didWake();
    EXPECT_FALSE(delegate->sleeping());
    EXPECT_EQ(delegate->sleepingWithHost(), std::nullopt) << "forgotten as the search starts";
    // Waking and becoming active both lead to the reconnection. Since the remembered host is
    // already cleared, the second finds nothing to do and the search is not started twice.
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(link->calls, QStringList({QStringLiteral("disconnect silently"), QStringLiteral("discoverHosts")}))
        << "wake then activation: one search";
    link->finishDiscovery();
    EXPECT_EQ(link->calls.last(), QStringLiteral("connect Kitchen"));
    // The search outlived its limit and found the server once more: one more attempt.
    link->finishDiscovery();
    // The completion must carry the host name itself, as the delegate has already forgotten it,
    // and it must stand being run more than once.
    EXPECT_EQ(link->calls.count(QStringLiteral("connect Kitchen")), 2);
}

TEST_F(SleepAndWake, AServerOrAnUnlinkedComputerDropsAndSearchesNothing)
{
    // The sleeping flag still goes on and off here, because it also holds back notifications; only
    // the calls to the link are left out.
    emit monitor->willSleep();
    EXPECT_TRUE(delegate->sleeping());
    emit monitor->didWake();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(link->calls, QStringList());
    EXPECT_FALSE(delegate->sleeping());
}

TEST_F(SleepAndWake, AServerGoneBeforeTheWakeIsSearchedOnceWithoutRetry)
{
    link->clientHost = QStringLiteral("Kitchen");
    emit monitor->willSleep();
    emit monitor->didWake();
    // The link finds no server of that name: its connection attempt fails on its own.
    link->finishDiscovery();
    // Neither a later activation nor a second wake may search again: without another sleep in
    // between, no host is remembered.
    delegate->applicationDidBecomeActive();
    emit monitor->didWake();
    EXPECT_EQ(link->calls.count(QStringLiteral("discoverHosts")), 1);
    EXPECT_EQ(link->calls.count(QStringLiteral("connect Kitchen")), 1);
}

TEST_F(SleepAndWake, ADiscoveryRunningAtWakeStillReconnects)
{
    // The panel's opening started a discovery that still runs; the link joins the wake's
    // completion to it and runs both at its end.
    std::function<void()> running = [] {};
    link->clientHost = QStringLiteral("Kitchen");
    emit monitor->willSleep();
    emit monitor->didWake();
    // Copied out before the member is replaced and captured by value. Captured by reference to the
    // member, the new function would end up calling itself.
    const std::function<void()> joined = link->discoveryCompletion;
    link->discoveryCompletion = [running, joined] {
        running();
        joined();
    };
    link->finishDiscovery();
    EXPECT_EQ(link->calls.count(QStringLiteral("connect Kitchen")), 1);
}

// ---- notifications

struct NotificationCase {
    bool asleep;
    const char *type; // nullptr: no type
    QVariant setting; // invalid: missing
    bool active;
    bool delivered;
};

// Makes the test's name, so it keeps to letters, digits and underscores and must differ for every
// case. An awake computer with a playing notification, no stored setting and no focus gives
// awake_playing_missing_inactive.
std::string label(const NotificationCase &c)
{
    std::string text = c.asleep ? "asleep_" : "awake_";
    text += c.type ? (QByteArray(c.type).startsWith("Playing") ? "playing_" : "favourite_") : "untyped_";
    if (!c.setting.isValid())
        text += "missing_";
    else if (c.setting.typeId() != QMetaType::Bool)
        text += "notBool_";
    else
        text += c.setting.toBool() ? "true_" : "false_";
    text += c.active ? "active" : "inactive";
    return text;
}

// GoogleTest finds this by its name and signature and uses it in failure messages, which would
// otherwise show the struct as raw bytes.
void PrintTo(const NotificationCase &c, std::ostream *os)
{
    *os << label(c);
}

// Every combination of 2 sleep states, 3 types, 4 settings and 2 focus states: 48 cases, each with
// its expected result.
std::vector<NotificationCase> notificationCases()
{
    std::vector<NotificationCase> cases;
    const char *types[] = {"Playing Notification", "Favorite Notification", nullptr};
    const QVariant settings[] = {true, false, QVariant(), QStringLiteral("yes")};
    for (const bool asleep : {false, true}) {
        for (const char *type : types) {
            for (const QVariant &setting : settings) {
                for (const bool active : {false, true}) {
                    // The type is checked first because toBool() on the string "yes" is true. Such
                    // a value counts as neither true nor false and has the same effect as a
                    // missing one.
                    const bool isTrue = setting.typeId() == QMetaType::Bool && setting.toBool();
                    const bool isFalse = setting.typeId() == QMetaType::Bool && !setting.toBool();
                    bool delivered = !asleep;
                    // Playing notifications are on unless switched off, but appear over an active
                    // window only with an explicit true: a missing setting delivers when inactive
                    // and not when active. Favourites need an explicit true, whatever the focus.
                    if (type && QByteArray(type).startsWith("Playing"))
                        delivered = delivered && !isFalse && (!active || isTrue);
                    else if (type)
                        delivered = delivered && isTrue;
                    else
                        delivered = delivered && !active; // an unknown kind is never shown over Trovine
                    cases.push_back({asleep, type, setting, active, delivered});
                }
            }
        }
    }
    return cases;
}

// Not launched: the settings hold only what the test stores.
class Notifications : public ShellFixture, public ::testing::WithParamInterface<NotificationCase>
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        UserNotificationCenter::setDefaultCenter(&center);
    }
    void TearDown() override
    {
        UserNotificationCenter::setDefaultCenter(nullptr);
        ShellFixture::TearDown();
    }

    RecordingNotificationCenter center;
    QWidget window;
};

TEST_P(Notifications, AreSentOnlyWhenAwakeAllowedAndShownOverAnActiveTrovine)
{
    const NotificationCase &c = GetParam();
    // Untyped cases store their setting under the playing key too. Their expected result does not
    // depend on it, which shows that the setting is not consulted for them.
    const char *key = c.type && QByteArray(c.type).startsWith("Favorite") ? SettingsKeys::kFavoriteNotificationsKey
                                                                           : SettingsKeys::kPlayingNotificationsKey;
    if (c.setting.isValid())
        UserDefaults::standard().setValue(QLatin1String(key), c.setting);
    if (c.active) {
        window.show();
        window.activateWindow();
    }
    // Focus changes arrive through the window system, so the test waits for them. Inactive cases
    // wait as well, until no window of an earlier test holds the focus.
    ASSERT_TRUE(EventWait::until([&c] { return (QGuiApplication::focusWindow() != nullptr) == c.active; }));
    if (c.asleep)
        delegate->didSleep();
    UserNotification notification;
    notification.title = QStringLiteral("Jóga");
    if (c.type)
        notification.userInfo.insert(QStringLiteral("type"), QString::fromLatin1(c.type));
    delegate->processUserNotification(notification);
    EXPECT_EQ(center.delivered.size(), c.delivered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Notifications, ::testing::ValuesIn(notificationCases()),
                         [](const auto &info) { return label(info.param); });

TEST_F(SleepAndWake, AClickShowsThePanelOnlyWhenNeitherThePanelNorTheMainWindowIsActive)
{
    // The click comes as the desktop's notification centre reports it, to the handler the
    // launch installed.
    delegate->mainWindow()->show();
    delegate->mainWindow()->activateWindow();
    ASSERT_TRUE(EventWait::until([this] { return delegate->mainWindow()->isActiveWindow(); }));
    UserNotificationCenter::notificationActivated({});
    EXPECT_FALSE(delegate->panelWindow()->isVisible());
    // With the main window gone and the panel not yet open, neither is active, which is the one
    // state where a click opens the panel.
    delegate->mainWindow()->hide();

    UserNotificationCenter::notificationActivated({});
    EXPECT_TRUE(EventWait::until([this] { return delegate->panelWindow()->isKeyWindow(); }));
    UserNotificationCenter::notificationActivated({});
    EXPECT_TRUE(delegate->panelWindow()->isVisible()) << "a click with the panel active changes nothing";
}

} // namespace
