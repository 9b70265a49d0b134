/*
 * Checks the global shortcut on a private X server, from the grab a manager takes to the command a
 * key press runs. A second client types as another program would and reports which combinations
 * are still free, while the manager grabs through a connection of its own. A press goes from that
 * client through the server to the manager's monitor, and the tests read the outcome from recorded
 * notifications and application calls. The manager loads its lists and takes its grabs at
 * creation, so settings, locks and foreign grabs that matter to its start come first.
 */
#include "HotkeyFixture.h"

#include "platform/XcbGlobalKeyGrabber.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateXServer.h"
#include "support/QtKeyClicks.h"
#include "support/XTestClient.h"

#include <QPointer>
#include <QWindow>

using namespace HotkeyFixture;

namespace {

const QString kGlobalHotKeySelected = QStringLiteral("GlobalHotKeySelected");

// The fixture's GlobalOpen, Ctrl+Alt+M, as X modifiers.
constexpr uint16_t kCtrlAlt = XTestClient::kControlMask | XTestClient::kAltMask;

// A manager whose global monitor is on a private X server, and a second client of that
// server typing for the user.
class GlobalShortcut : public Environment
{
protected:
    // Leaves the manager to each test, which may first need to turn a lock on or change a setting.
    // The defaults must be registered by then, or the manager would find no GlobalOpen to grab.
    void SetUp() override
    {
        Environment::SetUp();
        registerDefaults();
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        user = std::make_unique<XTestClient>(server.displayName());
        ASSERT_TRUE(user->isConnected());
        control = user->keyCode(XTestClient::kControlLKeysym);
        alt = user->keyCode(XTestClient::kAltLKeysym);
        // X keycodes start at 8, so 0 can only mean that the server's map has no such key.
        ASSERT_NE(control, 0);
        ASSERT_NE(alt, 0);
        // A Latin-1 keysym equals its character code, so 0x6d is a lower case m and has to sit on
        // keycode 58.
        ASSERT_EQ(user->keyCode(0x006d), kM) << "the server's map is the US one the fixtures name";
    }

    std::unique_ptr<HotkeyManager> makeGrabbingManager()
    {
        // The factory keeps its own copy of the name because the manager calls it again when the
        // listener is refreshed, long after this function has returned.
        const QByteArray display = server.displayName();
        auto manager = makeManager([display]() -> std::unique_ptr<GlobalKeyGrabber> {
            return XcbGlobalKeyGrabber::connectToDisplay(display);
        });
        return manager;
    }

    // Types Ctrl+Alt+M and waits until the manager has seen every key the server sent it.
    void typeGlobalOpen(HotkeyManager &manager)
    {
        user->type(kM, {control, alt});
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(manager.globalEventMonitor());
        // Both waits are needed before a test may claim that nothing happened. Without them a
        // count of 0 could simply mean that the key was still on its way.
        manager.globalEventMonitor()->synchronize();
        EventWait::drainPosted();
    }

    // Whether no other client may take the combination in any lock state, or any may in all.
    bool heldInEveryLockState(uint8_t keyCode, uint16_t modifiers)
    {
        // The count runs from 0 to 4. A partly held combination gives 1 to 3 and fails both
        // helpers, so neither is the negation of the other.
        return user->freeLockStates(keyCode, modifiers) == 0;
    }
    bool freeInEveryLockState(uint8_t keyCode, uint16_t modifiers)
    {
        return user->freeLockStates(keyCode, modifiers) == 4;
    }

    // Declared before the client, so that it is destroyed after it and the client never outlives
    // its server.
    PrivateXServer server;
    std::unique_ptr<XTestClient> user;
    uint8_t control = 0;
    uint8_t alt = 0;
    NotificationRecorder selected{{kGlobalHotKeySelected}};
};

struct LockCase {
    const char *name;
    uint32_t lockKeysym; // 0: no lock on
    // The bit the server has to report once the lock is on; not looked at when lockKeysym is 0.
    uint16_t lockMask;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class LockStates : public GlobalShortcut, public ::testing::WithParamInterface<LockCase>
{
};

// An X grab matches the modifier state exactly. With Num Lock on, the press arrives as
// Ctrl+Alt+Num Lock, which a grab of plain Ctrl+Alt would miss.
TEST_P(LockStates, GlobalOpenFromAnotherProgramActivatesOnceWithTheKeysTime)
{
    const LockCase &c = GetParam();
    if (c.lockKeysym) {
        user->toggleLock(user->keyCode(c.lockKeysym));
        ASSERT_EQ(user->modifierState() & c.lockMask, c.lockMask) << "the lock is on";
    }
    const auto manager = makeGrabbingManager();
    EXPECT_TRUE(manager->accessibilityEnabled());

    typeGlobalOpen(*manager);

    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 1);
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("activate")});
    ASSERT_EQ(application.activationTimes.size(), 1);
    // In X a time of 0 is CurrentTime, which names no particular event.
    EXPECT_NE(application.activationTimes.first(), 0u) << "the activation carries the press's server time";
}

