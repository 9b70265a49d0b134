/*
 * Checks how control passes between Pandora, played on a fake web page, and the other players,
 * which are fake MPRIS players on the session bus or a linked server. Fakes meant for the start-up
 * choice are started before the controller, which picks its player as it is set up. After a switch
 * a test looks at the commands the fakes received, the clicks recorded on the page, and the
 * controller's own timers, station name and notices. Commands, clicks and notices pile up, so they
 * are emptied before the step to be judged.
 */
#include "PandoraControllerFixture.h"

#include "players/PandoraPlayer.h"
#include "players/PlayerApplications.h"
#include "players/iTunesPlayer.h"
#include "remote/RemotePlayer.h"
#include "support/FakeMprisPlayer.h"

#include <QDBusConnection>
#include <map>

namespace {

using Kind = MusicPlayerType;

const QString kStationNotice = QLatin1String(PlayerController::kNewPandoraStationAvailableNotification);
// The entry a fake logs for a pause. It contains the prefix playerCalls() asks for, so whole lists
// of commands can be compared.
const QString kPause = QStringLiteral("Player.Pause()");

// The controller with a bridge signed in to the stand-in web player, and fake MPRIS players
// for the scripted kinds.
class PandoraSwitchTest : public PandoraControllerFixture
{
protected:
    void TearDown() override
    {
        if (IsSkipped())
            return;
        // The controller goes before the fakes, so it is no longer there to react when their bus
        // names vanish.
        m_controller.reset();
        m_fakes.clear();
        PandoraControllerFixture::TearDown();
    }

    static QString serviceKey(Kind kind)
    {
        // Any kind other than iTunes and Spotify ends up with the Rdio key, so only the three
        // scripted kinds may be passed.
        return kind == Kind::iTunes    ? PlayerApplications::kITunesServiceKey
               : kind == Kind::Spotify ? PlayerApplications::kSpotifyServiceKey
                                       : PlayerApplications::kRdioServiceKey;
    }

    void startPlayer(Kind kind, const QString &status)
    {
        auto fake = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("player")));
        // A failed ASSERT leaves only this helper. The test itself goes on, without the new fake
        // in m_fakes.
        ASSERT_TRUE(fake->isReady());
        ASSERT_TRUE(fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/t/1"), QStringLiteral("Song"),
                                                                QStringLiteral("Album"), QStringLiteral("Artist"))));
        ASSERT_TRUE(fake->setPlaybackStatus(status));
        // The bus name is stored last, when the fake already has a track and a status, so a
        // controller that looks it up does not meet a half-filled player.
        UserDefaults::standard().setString(serviceKey(kind), fake->busName());
        m_fakes[kind] = std::move(fake);
    }

    // The Player commands each fake got since the last call.
    std::map<Kind, QStringList> playerCalls()
    {
        std::map<Kind, QStringList> calls;
        for (auto &[kind, fake] : m_fakes) {
            // A fake that got no command still gets an entry, with an empty list, so expected maps
            // have to name every fake that is running.
            calls[kind] = fake->calls(QStringLiteral("Player."));
            fake->clearCalls();
        }
        return calls;
    }

    // Waits until the page recorded a press of its pause button.
    bool pausedOnThePage()
    {
        // Clicks stay on the page's list, so a test has to empty window.clicks first or an earlier
        // pause would count. The press takes time to reach the page, hence the wait.
        return EventWait::until([&] { return pageClicks().contains(QStringLiteral("pause")); }, kPageTimeoutMs);
    }

    std::map<Kind, std::unique_ptr<FakeMprisPlayer>> m_fakes;
    NotificationRecorder m_notices{{kStationNotice,
                                    QLatin1String(PlayerController::kAvailableSourcesChangedNotification)}};
};

TEST_F(PandoraSwitchTest, TheOnePandoraBackendIsHandedOutOnlyWhileSignedIn)
{
    PlayerController &controller = makeController();
    EXPECT_EQ(controller.pandoraPlayer(), nullptr) << "the bridge exists but is not signed in";

    signIn();
    // Holding this pointer keeps the first backend alive, so the comparisons below cannot be met
    // by a new object at the same address.
    const std::shared_ptr<PandoraPlayer> pandora = controller.pandoraPlayer();
    ASSERT_NE(pandora, nullptr);
    EXPECT_EQ(controller.pandoraPlayer(), pandora);

    bridge().disconnectPandora();
    EXPECT_EQ(controller.pandoraPlayer(), nullptr);
    // Signing out takes time to settle; the next login is tried only once the bridge reports Ready
    // again.
    ASSERT_TRUE(waitForState(PandoraLoginState::Ready));
    bridge().attemptLogin(QLatin1String(FakePandoraSite::kListener), QStringLiteral("secret"));
    ASSERT_TRUE(waitForState(PandoraLoginState::Connected));
    EXPECT_EQ(controller.pandoraPlayer(), pandora) << "the same backend for the whole run";
}

