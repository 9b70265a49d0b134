/*
 * Checks global hotkeys against a private X server, where one client plays the user and the
 * grabber under test is a second one. Combinations go in through setCombinations; the user client
 * then either tries to grab the same keys, which fails while the grabber holds them, or types them
 * and lets the presses arrive through the keyPressed signal. X events come in asynchronously, so
 * tests that type call settle before they look at the results. A separate table decides from the
 * session's settings whether grabbing is possible at all.
 */
#include "platform/XcbGlobalKeyGrabber.h"
#include "support/EventWait.h"
#include "support/PrivateXServer.h"
#include "support/XTestClient.h"

#include <gtest/gtest.h>

namespace {

// Codes of physical keys; unlike the modifier keys, which are looked up by keysym, they are fixed
// here.
constexpr uint8_t kKeyJ = 44;
constexpr uint8_t kKeyK = 45;

TEST(GlobalKeyGrabberSession, OnlyAnX11SessionThatQtDrawsOnAllowsGrabs)
{
    // A display must be named and Qt must draw on xcb; a Wayland display or session type rules
    // grabs out even then, whatever its capitals ("Wayland"). An empty session type is no
    // obstacle.
    const struct {
        const char *name;
        const char *platform;
        const char *display;
        const char *wayland;
        const char *sessionType;
        bool allowed;
    } cases[] = {
        {"X11 session", "xcb", ":0", "", "x11", true},
        {"no session type told", "xcb", ":0", "", "", true},
        {"no display", "xcb", "", "", "x11", false},
        {"Wayland compositor running", "xcb", ":0", "wayland-0", "", false},
        {"Wayland session type", "xcb", ":0", "", "Wayland", false},
        {"Qt on Wayland", "wayland", ":0", "wayland-0", "wayland", false},
        {"Qt offscreen", "offscreen", ":0", "", "x11", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GlobalKeyGrabber::sessionAllowsGrabs(QLatin1String(c.platform), c.display, c.wayland, c.sessionType),
                  c.allowed)
            << c.name;
    }
    EXPECT_FALSE(GlobalKeyGrabber::sessionAllowsGrabs()) << "the tests draw offscreen";
    EXPECT_EQ(GlobalKeyGrabber::create(), nullptr);
}

class XcbGrabber : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        user = std::make_unique<XTestClient>(server.displayName());
        ASSERT_TRUE(user->isConnected());
        grabber = XcbGlobalKeyGrabber::connectToDisplay(server.displayName());
        ASSERT_TRUE(grabber);
        QObject::connect(grabber.get(), &GlobalKeyGrabber::keyPressed,
                         [this](const KeyDown &keyDown) { presses.append(keyDown); });
        control = user->keyCode(XTestClient::kControlLKeysym);
        // 0 is no valid X key code, so the tests could not hold Ctrl with it.
        ASSERT_NE(control, 0);
    }

    // Called after typing or a change of the modifier map: presses and the new grabs can be relied
    // on only afterwards.
    void settle()
    {
        grabber->synchronize();
        EventWait::drainPosted();
    }

    // Declared first and so destroyed last: both connections close before the server goes.
    PrivateXServer server;
    std::unique_ptr<XTestClient> user;
    std::unique_ptr<XcbGlobalKeyGrabber> grabber;
    QList<KeyDown> presses;
    uint8_t control = 0;
};

TEST_F(XcbGrabber, AnUnreachableDisplayGivesNoGrabber)
{
    EXPECT_EQ(XcbGlobalKeyGrabber::connectToDisplay(":9999"), nullptr);
}

TEST_F(XcbGrabber, HoldsExactlyTheGrabbableCombinationsItIsGiven)
{
    using Combination = GlobalKeyGrabber::Combination;
    const Combination ctrlJ{kKeyJ, KeyModifierFlags::kControl};
    // Of these five entries two remain, in the order given; the repeated Ctrl+J counts once.
    grabber->setCombinations({ctrlJ, ctrlJ, {300, KeyModifierFlags::kControl},
                              {kKeyK, KeyModifierFlags::kControl | KeyModifierFlags::kHelp},
                              {kKeyK, KeyModifierFlags::kSuper}});
    EXPECT_EQ(grabber->heldCombinations(), (QList<Combination>{ctrlJ, {kKeyK, KeyModifierFlags::kSuper}}))
        << "a key code beyond the server's range and a Help bit cannot be grabbed";
    EXPECT_FALSE(user->canGrab(kKeyJ, XTestClient::kControlMask));
    // An X grab matches the exact modifier state, locks included, so the combination has to be
    // held with Caps Lock as well.
    EXPECT_FALSE(user->canGrab(kKeyK, XTestClient::kSuperMask | XTestClient::kLockMask));

    grabber->setCombinations({{kKeyK, KeyModifierFlags::kSuper}});
    EXPECT_TRUE(user->canGrab(kKeyJ, XTestClient::kControlMask));
    EXPECT_FALSE(user->canGrab(kKeyK, XTestClient::kSuperMask));

    grabber->setCombinations({});
    EXPECT_TRUE(grabber->heldCombinations().isEmpty());
    EXPECT_TRUE(user->canGrab(kKeyK, XTestClient::kSuperMask | XTestClient::kNumLockMask));
}

