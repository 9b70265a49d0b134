// A player that is slow to answer (stopped, or busy opening a file) while the controller
// follows it: what it has not answered is shown as not known, never as the controller's own
// defaults, nothing is written from what it did not say, and its answer is taken when it comes.

#include "FollowingFixture.h"

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kVolumeWrites = QStringLiteral("Properties.Set(Player, Volume");

QString volumeWrite(const char *mpris)
{
    return QStringLiteral("Properties.Set(Player, Volume, %1)").arg(QLatin1String(mpris));
}

class SlowPlayerTest : public FollowingFixture
{
protected:
    // Short enough that a read the player does not answer costs the test little.
    static constexpr int kShortCallTimeoutMs = 200;

    void SetUp() override
    {
        FollowingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, kShortCallTimeoutMs);
    }

    // The fake's calls of `prefix` once the calls it held have been answered.
    static QStringList answeredCalls(FakeMprisPlayer &fake, const QString &prefix)
    {
        // Its own answer to the release goes first; the held calls right after.
        EventWait::until([&] { return !fake.calls(QStringLiteral("Properties.GetAll")).isEmpty(); });
        return fake.calls(prefix);
    }

    QObject m_view;
};

// mpv playing at 25 %, stopped while the controller takes it and resumed a while later: until it
// answers, no song, no clock and no volume of its own are known, and a step, a mute or an
// unmute writes nothing; its answer shows it all at once, and the next step starts from 25 %.
TEST_F(SlowPlayerTest, APlayerThatAnswersLateIsShownOnceItAnswersAndNothingIsWrittenBefore)
{
    const struct {
        const char *label;
        void (PlayerController::*meanwhile)();
    } cases[] = {
        {"a step up meanwhile", &PlayerController::increaseVolume},
        {"a step down meanwhile", &PlayerController::decreaseVolume},
        {"the mute key meanwhile", &PlayerController::toggleMuteHotkey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startPlayer(Kind::iTunes, kPlaying);
        ASSERT_TRUE(fake.setVolume(0.25));
        EventWait::drainPosted();
        ASSERT_TRUE(fake.setHolding(true));

        makeController();
        controller().setPositionShown(&m_view, true);
        m_clock.advance(0); // the refresh the start-up choice queued
        ASSERT_EQ(activeKind(), Kind::iTunes);
        EXPECT_EQ(controller().currentTrack(), nullptr);
        EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("--:--"));
        EXPECT_EQ(controller().playerPositionTimer(), nullptr) << "a clock not known is not stepped";
        (controller().*c.meanwhile)();
        EXPECT_EQ(controller().currentVolume(), 50) << "nothing stepped from a volume not read";

        // It answers: all of it at once.
        ASSERT_TRUE(fake.setHolding(false));
        ASSERT_TRUE(EventWait::until([&] { return controller().currentTrack() != nullptr; }))
            << m_consoleLines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("iTunes Song"));
        EXPECT_EQ(controller().currentPlayState(), 0);
        EXPECT_EQ(controller().currentVolume(), 25);
        EXPECT_FALSE(controller().muted());
        EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:02"));
        EXPECT_NE(controller().playerPositionTimer(), nullptr);
        EXPECT_EQ(answeredCalls(fake, kVolumeWrites), QStringList()) << "nothing written before it answered";

        controller().increaseVolume();
        EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeWrites).isEmpty(); }));
        EXPECT_EQ(fake.calls(kVolumeWrites), QStringList{volumeWrite("0.26")});
    }
}

// The player in control announces its volume and is then too busy to answer a read of it: the
// announced volume is the one shown, not the read that got no answer (taken for 0, it showed
// mute and the next step wrote 1 %).
TEST_F(SlowPlayerTest, AVolumeReadThatGetsNoAnswerChangesNothing)
{
    FakeMprisPlayer &fake = startQuietPlayer(Kind::iTunes, kPlaying);
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    ASSERT_EQ(controller().currentVolume(), 50);
    ASSERT_TRUE(controller().followsVolume());

    ASSERT_TRUE(fake.setVolume(0.3));
    ASSERT_TRUE(fake.setHolding(true));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentVolume() != 50; }));
    EXPECT_EQ(controller().currentVolume(), 30);
    EXPECT_FALSE(controller().muted());

    controller().increaseVolume();
    ASSERT_TRUE(fake.setHolding(false));
    EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeWrites).isEmpty(); }));
    EXPECT_EQ(fake.calls(kVolumeWrites), QStringList{volumeWrite("0.31")});
}

} // namespace