TEST_F(PandoraSwitchTest, PandoraTakesControlWithItsPollAndGivesItUp)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    startPlayer(Kind::Spotify, QStringLiteral("Paused"));
    signIn();
    PlayerController &controller = makeController();
    ASSERT_NE(controller.activePlayer(), nullptr);
    ASSERT_EQ(controller.activePlayer()->type(), Kind::iTunes);
    // Drops the commands sent while the controller started, so the next look shows the switch
    // alone.
    playerCalls();
    m_notices.clear();

    // To Pandora: the scripted players are paused, the kept backend takes control, its poll
    // starts beside the local polls, and the station name stays.
    controller.setPandoraStationName(QStringLiteral("Jazz Radio"));
    controller.switchToPlayer(controller.pandoraPlayer());
    EXPECT_EQ(controller.activePlayer(), controller.pandoraPlayer());
    // Spotify is sent a pause although it was paused already, so the switch does not rely on a
    // status that may be out of date.
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {kPause}}, {Kind::Spotify, {kPause}}}));
    ASSERT_NE(controller.pandoraTimer(), nullptr);
    EXPECT_TRUE(controller.pandoraTimer()->isActive());
    EXPECT_EQ(controller.pandoraTimer()->intervalMs(), 1000);
    EXPECT_NE(controller.volumeTimer(), nullptr);
    EXPECT_NE(controller.processIDTimer(), nullptr);
    EXPECT_EQ(controller.pandoraStationName(), QStringLiteral("Jazz Radio"));
    // Setting the name posted this one notice. A second would mean that the switch had touched the
    // name.
    EXPECT_EQ(m_notices.count(kStationNotice), 1) << "only the name set by the test";
    EXPECT_EQ(controller.lastActivePlayerType(), Kind::Pandora);

    // Back to iTunes: the page's pause button is pressed, the poll stops, the name goes.
    page(QStringLiteral("window.clicks = [];"));
    m_notices.clear();
    controller.switchToPlayer(controller.itunesPlayer());
    EXPECT_EQ(controller.activePlayer()->type(), Kind::iTunes);
    EXPECT_TRUE(pausedOnThePage());
    // iTunes is the one taking over, so it gets no pause, and it is not told to play either;
    // Spotify is paused once more.
    EXPECT_EQ(playerCalls(), (std::map<Kind, QStringList>{{Kind::iTunes, {}}, {Kind::Spotify, {kPause}}}));
    EXPECT_EQ(controller.pandoraTimer(), nullptr);
    EXPECT_TRUE(controller.pandoraStationName().isNull());
    // Clearing the name is a change as well and is posted once, so views do not go on showing a
    // station that has stopped.
    EXPECT_EQ(m_notices.count(kStationNotice), 1);

    // Pandora again, then a linked server: Pandora is paused for the remote player.
    controller.switchToPlayer(controller.pandoraPlayer());
    // The pause from the switch to iTunes is still on the page's list and would satisfy the wait
    // below at once.
    page(QStringLiteral("window.clicks = [];"));
    controller.observeValueForKeyPath(QLatin1String(PlayerController::kCurrentServerNameKeyPath), nullptr,
                                      {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QStringLiteral("Den")}});
    EXPECT_EQ(controller.activePlayer()->type(), Kind::Remote);
    EXPECT_TRUE(pausedOnThePage());
    EXPECT_EQ(controller.pandoraTimer(), nullptr);
    // The remote player is in control but is not recorded as the last kind, so the choice made
    // when the link ends still starts from Pandora.
    EXPECT_EQ(controller.lastActivePlayerType(), Kind::Pandora);

    // The link ends with Pandora the last kind: the scripted players are asked again, and of
    // iTunes and Rdio running (Spotify gone), iTunes takes control.
    m_fakes.erase(Kind::Spotify);
    // Word of the lost bus name arrives later than the erase. Ending the link before it does could
    // let a player that is gone take part in the choice.
    ASSERT_TRUE(EventWait::until([] { return !PlayerApplications::isRunning(MusicPlayerBundleID::Spotify); }));
    startPlayer(Kind::Rdio, QStringLiteral("Paused"));
    m_notices.clear();
    // An empty server name reports the end of the link.
    controller.observeValueForKeyPath(QLatin1String(PlayerController::kCurrentServerNameKeyPath), nullptr,
                                      {{QLatin1String(PlayerController::kKeyValueChangeNewKey), QStringLiteral("")}});
    ASSERT_NE(controller.activePlayer(), nullptr);
    EXPECT_EQ(controller.activePlayer()->type(), Kind::iTunes);
    EXPECT_EQ(m_notices.count(QLatin1String(PlayerController::kAvailableSourcesChangedNotification)), 1);
}

TEST_F(PandoraSwitchTest, OnPandoraPreviousDoesNothingAndNextSkipsTheSong)
{
    signIn();
    PlayerController &controller = makeController();
    controller.switchToPlayer(controller.pandoraPlayer());
    ASSERT_EQ(controller.activePlayer(), controller.pandoraPlayer());
    // 0 is the playing state. It is set by hand so that a change made by the skip would show.
    controller.setCurrentPlayState(0);
    page(QStringLiteral("window.clicks = [];"));

    // Previous is called first: had it clicked anything, that click would stand beside the skip in
    // the exact list compared below.
    controller.previousTrack();
    controller.nextTrack();

    // The page has no previous button; the skip is the one click it gets.
    EXPECT_TRUE(EventWait::until([&] { return !pageClicks().isEmpty(); }, kPageTimeoutMs));
    EXPECT_EQ(pageClicks(), QStringList{QStringLiteral("skip")});
    EXPECT_EQ(controller.currentPlayState(), 0) << "skipping changes nothing here";
    EXPECT_EQ(controller.forceSyncTimer(), nullptr);
}

} // namespace
