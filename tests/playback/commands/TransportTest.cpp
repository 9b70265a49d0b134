/*
 * Drives play, pause and skip on the controller and checks what the fake player was told, which
 * play state is stored, and what is announced in the log and over the link. States are numbers: 0
 * is playing and 1 is paused. A local toggle stores and announces the new state at once, then one
 * second later compares it with the player and corrects it if they differ. A linked client's
 * toggle stores at once too, but is announced a second later and not compared. Time passes only
 * when a test advances the clock, so a delay can be probed at 999 ms and again at 1000 ms.
 */
#include "CommandsFixture.h"

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kNewPlayState = QLatin1String(PlayerController::kNewPlayStateAvailableNotification);
const QString kPlayPauseCall = QStringLiteral("Player.PlayPause()");

// "playBackStateChanged" as a local player at 2 s of a 200 s track sends it.
QVariantMap localState(qint64 state)
{
    return {{QStringLiteral("state"), state},
            {QStringLiteral("trackDuration"), qint64(200)},
            {QStringLiteral("playerPosition"), qint64(2)}};
}

class TransportTest : public CommandsFixture
{
protected:
    // Looking uses the messages up: a later call returns only those sent since. The log `m_log`
    // instead keeps growing until it is cleared.
    QList<QVariantMap> stateMessages() { return payloads(QLatin1String(kPlayBackStateChanged)); }
};

TEST_F(TransportTest, WithoutAPlayerEveryCommandIsIgnored)
{
    makeController();
    forget();

    controller().playPause();
    controller().playPause(true);
    controller().previousTrack();
    controller().nextTrack();
    // Long enough for a check or announcement due after one second to show itself, had an ignored
    // command scheduled one.
    m_clock.advance(5000);

    EXPECT_EQ(m_log, QStringList());
    EXPECT_EQ(linkMessages(), QList<QVariantMap>());
    EXPECT_EQ(controller().forceSyncTimer(), nullptr);
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(m_clock.pendingCount(), 0);
}

struct ToggleCase {
    const char *label;
    QString playerStatus;
    qint64 storedState;
    qint64 expectedState;
};

TEST_F(TransportTest, AToggleStoresTheInverseOfThePlayersStateAndAnnouncesItAtOnce)
{
    // The first two rows store the opposite of what the player reports. With the player playing
    // (0) and 1 stored, inverting the player's state gives 1, while inverting the stored one would
    // give 0. Stopped counts as not playing, so a toggle leads to 0.
    const ToggleCase cases[] = {
        {"playing, the stored state stale at 1", kPlaying, 1, 1},
        {"paused, the stored state stale at 0", kPaused, 0, 0},
        {"stopped", QStringLiteral("Stopped"), 1, 0},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.label);
        takeControl(Kind::iTunes, c.playerStatus);
        // Must follow takeControl(), which replaces the controller and any state stored in it.
        controller().setCurrentPlayState(c.storedState);

        controller().playPause();

        EXPECT_EQ(commandsAndWrites(), (std::map<Kind, QStringList>{{Kind::iTunes, {kPlayPauseCall}}}));
        EXPECT_EQ(controller().currentPlayState(), c.expectedState);
        EXPECT_EQ(m_log, QStringList{kNewPlayState});
        // Once from the toggle, once from the announcement, built the same way.
        EXPECT_EQ(stateMessages(), QList<QVariantMap>({localState(c.expectedState), localState(c.expectedState)}));
        // The timer is absent until a local toggle needs it, so a null pointer in the other tests
        // means that no check was scheduled.
        ASSERT_NE(controller().forceSyncTimer(), nullptr);
        EXPECT_TRUE(controller().forceSyncTimer()->isActive());
        EXPECT_EQ(controller().forceSyncTimer()->intervalMs(), 1000);
    }
}

struct CheckCase {
    const char *label;
    // A second toggle 0.6 s after the first.
    bool twice;
    // What the player says when the check comes: whether it did not do what the last toggle
    // stored (the stored state is then corrected).
    bool playerDiffers;
};

