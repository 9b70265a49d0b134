// The local position clock: a local player's position, read from the player and stepped on
// the test clock, only while a view that shows it is on screen.

#include "../core/ControllerFixture.h"

#include "platform/Mpris.h"

namespace {

using Kind = MusicPlayerType;

class PositionClockTest : public ControllerFixture
{
protected:
    // The fake plays 2 s into a 200 s track (ControllerFixture::startPlayer).
    FakeMprisPlayer &startPlaying()
    {
        FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"));
        makeController();
        m_clock.advance(0); // the refresh queued by the start-up choice
        EXPECT_EQ(activeKind(), Kind::iTunes);
        EXPECT_EQ(controller().currentPlayState(), 0);
        return fake;
    }

    QObject m_view;
};

TEST_F(PositionClockTest, APlayingLocalPlayersPositionAdvancesWhileShownStopsWhenPausedOrHiddenAndJumpsOnSeek)
{
    FakeMprisPlayer &fake = startPlaying();

    // No view shows the position: the player is not asked, nothing steps.
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:00"));
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);

    // Shown: read at once, then half a second per half second.
    controller().setPositionShown(&m_view, true);
    EXPECT_EQ(controller().currentPlayerPosition(), 2.0);
    EXPECT_EQ(controller().currentTrackDuration(), 200.0);
    ASSERT_NE(controller().playerPositionTimer(), nullptr);
    EXPECT_EQ(controller().playerPositionTimer()->intervalMs(), 500);
    m_clock.advance(1500);
    EXPECT_EQ(controller().currentPlayerPosition(), 3.5);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:03"));

    // The user moves the position in the player: its Seeked signal brings the new one.
    ASSERT_TRUE(fake.seekTo(90'000'000));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() == 90.0; }));
    m_clock.advance(500);
    EXPECT_EQ(controller().currentPlayerPosition(), 90.5);

    // Paused: the position is read again and stays.
    ASSERT_TRUE(fake.setPositionMicroseconds(95'000'000));
    controller().playPause();
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().currentPlayerPosition(), 95.0);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPosition(), 95.0);

    // Playing again, then hidden: stepping stops with the view.
    controller().playPause();
    EXPECT_EQ(controller().currentPlayState(), 0);
    ASSERT_NE(controller().playerPositionTimer(), nullptr);
    m_clock.advance(1000);
    EXPECT_EQ(controller().currentPlayerPosition(), 96.0);
    controller().setPositionShown(&m_view, false);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPosition(), 96.0);
}

// Audacious 4.2 and Strawberry 1.0 send Seeked with the new position but still answer
// Position with the old one (Audacious) or 0 (Strawberry) just after: the position the signal
// carries is the one shown, and the steps go on from it.
TEST_F(PositionClockTest, ASeekShowsThePositionItsSignalCarriesThoughThePlayersPositionIsStale)
{
    struct Case {
        const char *name;
        qint64 staleMicroseconds; // what Position still answers
    };
    const Case cases[] = {{"the old position", 124'000'000}, {"zero", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startPlaying();
        controller().setPositionShown(&m_view, true);
        ASSERT_TRUE(fake.setPositionMicroseconds(c.staleMicroseconds));

        ASSERT_TRUE(fake.seekedWithStalePosition(40'000'000));
        ASSERT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() != 2.0; }));
        EXPECT_EQ(controller().currentPlayerPosition(), 40.0);
        EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:40"));
        m_clock.advance(7000);
        EXPECT_EQ(controller().currentPlayerPosition(), 47.0);
        controller().setPositionShown(&m_view, false);
    }
}

// Haruna 0.10 and SMPlayer 22.7 send mpris:length as a double: the clock runs on that length,
// and a seek moves it.
TEST_F(PositionClockTest, TheClockRunsOnALengthSentAsADoubleAndMovesOnASeek)
{
    QVariantMap metadata = trackOf(Kind::iTunes);
    metadata.insert(Mpris::kLengthKey, double(kTrackLengthUs));
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"), metadata);
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);

    controller().setPositionShown(&m_view, true);
    EXPECT_EQ(controller().currentTrackDuration(), 200.0);
    EXPECT_EQ(controller().currentPlayerPosition(), 2.0);
    m_clock.advance(1000);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:03"));

    ASSERT_TRUE(fake.seekTo(90'000'000));
    EXPECT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() == 90.0; }))
        << controller().currentPlayerPosition();
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("01:30"));
}

TEST_F(PositionClockTest, TheClockRunsWhileAnyViewShowsThePositionAndADestroyedViewCountsAsHidden)
{
    startPlaying();
    QObject panel;
    auto window = std::make_unique<QObject>();
    controller().setPositionShown(&panel, true);
    controller().setPositionShown(window.get(), true);
    controller().setPositionShown(&panel, false);
    EXPECT_TRUE(controller().positionShown());
    ASSERT_NE(controller().playerPositionTimer(), nullptr);

    window.reset();
    EXPECT_FALSE(controller().positionShown());
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
}

TEST_F(PositionClockTest, ALinkedServersPositionIsNotSteppedHereBetweenItsMessages)
{
    startPlaying();
    controller().setPositionShown(&m_view, true);
    ASSERT_NE(controller().playerPositionTimer(), nullptr);

    reportServerName(QStringLiteral("Den"));
    ASSERT_EQ(activeKind(), Kind::Remote);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    controller().remotePlayBackStateChanged({{QStringLiteral("state"), qint64(0)},
                                             {QStringLiteral("trackDuration"), qint64(300)},
                                             {QStringLiteral("playerPosition"), qint64(60)}});
    EXPECT_EQ(controller().currentPlayerPosition(), 60.5) << "the server's report plus one step";
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPosition(), 60.5);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    EXPECT_EQ(payloads(QStringLiteral("playerPosition")), QList<QVariantMap>()) << "no position broadcast";
}

} // namespace
