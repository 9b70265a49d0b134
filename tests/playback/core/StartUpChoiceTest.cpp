/*
 * Checks which player the controller takes when it is created and again when control of another
 * Mac ends, and that a taken player leads to one refresh while no player leaves a new controller
 * idle. A table drives the main test: each case sets up fake players, brings about the choice
 * through creation or an emptied server name, and then lets the clock run the queued refresh. The
 * settings that name each player's bus service are shared between cases, so they are reset before
 * each one.
 */
#include "ControllerFixture.h"

#include "players/iTunesPlayer.h"

#include <vector>

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");

class StartUpChoiceTest : public ControllerFixture
{
protected:
    // A fresh start: no controller, no fake, every player aimed at nobody, nothing recorded.
    void restart()
    {
        m_controller.reset();
        m_players.clear();
        // Aimed at names nobody owns, the kinds stay unavailable until a fake is started, even if
        // a real player runs on the same bus.
        for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
            UserDefaults::standard().setString(serviceKey(kind), FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        m_log.clear();
        linkMessages();
    }
};

// A player to have running when the choice is made, and what it then reports as its status.
struct Running {
    Kind kind;
    QString status;
    // The fake runs, but under a bus name other than the one the kind is aimed at.
    bool underAnotherName = false;
};

struct ChoiceCase {
    const char *label;
    // The kind made active, alone, before this Mac controls another Mac for a while; the
    // choice is then made again when that ends. None: the choice of a new controller.
    std::optional<Kind> lastKind;
    // The last kind's player ends while the other Mac is controlled.
    bool lastKindQuits;
    std::vector<Running> running;
    std::optional<Kind> chosen;
};

// A playing player wins, and iTunes is taken when it and Spotify both play. With nothing playing
// and no last kind, Spotify comes before iTunes and iTunes before Rdio. A last kind doesn't beat a
// playing player: with Spotify last but iTunes playing, iTunes is taken.
TEST_F(StartUpChoiceTest, ThePlayerChosenAtStartAndAfterControllingAnotherMac)
{
    const ChoiceCase cases[] = {
        {"iTunes and Spotify both playing: iTunes", std::nullopt, false,
         {{Kind::iTunes, kPlaying}, {Kind::Spotify, kPlaying}}, Kind::iTunes},
        {"Spotify playing, iTunes paused: Spotify", std::nullopt, false,
         {{Kind::iTunes, kPaused}, {Kind::Spotify, kPlaying}}, Kind::Spotify},
        {"Rdio playing, Spotify paused: Rdio", std::nullopt, false,
         {{Kind::Spotify, kPaused}, {Kind::Rdio, kPlaying}}, Kind::Rdio},
        {"nothing playing, no last kind, iTunes and Rdio running: iTunes", std::nullopt, false,
         {{Kind::iTunes, kPaused}, {Kind::Rdio, QStringLiteral("Stopped")}}, Kind::iTunes},
        {"nothing playing, no last kind, all running: Spotify first", std::nullopt, false,
         {{Kind::iTunes, kPaused}, {Kind::Spotify, kPaused}, {Kind::Rdio, kPaused}}, Kind::Spotify},
        {"nothing playing, last kind Spotify, iTunes running too: Spotify", Kind::Spotify, false,
         {{Kind::iTunes, kPaused}, {Kind::Spotify, kPaused}}, Kind::Spotify},
        {"last kind Spotify, but iTunes plays: iTunes", Kind::Spotify, false,
         {{Kind::iTunes, kPlaying}, {Kind::Spotify, kPaused}}, Kind::iTunes},
        {"last kind Rdio, Rdio gone, Spotify running: Spotify", Kind::Rdio, true, {{Kind::Spotify, kPaused}},
         Kind::Spotify},
        {"last kind iTunes, nothing running any more: none", Kind::iTunes, true, {}, std::nullopt},
        {"a player under another bus name is not available", std::nullopt, false,
         {{Kind::iTunes, kPlaying, true}}, std::nullopt},
        {"no player running: none", std::nullopt, false, {}, std::nullopt},
    };
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        if (c.lastKind) {
            startPlayer(*c.lastKind, kPaused);
            makeController();
            ASSERT_EQ(activeKind(), *c.lastKind);
            // Runs the refresh queued by the first choice now, so it can't be counted with the one
            // after the second choice.
            m_clock.advance(0);
            reportServerName(QStringLiteral("Living Room"));
            ASSERT_EQ(activeKind(), Kind::Remote);
            EXPECT_EQ(controller().lastActivePlayerType(), c.lastKind) << "the last kind outlives remote control";
            if (c.lastKindQuits)
                stopPlayer(*c.lastKind);
        }
        for (const Running &running : c.running) {
            // The last kind's fake may still run; then its status is changed instead of starting
            // it a second time.
            if (m_players.count(running.kind)) {
                ASSERT_TRUE(player(running.kind).setPlaybackStatus(running.status));
            } else {
                startPlayer(running.kind, running.status);
            }
            if (running.underAnotherName)
                UserDefaults::standard().setString(serviceKey(running.kind),
                                                   FakeMprisPlayer::uniqueBusName(QStringLiteral("other")));
        }

        if (c.lastKind) {
            m_log.clear();
            reportServerName(QStringLiteral(""));
        } else {
            // Other timers of the reporter may wait on the clock from earlier cases.
            const int pendingBefore = m_clock.pendingCount();
            makeController();
            if (!c.chosen) {
                // Idle: nothing more waits on the clock, no poll runs.
                EXPECT_EQ(m_clock.pendingCount(), pendingBefore);
                EXPECT_FALSE(controller().followsVolume());
                EXPECT_FALSE(controller().followsProcess());
                EXPECT_EQ(controller().volumeTimer(), nullptr);
                EXPECT_EQ(controller().processIDTimer(), nullptr);
            }
            // The choice announces nothing itself; the refresh it queues runs after creation.
            EXPECT_EQ(logged(PlayerController::kNewTrackInfoAvailableNotification), 0);
        }
        EXPECT_EQ(activeKind(), c.chosen);

        // Counted as a difference, since the remote player's leaving may have announced track
        // information before this point.
        const int refreshesBefore = logged(PlayerController::kNewTrackInfoAvailableNotification);
        m_clock.advance(0);
        // The second pass would bring out a refresh that the first one had queued.
        m_clock.advance(0);
        EXPECT_EQ(logged(PlayerController::kNewTrackInfoAvailableNotification), refreshesBefore + (c.chosen ? 1 : 0))
            << "one refresh queued exactly when a player was chosen";
        if (c.chosen) {
            ASSERT_NE(controller().currentTrack(), nullptr);
            // The artist comes from the fake's own metadata, so it shows that the refresh read the
            // chosen player.
            EXPECT_EQ(controller().currentTrack()->artistName(), MusicPlayerTypes::rawValue(*c.chosen) + " Artist");
            EXPECT_TRUE(controller().followsVolume());
            EXPECT_TRUE(controller().followsProcess());
        }
    }
}

// The accessors build a backend on request and give null while the player isn't running. Two calls
// give two objects for the same process, so comparing backend pointers doesn't tell whether two of
// them belong to the same player.
TEST_F(StartUpChoiceTest, EveryAccessMakesANewBackendOfTheRunningPlayer)
{
    makeController();
    EXPECT_EQ(controller().itunesPlayer(), nullptr) << "not running";
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes);
    const std::shared_ptr<iTunesPlayer> first = controller().itunesPlayer();
    const std::shared_ptr<iTunesPlayer> second = controller().itunesPlayer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->processID(), std::optional<qint32>(qint32(fake.processId())));
    EXPECT_EQ(controller().spotifyPlayer(), nullptr);
    EXPECT_EQ(controller().rdioPlayer(), nullptr);
}

} // namespace
