/*
 * Drives the controller's volume path against a fake MPRIS player and compares what reaches the
 * player's bus property, the views and the linked client. What arrives is collected since the last
 * look, so tests read the lists once to drop earlier traffic and again after the step. Further
 * tests take the other direction, where the player announces a volume itself and the controller
 * adopts it. A change suspends that following for 3 s, and the last tests check the suspension,
 * quitting and being linked to a server.
 */
#include "CommandsFixture.h"

#include "support/RecordingAlertPresenter.h"

#include <functional>

namespace {

using Kind = MusicPlayerType;

const QString kNewVolume = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);

// Gives the text the fake logs for a volume write. The number is on the bus's scale of 0 to 1
// while the controller counts 0 to 100, so 40 is expected as "0.4" and 100 as "1".
QString volumeWrite(const char *mpris)
{
    return QStringLiteral("Properties.Set(Player, Volume, %1)").arg(QLatin1String(mpris));
}

class VolumeTest : public CommandsFixture
{
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        // Records the volume notification alone, so that other announcements a step causes do not
        // show up in the compared lists.
        m_volumes = std::make_unique<NotificationRecorder>(QStringList{kNewVolume});
    }

    // The volumes announced to the views since the last look; -1 for an announcement without
    // user info.
    QList<int> announcedVolumes()
    {
        QList<int> volumes;
        for (const Notification &notification : m_volumes->notifications()) {
            const QVariant volume = notification.userInfo.value(QStringLiteral("Volume"));
            // -2 marks user info whose Volume is missing or not an int. A 40 sent as a double
            // therefore fails the comparison instead of being converted unnoticed.
            volumes.append(notification.userInfo.isEmpty() ? -1 : (volume.typeId() == QMetaType::Int ? volume.toInt() : -2));
        }
        // Emptied here so that the next call returns later announcements only; tests also call
        // this just to discard.
        m_volumes->clear();
        return volumes;
    }

    // The volumes sent to linked clients since the last look.
    QList<qint64> broadcastVolumes()
    {
        QList<qint64> volumes;
        for (const QVariantMap &payload : payloads(QLatin1String(kSetVolume))) {
            // The volume must be the payload's only key. EXPECT does not stop the loop, so the
            // volume is still collected when this fails.
            EXPECT_EQ(payload.keys(), QStringList{QStringLiteral("volume")});
            volumes.append(payload.value(QStringLiteral("volume")).toLongLong());
        }
        return volumes;
    }

    std::unique_ptr<NotificationRecorder> m_volumes;
};

// One row: the volume remembered beforehand, the steps, and the state after the last of them. The
// lists hold one entry per step, in order, also for a step that leaves the volume where it was.
struct VolumeCase {
    const char *label;
    int oldVolume;
    std::function<void(PlayerController &)> steps;
    int expectedVolume;
    // Going to 0 with nothing remembered is expected to keep the volume just left, while unmuting
    // is expected to use the memory up and leave 0.
    int expectedOldVolume;
    // Each step's volume as the player, the views and the linked clients got it.
    QStringList writes;
    QList<int> announced;
};

