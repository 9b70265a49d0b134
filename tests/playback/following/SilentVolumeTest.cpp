// The volume of a player in control that changes it without announcing it (Totem 43 announces
// no change of its Volume, whoever made it, and answers -1 until it plays). Once the controller
// has found it so (a volume written here that it never announced; a volume asked of it, when a
// view comes on screen or its play state changes, that it never announced), it is polled while
// in control, and each change it makes shows within one poll. A player that announces its
// volume meets the same and is followed by its announcements alone, with no timer. One never
// heard announcing a volume is polled while a view shows it.

#include "FollowingFixture.h"

#include "platform/Mpris.h"

#include <functional>

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kNewVolume = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);

class SilentVolumeTest : public FollowingFixture
{
protected:
    void SetUp() override
    {
        FollowingFixture::SetUp();
        m_volumes = std::make_unique<NotificationRecorder>(QStringList{kNewVolume});
    }

    // The volumes shown to the views ("NewVolumeInfoAvailable" {"Volume"}) since the last look.
    QList<int> shownVolumes()
    {
        QList<int> volumes;
        for (const Notification &notification : m_volumes->notifications())
            volumes.append(notification.userInfo.value(QStringLiteral("Volume"), -1).toInt());
        m_volumes->clear();
        return volumes;
    }

    // Waits until the controller shows `volume` (the player's answer crosses the bus).
    bool showsVolume(int volume)
    {
        return EventWait::until([&] { return controller().currentVolume() == volume; });
    }

    std::unique_ptr<NotificationRecorder> m_volumes;
    QObject m_view;
    bool m_announcing = false; // the player of the case under way announces its volume
};

TEST_F(SilentVolumeTest, APlayerFoundToChangeItsVolumeUnannouncedIsPolledAndOneThatAnnouncesIsNot)
{
    // Each way a player may show what it does with its volume, and the volume shown after it.
    const struct {
        const char *label;
        std::function<bool(FakeMprisPlayer &)> reveal;
        int shown;
    } ways[] = {
        {"a volume written here",
         [this](FakeMprisPlayer &fake) {
             controller().setVolume(30);
             return EventWait::until([&] {
                 return !fake.calls(QStringLiteral("Properties.Set(Player, Volume")).isEmpty();
             });
         },
         30},
        {"its own change, then a view comes on screen",
         [this](FakeMprisPlayer &fake) {
             if (!fake.setVolume(0.7))
                 return false;
             EventWait::drainPosted();
             // A user shows a view some time after the change: an announcing player's word of
             // it has arrived by then (one that crossed the view's own question is not judged here).
             if (m_announcing && !showsVolume(70))
                 return false;
             controller().setPositionShown(&m_view, true);
             return showsVolume(70);
         },
         70},
        {"its own change, then it pauses",
         [this](FakeMprisPlayer &fake) {
             if (!fake.setVolume(0.7) || !fake.setPlaybackStatus(QStringLiteral("Paused")))
                 return false;
             deliverNotices();
             return showsVolume(70);
         },
         70},
    };
    for (const bool announces : {false, true}) {
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(announces ? "announces its volume, " : "silent, ") + way.label);
            m_announcing = announces;
            m_controller.reset();
            m_players.clear();
            FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, kPlaying);
            if (!announces) {
                ASSERT_TRUE(fake.silenceProperty(Mpris::kVolumeProperty));
            }
            makeController();
            m_clock.advance(0);
            ASSERT_EQ(activeKind(), Kind::iTunes);
            ASSERT_EQ(controller().currentVolume(), 50);
            EXPECT_EQ(controller().volumeTimer(), nullptr) << "nothing found yet: no timer";

            ASSERT_TRUE(way.reveal(fake));
            EXPECT_EQ(controller().currentVolume(), way.shown);
            // The poll comes back after the change; a volume written has had the time to be
            // announced by then.
            if (announces) {
                ASSERT_TRUE(EventWait::until([&] {
                    return controller().activePlayer()->answeredSoundVolume() == way.shown;
                }));
            }
            ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollRestartDelayMs));
            EXPECT_TRUE(controller().followsVolume());
            EXPECT_EQ(controller().volumeTimer() != nullptr, !announces);
            shownVolumes();

            // The player's next change of its own shows within one poll, or as it announces it.
            ASSERT_TRUE(fake.setVolume(0.2));
            if (!announces) {
                EventWait::drainPosted();
                EXPECT_EQ(controller().currentVolume(), way.shown) << "not before the poll";
                ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollIntervalMs));
            }
            ASSERT_TRUE(showsVolume(20));
            EXPECT_EQ(shownVolumes(), QList<int>{20});

            // And so on while it is in control.
            ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollRestartDelayMs));
            EXPECT_EQ(controller().volumeTimer() != nullptr, !announces);
        }
    }
}

// Totem 43 answers -1 for its volume until it plays, and then announces none: the volume it
// gives at its first play is one it never announced, and it is polled from then on.
TEST_F(SilentVolumeTest, APlayerThatGaveNoVolumeAndThenOneUnannouncedIsPolled)
{
    FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, QStringLiteral("Paused"));
    ASSERT_TRUE(fake.setVolume(0.9));
    ASSERT_TRUE(fake.knowsVolumeOnlyOncePlaying());
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    ASSERT_FALSE(controller().volumeKnown());

    ASSERT_TRUE(fake.setPlaybackStatus(kPlaying));
    deliverNotices();
    ASSERT_TRUE(showsVolume(90));
    ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollRestartDelayMs));
    EXPECT_NE(controller().volumeTimer(), nullptr);

    ASSERT_TRUE(fake.setVolume(0.4));
    ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollIntervalMs));
    EXPECT_TRUE(showsVolume(40));
}