TEST_F(TransportTest, TheStateIsCheckedAgainstThePlayerOneSecondAfterTheLastToggle)
{
    const CheckCase cases[] = {
        {"one toggle the player followed", false, false},
        {"one toggle the player ignored", false, true},
        {"two toggles 0.6 s apart, the player followed", true, false},
        {"two toggles 0.6 s apart, then the player changed on its own", true, true},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.label);
        FakeMprisPlayer &fake = takeControl(Kind::iTunes, kPlaying);
        controller().playPause();
        if (c.twice) {
            // The first check is still 400 ms away here. The second toggle has to push it back to
            // 1600 ms after the first toggle.
            m_clock.advance(600);
            // Meanwhile the player's word that it paused has come.
            ASSERT_TRUE(EventWait::until([&] { return controller().activePlayer()->getPlayState() == 1; }));
            // The wait above is needed because a toggle inverts what the player reports: if it
            // still read as playing, this one would store 1 again instead of 0.
            controller().playPause();
        }
        // The player starts at 0, so one toggle stores 1 and two store 0. In the last row the
        // player then differs, which makes `real` 1 and the fake paused.
        const qint64 stored = c.twice ? 0 : 1;
        ASSERT_EQ(controller().currentPlayState(), stored);
        const qint64 real = c.playerDiffers ? 1 - stored : stored;
        ASSERT_TRUE(fake.setPlaybackStatus(real == 0 ? kPlaying : kPaused));
        // Drops what the toggles announced, so whatever is recorded from here on comes from the
        // check.
        forget();

        // A check due one second after the first toggle would have come by now.
        m_clock.advance(999);
        EXPECT_EQ(m_log, QStringList());
        EXPECT_EQ(stateMessages(), QList<QVariantMap>());

        m_clock.advance(1);
        EXPECT_EQ(controller().currentPlayState(), real);
        if (c.playerDiffers) {
            EXPECT_EQ(m_log, QStringList{kNewPlayState});
            // A correction sends the state once, unlike a toggle, which sends it twice.
            EXPECT_EQ(stateMessages(), QList<QVariantMap>{localState(real)});
        } else {
            EXPECT_EQ(m_log, QStringList());
            EXPECT_EQ(stateMessages(), QList<QVariantMap>());
        }
        EXPECT_FALSE(controller().forceSyncTimer()->isActive()) << "the check does not repeat";
        m_clock.advance(3000);
        EXPECT_EQ(stateMessages(), QList<QVariantMap>());
    }
}

TEST_F(TransportTest, ALinkedClientsToggleIsAnnouncedOnceASecondLaterWhateverThePlayerDid)
{
    FakeMprisPlayer &fake = takeControl(Kind::iTunes, kPlaying);

    // The argument marks the toggle as coming from a linked client. The state is stored at once,
    // but the log and the link stay silent for a second.
    controller().playPause(true);
    EXPECT_EQ(commandsAndWrites(), (std::map<Kind, QStringList>{{Kind::iTunes, {kPlayPauseCall}}}));
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().forceSyncTimer(), nullptr);
    // The player did not follow: nothing on this path corrects it.
    ASSERT_TRUE(fake.setPlaybackStatus(kPlaying));

    m_clock.advance(999);
    EXPECT_EQ(m_log, QStringList());
    EXPECT_EQ(stateMessages(), QList<QVariantMap>());
    m_clock.advance(1);
    EXPECT_EQ(m_log, QStringList{kNewPlayState});
    EXPECT_EQ(stateMessages(), QList<QVariantMap>{localState(1)});
    m_clock.advance(5000);
    // The log was not cleared after the first look, so a single entry still means a single
    // announcement.
    EXPECT_EQ(m_log, QStringList{kNewPlayState});
    EXPECT_EQ(controller().currentPlayState(), 1);
}

TEST_F(TransportTest, OnALinkedClientTheToggleGoesToTheServerAndIsCheckedAgainstItsState)
{
    makeController();
    const std::shared_ptr<RemotePlayer> remote = linkToServer();
    ASSERT_NE(remote, nullptr);
    // The mirrored server state is playing, so the toggle stores 1. Nothing in this test updates
    // the mirror afterwards.
    remote->setRemotePlayBackState(0);

    controller().playPause();

    const QList<QVariantMap> sent = linkMessages();
    EXPECT_EQ(ofAction(sent, QStringLiteral("playPause")).size(), 1);
    // The remote player gives no position: the state alone.
    const QVariantMap state{{QStringLiteral("state"), qint64(1)}};
    const QList<QVariantMap> states = ofAction(sent, QLatin1String(kPlayBackStateChanged));
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.at(0).value(QStringLiteral("payload")).toMap(), state);
    EXPECT_EQ(m_log, QStringList{kNewPlayState});
    EXPECT_EQ(controller().currentPlayState(), 1);

    // The server's state has not come back by the check: the mirrored state wins.
    m_log.clear();
    // The check reads 0 from the mirror against the stored 1, puts 0 back and announces it.
    m_clock.advance(1000);
    EXPECT_EQ(controller().currentPlayState(), 0);
    EXPECT_EQ(m_log, QStringList{kNewPlayState});
}

TEST_F(TransportTest, SkippingGoesToThePlayerAndChangesNothingHere)
{
    takeControl(Kind::Spotify, kPlaying);
    controller().setCurrentPlayState(0);

    controller().previousTrack();
    controller().nextTrack();
    // Gives a delayed check or announcement time to appear, since a skip must cause neither.
    m_clock.advance(1000);

    // Comparing the whole map also shows that no property was written and that the two calls
    // arrived in order.
    EXPECT_EQ(commandsAndWrites(), (std::map<Kind, QStringList>{
                                       {Kind::Spotify, {QStringLiteral("Player.Previous()"), QStringLiteral("Player.Next()")}}}));
    EXPECT_EQ(m_log, QStringList());
    EXPECT_EQ(linkMessages(), QList<QVariantMap>());
    EXPECT_EQ(controller().currentPlayState(), 0);
    EXPECT_EQ(controller().forceSyncTimer(), nullptr);
}

} // namespace