TEST_F(VolumeTest, EveryChangeIsClampedSetOnThePlayerAnnouncedAndSent)
{
    // The rows count on a start at 50. setVolume(0) then leaves 50 remembered, but with 30 already
    // remembered the 30 stays. toggleMute(40) writes 0 and remembers 40; toggleMute(0) then writes
    // 0.4. Steps at either end still write and announce, so up at 100 gives 100 twice. A muted 150
    // is cut to 100 by the time it comes back.
    const VolumeCase cases[] = {
        {"mute at 40, then unmute", 0, [](PlayerController &c) { c.toggleMute(40); c.toggleMute(0); }, 40, 0,
         {volumeWrite("0"), volumeWrite("0.4")}, {0, 40}},
        {"unmute with nothing remembered, twice", 0, [](PlayerController &c) { c.toggleMute(0); c.toggleMute(0); },
         50, 0, {volumeWrite("0"), volumeWrite("0.5")}, {0, 50}},
        {"0 with nothing remembered", 0, [](PlayerController &c) { c.setVolume(0); }, 0, 50, {volumeWrite("0")}, {0}},
        {"0 with 30 remembered", 30, [](PlayerController &c) { c.setVolume(0); }, 0, 30, {volumeWrite("0")}, {0}},
        {"up at 100", 0, [](PlayerController &c) { c.setVolume(100); c.increaseVolume(); }, 100, 0,
         {volumeWrite("1"), volumeWrite("1")}, {100, 100}},
        {"down at 0", 20, [](PlayerController &c) { c.setVolume(0); c.decreaseVolume(); }, 0, 20,
         {volumeWrite("0"), volumeWrite("0")}, {0, 0}},
        {"up and down by one", 0, [](PlayerController &c) { c.increaseVolume(); c.decreaseVolume(); c.decreaseVolume(); },
         49, 0, {volumeWrite("0.51"), volumeWrite("0.5"), volumeWrite("0.49")}, {51, 50, 49}},
        {"above 100", 0, [](PlayerController &c) { c.setVolume(150); }, 100, 0, {volumeWrite("1")}, {100}},
        {"below 0", 0, [](PlayerController &c) { c.setVolume(-5); }, 0, 50, {volumeWrite("0")}, {0}},
        {"muting 150", 0, [](PlayerController &c) { c.toggleMute(150); c.toggleMute(0); }, 100, 0,
         {volumeWrite("0"), volumeWrite("1")}, {0, 100}},
    };
    for (const VolumeCase &c : cases) {
        SCOPED_TRACE(c.label);
        takeControl(Kind::iTunes, QStringLiteral("Playing"));
        controller().setOldVolume(c.oldVolume);
        // Discards whatever taking control announced, so that the later look sees the steps alone.
        announcedVolumes();

        c.steps(controller());

        EXPECT_EQ(controller().currentVolume(), c.expectedVolume);
        EXPECT_EQ(controller().oldVolume(), c.expectedOldVolume);
        // Muted means being at 0, however it got there: setVolume(0) and setVolume(-5) count as
        // much as toggleMute.
        EXPECT_EQ(controller().muted(), c.expectedVolume == 0);
        // The whole map is compared, so an extra write or an entry for another player fails as
        // well.
        EXPECT_EQ(commandsAndWrites(), (std::map<Kind, QStringList>{{Kind::iTunes, c.writes}}));
        EXPECT_EQ(announcedVolumes(), c.announced);
        // Linked clients must get the same volumes in the same order as the views; the list is
        // only widened to the 64-bit type of the payloads.
        QList<qint64> sent;
        for (const int volume : c.announced)
            sent.append(volume);
        EXPECT_EQ(broadcastVolumes(), sent);
    }
}

// For Spotify the volume write is followed by a write of the shuffle setting, in that order. The
// iTunes rows above expect the volume write alone.
TEST_F(VolumeTest, SpotifysShuffleSettingIsWrittenBackWithEveryChange)
{
    takeControl(Kind::Spotify, QStringLiteral("Playing"));

    controller().setVolume(30);

    EXPECT_EQ(commandsAndWrites(),
              (std::map<Kind, QStringList>{
                  {Kind::Spotify, {volumeWrite("0.3"), QStringLiteral("Properties.Set(Player, Shuffle, false)")}}}));
}

TEST_F(VolumeTest, TheMuteHotkeyAnnouncesTwiceAndActivationOnceWithoutAskingThePlayer)
{
    FakeMprisPlayer &fake = takeControl(Kind::iTunes, QStringLiteral("Playing"));
    // Sets the kept volume without announcing or sending it: neither list below contains a 35.
    controller().setCurrentVolume(35);

    controller().toggleMuteHotkey();
    EXPECT_EQ(controller().currentVolume(), 0);
    EXPECT_EQ(controller().oldVolume(), 35);
    // The second announcement has no user info and reads as -1. The linked client gets the 0 just
    // once.
    EXPECT_EQ(announcedVolumes(), QList<int>({0, -1}));
    EXPECT_EQ(broadcastVolumes(), QList<qint64>{0});

    ASSERT_TRUE(fake.clearCalls());
    // Player and controller now differ, 80 against 0, so an activation that took the player's
    // value would announce 80.
    ASSERT_TRUE(fake.setVolume(0.8));
    controller().applicationBecameActive();
    EXPECT_EQ(announcedVolumes(), QList<int>{0});
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get")), QStringList()) << "the kept volume, not the player's";
    EXPECT_EQ(broadcastVolumes(), QList<qint64>());
}

// playerVolume is on the bus's scale of 0 to 1, expectedVolume on the controller's of 0 to 100. As
// the start is 50, an expected 50 means nothing was adopted.
struct PollCase {
    const char *label;
    Kind kind;
    double playerVolume;
    int expectedVolume;
};