// A player never heard announcing a volume may be Totem 43, which never does, or an mpv at
// rest, which announces only its changes: while a view shows the volume it is polled, and the
// first word of a volume it sends ends the poll. One whose change the poll found and that
// never announced it is polled from then on, the view gone or not.
TEST_F(SilentVolumeTest, APlayerNeverHeardAnnouncingIsPolledWhileAViewShowsItsVolume)
{
    const struct {
        const char *label;
        std::function<bool(FakeMprisPlayer &)> quirk;
        bool pollsOnAfterItsChange; // while the view still shows it
        bool foundSilent;
    } players[] = {
        {"announces its changes", [](FakeMprisPlayer &) { return true; }, false, false},
        // mpv-mpris 0.7: the poll's answer may give the new volume before the word of it.
        {"announces its changes after answering",
         [](FakeMprisPlayer &fake) { return fake.announceLate(Mpris::kVolumeProperty); }, false, false},
        {"never announces (Totem 43)",
         [](FakeMprisPlayer &fake) { return fake.silenceProperty(Mpris::kVolumeProperty); }, true, true},
    };
    for (const auto &player : players) {
        SCOPED_TRACE(player.label);
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, QStringLiteral("Paused"));
        ASSERT_TRUE(player.quirk(fake));
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::iTunes);
        EXPECT_EQ(controller().volumeTimer(), nullptr) << "at rest and out of sight: left asleep";

        controller().setPositionShown(&m_view, true);
        ASSERT_NE(controller().volumeTimer(), nullptr) << "never heard, and its volume on screen";
        // The view's own read is answered first (the fake answers in order: its record of the
        // read comes back after the answer).
        ASSERT_TRUE(EventWait::until([&] { return !fake.calls(QStringLiteral("Properties.Get(Player, Volume")).isEmpty(); }));
        EventWait::drainPosted();
        EXPECT_EQ(controller().currentVolume(), 50);
        shownVolumes();

        // Its own change shows within one poll, or as it announces it.
        ASSERT_TRUE(fake.setVolume(0.3));
        ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollIntervalMs, [&] {
            return controller().currentVolume() == 30;
        }));
        ASSERT_TRUE(showsVolume(30));
        EXPECT_EQ(shownVolumes(), QList<int>{30});
        ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollRestartDelayMs));
        EXPECT_EQ(controller().volumeTimer() != nullptr, player.pollsOnAfterItsChange);
        EXPECT_TRUE(controller().followsVolume());

        controller().setPositionShown(&m_view, false);
        EXPECT_EQ(controller().volumeUnannounced(), player.foundSilent);
        EXPECT_EQ(controller().volumeTimer() != nullptr, player.foundSilent);
        EXPECT_TRUE(controller().followsVolume());
    }
}

// While the local clock runs (a view shows a playing player's position), the volume of a player
// never heard is asked at every other tick of the clock, in the wake-up the clock has anyway;
// paused, the poll's own timer takes over, and the player's first word of a volume ends both.
TEST_F(SilentVolumeTest, APlayingPlayerNeverHeardIsAskedAtTheClocksTicks)
{
    const QString volumeReads = QStringLiteral("Properties.Get(Player, Volume");
    FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, kPlaying);
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    controller().setPositionShown(&m_view, true);
    ASSERT_NE(controller().playerPositionTimer(), nullptr);
    EXPECT_EQ(controller().volumeTimer(), nullptr) << "the clock's ticks ask";
    EXPECT_TRUE(controller().followsVolume());
    ASSERT_TRUE(EventWait::until([&] { return !fake.calls(volumeReads).isEmpty(); })) << "the view's own read";
    EventWait::drainPosted();
    ASSERT_TRUE(fake.clearCalls());

    for (const int asked : {1, 2}) {
        m_clock.advance(1000);
        EventWait::drainPosted();
        m_clock.advance(1000);
        ASSERT_TRUE(EventWait::until([&] { return fake.calls(volumeReads).size() == asked; }));
    }
    EXPECT_EQ(fake.calls(volumeReads).size(), 2) << "once each two seconds";

    ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Paused")));
    deliverNotices();
    ASSERT_EQ(controller().playerPositionTimer(), nullptr);
    EXPECT_NE(controller().volumeTimer(), nullptr) << "paused in sight: the poll's timer asks";

    ASSERT_TRUE(fake.setVolume(0.3));
    ASSERT_TRUE(showsVolume(30));
    ASSERT_TRUE(m_clock.runOut(PlayerController::kVolumePollRestartDelayMs));
    EXPECT_EQ(controller().volumeTimer(), nullptr) << "it announces: its word is enough";
    EXPECT_TRUE(controller().followsVolume());
}

// A view that comes and goes while the player never spoke of its volume leaves it asleep again.
TEST_F(SilentVolumeTest, APlayerNeverHeardIsLeftAsleepOnceNoViewShowsItsVolume)
{
    FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, QStringLiteral("Paused"));
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    QObject panel;
    controller().setPositionShown(&m_view, true);
    controller().setPositionShown(&panel, true);
    ASSERT_NE(controller().volumeTimer(), nullptr);
    controller().setPositionShown(&m_view, false);
    EXPECT_NE(controller().volumeTimer(), nullptr) << "the panel still shows it";
    controller().setPositionShown(&panel, false);
    EXPECT_EQ(controller().volumeTimer(), nullptr);
    EXPECT_TRUE(controller().followsVolume());

    ASSERT_TRUE(fake.clearCalls());
    m_clock.advance(60'000);
    EventWait::drainPosted();
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get(Player, Volume")), QStringList());
}

} // namespace