TEST_F(XcbGrabber, ReportsPressesOfHeldCombinationsOnlyWithTheWholeModifierState)
{
    grabber->setCombinations({{kKeyJ, KeyModifierFlags::kControl}});
    const uint8_t capsLock = user->keyCode(XTestClient::kCapsLockKeysym);
    user->toggleLock(capsLock);

    // While Ctrl+J is down the server sends every key press here; K is not reported.
    user->type(kKeyK, {control});
    user->type(kKeyJ, {control});
    settle();

    ASSERT_EQ(presses.size(), 1);
    EXPECT_EQ(presses.first().keyCode, kKeyJ);
    // Caps Lock was not part of the combination, yet it is on and is reported with the press.
    EXPECT_EQ(presses.first().modifierFlags, KeyModifierFlags::kControl | KeyModifierFlags::kCapsLock);
    EXPECT_NE(presses.first().timestamp, 0u);
}

TEST_F(XcbGrabber, ReadsAltAndSuperFromTheServersModifierMap)
{
    grabber->setCombinations({{kKeyJ, KeyModifierFlags::kAlt | KeyModifierFlags::kSuper | KeyModifierFlags::kShift}});
    EXPECT_FALSE(user->canGrab(kKeyJ, XTestClient::kAltMask | XTestClient::kSuperMask | XTestClient::kShiftMask));

    user->type(kKeyJ, {user->keyCode(XTestClient::kShiftLKeysym), user->keyCode(XTestClient::kAltLKeysym), user->keyCode(XTestClient::kSuperLKeysym)});
    settle();
    ASSERT_EQ(presses.size(), 1);
    EXPECT_EQ(presses.first().modifierFlags,
              KeyModifierFlags::kShift | KeyModifierFlags::kAlt | KeyModifierFlags::kSuper);
}

// A keyboard map that moves Num Lock from Mod2 to Mod3: the grabs are made anew with it.
TEST_F(XcbGrabber, FollowsAChangeOfTheModifierMap)
{
    grabber->setCombinations({{kKeyJ, KeyModifierFlags::kControl}});
    const uint8_t numLock = user->keyCode(XTestClient::kNumLockKeysym);
    ASSERT_NE(numLock, 0);
    // One row for each X modifier in the protocol's order: Shift, Lock, Control, Mod1 to Mod5. Num
    // Lock stands at index 5, which is Mod3 with the bit 1 << 5 = 0x20, and Mod2 at index 4 is
    // left empty.
    const QList<QList<uint8_t>> moved{
        {user->keyCode(XTestClient::kShiftLKeysym)},
        {user->keyCode(XTestClient::kCapsLockKeysym)},
        {control},
        {user->keyCode(XTestClient::kAltLKeysym), user->keyCode(XTestClient::kMetaLKeysym)},
        {},
        {numLock},
        {user->keyCode(XTestClient::kSuperLKeysym), user->keyCode(XTestClient::kSuperRKeysym), user->keyCode(XTestClient::kHyperLKeysym)},
        {user->keyCode(XTestClient::kScrollLockKeysym)},
    };
    ASSERT_TRUE(user->setModifierMapping(moved));
    settle();
    constexpr uint16_t kMod3 = 0x20;
    EXPECT_FALSE(user->canGrab(kKeyJ, XTestClient::kControlMask | kMod3)) << "Num Lock's new bit is covered";
    EXPECT_TRUE(user->canGrab(kKeyJ, XTestClient::kControlMask | XTestClient::kNumLockMask))
        << "the old bit is no lock any more";

    user->toggleLock(numLock);
    // Makes sure that the lock is really on, or the press below would not test the new grab.
    ASSERT_EQ(user->modifierState() & kMod3, kMod3);
    user->type(kKeyJ, {control});
    settle();
    ASSERT_EQ(presses.size(), 1);
    // Num Lock is on too but, unlike Caps Lock, isn't among the reported flags.
    EXPECT_EQ(presses.first().modifierFlags, KeyModifierFlags::kControl);
}

} // namespace
