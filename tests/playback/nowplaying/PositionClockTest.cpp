// The local position clock: a local player's position, read from the player and counted on
// the test clock, only while a view that shows it is on screen.

#include "../core/ControllerFixture.h"

#include "platform/Mpris.h"

namespace {

using Kind = MusicPlayerType;

class PositionClockTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The text a view would show at each announcement of the position.
        NotificationCenter::defaultCenter().addObserver(
            &m_textsContext, QLatin1String(PlayerController::kTrackPositionUpdatedNotification),
            [this](const Notification &) { m_texts.append(controller().currentPlayerPositionString()); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&m_textsContext);
        ControllerFixture::TearDown();
    }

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
    QObject m_textsContext;
    QStringList m_texts;
};

TEST_F(PositionClockTest, APlayingLocalPlayersPositionAdvancesWhileShownStopsWhenPausedOrHiddenAndJumpsOnSeek)
{
    FakeMprisPlayer &fake = startPlaying();

    // No view shows the position: the player is not asked, nothing steps.
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:00"));
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);

    // Shown: read at once, then announced once a second, each time with the next second.
    m_texts.clear();
    controller().setPositionShown(&m_view, true);
    EXPECT_EQ(controller().currentPlayerPosition(), 2.0);
    EXPECT_EQ(controller().currentTrackDuration(), 200.0);
    ASSERT_NE(controller().playerPositionTimer(), nullptr);
    m_clock.advance(3500);
    EXPECT_EQ(controller().currentPlayerPosition(), 5.0);
    EXPECT_EQ(m_texts, (QStringList{QStringLiteral("00:02"), QStringLiteral("00:03"), QStringLiteral("00:04"),
                                    QStringLiteral("00:05")}));

    // The user moves the position in the player, half-way between two of the clock's seconds:
    // its Seeked signal brings the new one, shown at once, and the seconds count from there.
    m_texts.clear();
    ASSERT_TRUE(fake.seekTo(90'000'000));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() == 90.0; }));
    EXPECT_EQ(m_texts, QStringList{QStringLiteral("01:30")});
    m_clock.advance(999);
    EXPECT_EQ(controller().currentPlayerPosition(), 90.0);
    m_clock.advance(1);
    EXPECT_EQ(controller().currentPlayerPosition(), 91.0);
    EXPECT_EQ(m_texts, (QStringList{QStringLiteral("01:30"), QStringLiteral("01:31")}));

    // Paused: the position is read again and stays (the player's word that it paused comes
    // before the check a second later).
    ASSERT_TRUE(fake.setPositionMicroseconds(95'000'000));
    controller().playPause();
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().currentPlayerPosition(), 95.0);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    ASSERT_TRUE(EventWait::until([&] { return controller().activePlayer()->getPlayState() == 1; }));
    m_clock.advance(5000);
    EXPECT_EQ(controller().currentPlayerPosition(), 95.0);

    // Playing again, then hidden: stepping stops with the view.
    controller().playPause();
    EXPECT_EQ(controller().currentPlayState(), 0);
    ASSERT_TRUE(EventWait::until([&] { return controller().activePlayer()->getPlayState() == 0; }));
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

// At the track's end the clock has nothing left to count: it stops there until the next
// reading (the player's next song, a seek back) rather than announcing the same end again.
TEST_F(PositionClockTest, TheClockStopsAtTheTracksEndAndGoesOnFromTheNextReading)
{
    FakeMprisPlayer &fake = startPlaying();
    controller().setPositionShown(&m_view, true);
    ASSERT_TRUE(fake.seekTo(197'000'000));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() == 197.0; }));

    m_texts.clear();
    m_clock.advance(10'000);
    EXPECT_EQ(m_texts, (QStringList{QStringLiteral("03:18"), QStringLiteral("03:19"), QStringLiteral("03:20")}));
    EXPECT_EQ(controller().currentPlayerPosition(), 200.0);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);

    m_texts.clear();
    ASSERT_TRUE(fake.seekTo(10'000'000));
    ASSERT_TRUE(EventWait::until([&] { return controller().currentPlayerPosition() == 10.0; }));
    ASSERT_NE(controller().playerPositionTimer(), nullptr);
    m_clock.advance(2000);
    EXPECT_EQ(m_texts, (QStringList{QStringLiteral("00:10"), QStringLiteral("00:11"), QStringLiteral("00:12")}));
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