TEST_F(VolumeTest, ThePlayersOwnAnnouncedChangesAreAdoptedWithoutWritingThemBack)
{
    // Spotify may be one off without effect: 0.49 and 0.51 leave 50, while 0.48 is two off and is
    // taken. The local-library player has no such tolerance, so 0.49 gives 49. An amplified 1.3 is
    // cut to 100.
    const PollCase cases[] = {
        {"Spotify one below", Kind::Spotify, 0.49, 50},
        {"Spotify two below", Kind::Spotify, 0.48, 48},
        {"Spotify one above", Kind::Spotify, 0.51, 50},
        {"the local-library player one below", Kind::iTunes, 0.49, 49},
        {"the local-library player amplified", Kind::iTunes, 1.3, 100},
        {"the local-library player unchanged", Kind::iTunes, 0.5, 50},
    };
    for (const PollCase &c : cases) {
        SCOPED_TRACE(c.label);
        FakeMprisPlayer &fake = takeControl(c.kind, QStringLiteral("Playing"));
        announcedVolumes();
        EXPECT_TRUE(controller().followsVolume());
        EXPECT_EQ(controller().volumeTimer(), nullptr) << "no poll: the player announces its changes";
        ASSERT_TRUE(fake.clearCalls());

        // The player's announcement (PropertiesChanged) carries its volume: taken as it comes
        // (a fake's setter returns once its announcement waits here), without asking.
        ASSERT_TRUE(fake.setVolume(c.playerVolume));
        // Runs the waiting announcement, which is what brings the new volume to the controller.
        EventWait::drainPosted();
        EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get(Player, Volume")), QStringList());

        EXPECT_EQ(controller().currentVolume(), c.expectedVolume);
        const bool adopted = c.expectedVolume != 50;
        EXPECT_EQ(announcedVolumes(), adopted ? QList<int>{c.expectedVolume} : QList<int>());
        EXPECT_EQ(broadcastVolumes(), adopted ? QList<qint64>{c.expectedVolume} : QList<qint64>());
        EXPECT_EQ(fake.calls(QStringLiteral("Properties.Set(Player, Volume")), QStringList())
            << "the player keeps the volume it has";
        // Adopting stops following and brings it back 3 s later, as the poll did.
        EXPECT_EQ(controller().followsVolume(), !adopted);
    }
}

// Taking over a player that has a volume of its own: the volume shown is the player's at once
// (not the controller's 50 until the player announces a change), a step starts from it, and a
// play request writes no volume at all.
TEST_F(VolumeTest, APlayerTakingControlShowsItsOwnVolumeAndAStepStartsFromIt)
{
    struct Case {
        const char *label;
        double playerVolume;
        int shown;
        void (PlayerController::*step)();
        QString written;
    };
    // The written value tells where the step started: from the player's 30 a step up writes 0.31,
    // from the controller's initial 50 it would write 0.51.
    const Case cases[] = {
        {"at 30, a step up", 0.3, 30, &PlayerController::increaseVolume, volumeWrite("0.31")},
        {"at 100, a step down", 1.0, 100, &PlayerController::decreaseVolume, volumeWrite("0.99")},
    };
    RecordingAlertPresenter alerts; // the play request's song is not in the (empty) library
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each row needs a controller that has not yet taken over a player's volume. Made while no
        // fake runs, it starts at 50.
        m_controller.reset();
        m_players.clear();
        makeController();
        FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"));
        ASSERT_TRUE(fake.setVolume(c.playerVolume));
        EventWait::drainPosted();
        // Both lists are emptied before the switch, so the single entry expected after it comes
        // from taking control.
        announcedVolumes();
        broadcastVolumes();
        ASSERT_TRUE(fake.clearCalls());

        controller().switchToPlayer(controller().playerOfKind(Kind::iTunes));
        ASSERT_EQ(activeKind(), Kind::iTunes);
        EXPECT_EQ(controller().currentVolume(), c.shown);
        EXPECT_EQ(announcedVolumes(), QList<int>{c.shown});
        EXPECT_EQ(broadcastVolumes(), QList<qint64>{c.shown});

        const std::shared_ptr<Track> song = Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Song"),
                                                               QStringLiteral("Album"), QStringLiteral("Artist"), 200,
                                                               false, 1);
        controller().playiTunesTrack(song);
        // Lets queued blocks run before looking, so that a write made late by the play request
        // would be seen too.
        EventWait::drainPosted();
        EXPECT_EQ(controller().currentVolume(), c.shown);
        EXPECT_EQ(fake.calls(QStringLiteral("Properties.Set(Player, Volume")), QStringList())
            << "a play request writes no volume";

        (controller().*c.step)();
        // The fake's calls were last cleared before the switch, so this one entry also shows that
        // taking control wrote no volume.
        EXPECT_EQ(fake.calls(QStringLiteral("Properties.Set(Player, Volume")), QStringList{c.written});
    }
}