INSTANTIATE_TEST_SUITE_P(Locks, LockStates,
                         ::testing::Values(LockCase{"NoLock", 0, 0},
                                           LockCase{"NumLockOn", XTestClient::kNumLockKeysym, XTestClient::kNumLockMask},
                                           LockCase{"CapsLockOn", XTestClient::kCapsLockKeysym, XTestClient::kLockMask}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GlobalShortcut, TheCombinationIsHeldOnlyWhileBothSwitchesAreOn)
{
    auto manager = makeGrabbingManager();
    // Both switches are on from the start: the registered defaults hold "Hotkeys Enabled" as true,
    // and nothing has closed the listener.
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));

    manager->setHotkeysEnabled(false);
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt)) << "typing in a Trovine field gets the key";
    // The monitor outlives its grabs: typeGlobalOpen() asserts that there is one even while the
    // switch is off.
    typeGlobalOpen(*manager);
    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 0);

    manager->setHotkeysEnabled(true);
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));

    manager->setGlobalListenerActive(false);
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt));
    manager->setGlobalListenerActive(true);
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));

    manager.reset();
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt)) << "a manager that goes releases its grabs";
}

TEST_F(GlobalShortcut, StartsWithoutGrabsWhenTheSettingTurnsShortcutsOff)
{
    // Written before the manager is made, and it wins over the true that the defaults file
    // registers.
    UserDefaults::standard().setBool(QStringLiteral("Hotkeys Enabled"), false);
    const auto manager = makeGrabbingManager();
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt));
}

TEST_F(GlobalShortcut, FollowsARecordedGlobalOpen)
{
    const auto manager = makeGrabbingManager();
    QWindow window;
    window.show();

    // The recording takes its key from a window of this process and not through a grab, hence the
    // Qt click on `window`.
    manager->startRecording(HotkeyType::GlobalOpen);
    QtKeyClicks::click(&window, kG, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);

    // The fixture's key table names keycode 42 "g"; the label puts Shift before Ctrl and the
    // letter in capitals.
    ASSERT_EQ(manager->globalHotkeys().first()->text(), QStringLiteral("Shift+Ctrl+G"));
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt)) << "the old combination is given back";
    EXPECT_TRUE(heldInEveryLockState(kG, XTestClient::kControlMask | XTestClient::kShiftMask));

    const uint8_t shift = user->keyCode(XTestClient::kShiftLKeysym);
    user->type(kG, {control, shift});
    manager->globalEventMonitor()->synchronize();
    EventWait::drainPosted();
    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 1);

    // A reset to the defaults takes the old combination again.
    manager->resetHotkeys();
    // The grabs follow the lists in memory; no saveHotkeys() is needed in between.
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));
    EXPECT_TRUE(freeInEveryLockState(kG, XTestClient::kControlMask | XTestClient::kShiftMask));
}

TEST_F(GlobalShortcut, APressWhileTrovineHasTheFocusIsTheLocalMonitors)
{
    const auto manager = makeGrabbingManager();
    // The grab still takes the key, but with the application active the same combination runs the
    // local command, which hides, and not the global one.
    application.active = true;

    typeGlobalOpen(*manager);
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("hide")});
    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 0);

    // ... including a recording: the grabbed combination is captured like any other key.
    application.calls.clear();
    manager->startRecording(HotkeyType::Play);
    // Ctrl+Alt+M already belongs to GlobalOpen, so offering it to Play has to end in this
    // notification. That also shows that the recording got the key.
    NotificationRecorder taken{{QLatin1String(HotkeyManager::kHotkeyTakenNotification)}};
    typeGlobalOpen(*manager);
    EXPECT_EQ(taken.count(QLatin1String(HotkeyManager::kHotkeyTakenNotification)), 1);
    EXPECT_TRUE(application.calls.isEmpty());
}