TEST_F(VolumeTest, APlayerAtRestIsNeverAskedForItsVolume)
{
    FakeMprisPlayer &fake = takeControl(Kind::iTunes, QStringLiteral("Paused"));
    ASSERT_TRUE(fake.clearCalls());
    // A minute of test time would bring out a poll. Following stays on all the same, since it
    // needs no questions to the player.
    m_clock.advance(60'000);
    EventWait::drainPosted();
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get(Player, Volume")), QStringList());
    EXPECT_TRUE(controller().followsVolume());
}

// The first change comes at 0 ms and the second at 2000. Following is still off at 2999 and back
// at 3000, so the second change does not push the restart back; its own falls due at 5000.
TEST_F(VolumeTest, FollowingComesBackThreeSecondsAfterTheFirstOfSeveralChanges)
{
    FakeMprisPlayer &fake = takeControl(Kind::iTunes, QStringLiteral("Playing"));
    // The player's word of each change made here comes back while the time passes.
    const auto echoed = [&](int volume) {
        return EventWait::until([&] { return controller().activePlayer()->answeredSoundVolume() == volume; });
    };
    controller().setVolume(30);
    EXPECT_FALSE(controller().followsVolume());
    ASSERT_TRUE(echoed(30));
    m_clock.advance(2000);
    controller().setVolume(31);
    ASSERT_TRUE(echoed(31));
    m_clock.advance(999);
    EXPECT_FALSE(controller().followsVolume());
    m_clock.advance(1);
    EXPECT_TRUE(controller().followsVolume()) << "the first change's restart, though a change came since";
    m_clock.advance(2000);
    EXPECT_TRUE(controller().followsVolume()) << "the second restart finds it following";
    EXPECT_EQ(controller().volumeTimer(), nullptr);

    // From then on the player's own change is adopted as it announces it.
    ASSERT_TRUE(fake.setVolume(0.2));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentVolume() == 20; }));
}

TEST_F(VolumeTest, NoPollRestartsAfterQuit)
{
    takeControl(Kind::iTunes, QStringLiteral("Playing"));
    // Leaves a restart due in 3 s, which must have no effect once the timers are killed; the 10 s
    // below go well past it.
    controller().setVolume(30);
    controller().killAllTimers();
    m_clock.advance(10000);
    EXPECT_EQ(controller().volumeTimer(), nullptr);
    EXPECT_FALSE(controller().followsVolume());
}

TEST_F(VolumeTest, OnALinkedClientTheVolumeGoesToTheServerAndThePollStaysOff)
{
    takeControl(Kind::iTunes, QStringLiteral("Playing"));
    controller().setVolume(30); // queues a poll restart while the local player is in control
    const std::shared_ptr<RemotePlayer> remote = linkToServer();
    EXPECT_EQ(controller().volumeTimer(), nullptr);

    // The restart queued before finds the remote player; its first tick stops the poll.
    m_clock.advance(3000);
    // With the remote player in control the restart makes a real timer, where a local player that
    // announces its changes needs none.
    ASSERT_NE(controller().volumeTimer(), nullptr);
    m_clock.advance(2000);
    EXPECT_EQ(controller().volumeTimer(), nullptr);
    EXPECT_EQ(controller().currentVolume(), 30) << "the server's volume comes in its own messages";

    // Drops the messages sent so far, so that the count below covers the change to 70 alone.
    forget();
    announcedVolumes();
    controller().setVolume(70);
    const QList<QVariantMap> sent = linkMessages();
    EXPECT_EQ(ofAction(sent, QLatin1String(kSetVolume)).size(), 2) << "to the server and to this Mac's clients";
    // The controller and the views have 70 at once, while the remote player keeps its own value
    // until the server reports one.
    EXPECT_EQ(remote->remoteVolume(), 50) << "the server's answer brings the value back";
    EXPECT_EQ(announcedVolumes(), QList<int>{70});
    // Long enough for the 3 s restart and the first tick after it, so a poll this change might
    // start would have ended again.
    m_clock.advance(10000);
    EXPECT_EQ(controller().volumeTimer(), nullptr);
}

} // namespace