TEST_F(GlobalShortcut, AGlobalEntryOfAnotherCommandIsNeitherGrabbedNorRun)
{
    store(QVariantMap{{QStringLiteral("Local Hotkeys"), fixtureLocal()},
                      {QStringLiteral("Global Hotkeys"), QVariantList{entry(QStringLiteral("Ctrl+Alt+M"), kM, kCtrl | kAlt, 1)}},
                      {QStringLiteral("System Hotkeys"), fixtureSystem()}});
    const auto manager = makeGrabbingManager();
    // Type 1 is Play, where the defaults would give 11, so this proves that the stored set was
    // loaded. A global entry may carry another type, but only GlobalOpen is grabbed.
    ASSERT_EQ(manager->globalHotkeys().first()->type(), 1);
    EXPECT_TRUE(freeInEveryLockState(kM, kCtrlAlt));
}

// Counts the console lines that say a combination is held elsewhere.
int gRefusalLines = 0;
// Qt's handler is a plain function that cannot capture anything, so the count and the handler to
// pass messages on to are globals.
QtMessageHandler gPreviousHandler = nullptr;

void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("Another program holds the global shortcut")))
        ++gRefusalLines;
    gPreviousHandler(type, context, message);
}

TEST_F(GlobalShortcut, ACombinationAnotherProgramHoldsWorksInsideTrovineOnlyAndIsTakenOnceFree)
{
    XTestClient other(server.displayName());
    // One lock state held by another client is enough to make the manager give up the whole
    // combination.
    const uint16_t numLockVariant = kCtrlAlt | XTestClient::kNumLockMask;
    ASSERT_TRUE(other.holdGrab(kM, numLockVariant));
    gRefusalLines = 0;
    gPreviousHandler = qInstallMessageHandler(countRefusals);
    const auto manager = makeGrabbingManager();
    // Switching off and on again may try the grab anew, and a repeated refusal must not add a
    // line.
    for (const bool enabled : {false, true, true})
        manager->setHotkeysEnabled(enabled);
    qInstallMessageHandler(gPreviousHandler);

    EXPECT_EQ(gRefusalLines, 1) << "logged once";
    EXPECT_TRUE(manager->globalEventMonitor()->heldCombinations().isEmpty());
    // freeInEveryLockState() would not do here: `other` still holds the Num Lock state, so at most
    // 3 of the 4 are free.
    EXPECT_TRUE(user->canGrab(kM, kCtrlAlt)) << "given up whole, not held in some lock states";
    typeGlobalOpen(*manager);
    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 0);

    // Inside Trovine the local shortcut still acts.
    QWindow window;
    window.show();
    QtKeyClicks::click(&window, kM, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("hide")});

    other.releaseGrab(kM, numLockVariant);
    // The switch is on already; setting it again is enough to make the manager retry.
    manager->setHotkeysEnabled(true);
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));
}

TEST_F(GlobalShortcut, RefreshingMakesANewConnectionThatHoldsTheCombination)
{
    const auto manager = makeGrabbingManager();
    // A QPointer turns null when its object is deleted. Comparing addresses would prove less, as
    // the new monitor may be allocated where the old one was.
    const QPointer<GlobalKeyGrabber> first = manager->globalEventMonitor();
    manager->refreshGlobalListener();
    EXPECT_TRUE(first.isNull()) << "the old monitor is removed";
    EXPECT_NE(manager->globalEventMonitor(), nullptr);
    EXPECT_TRUE(heldInEveryLockState(kM, kCtrlAlt));
    typeGlobalOpen(*manager);
    // One activation, so the old connection does not deliver the press a second time.
    EXPECT_EQ(selected.count(kGlobalHotKeySelected), 1);
}

TEST_F(GlobalShortcut, WithoutAnX11SessionThereIsNoGlobalShortcut)
{
    // The default factory returns null, which stands for a session without X11.
    const auto manager = makeManager();
    EXPECT_FALSE(manager->accessibilityEnabled());
    EXPECT_EQ(manager->globalEventMonitor(), nullptr);
    // Prompt and refresh both have to cope with having no monitor.
    manager->showAccessibilityPrompt();
    manager->refreshGlobalListener();
    EXPECT_FALSE(manager->accessibilityEnabled());
}

} // namespace
