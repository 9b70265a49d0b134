/*
 * Checks how the process-wide controller comes to be: a read from a worker thread makes nothing,
 * the first sharedController() call on the main thread makes it, and a read from within that
 * set-up gets the same object. A fake player that is already playing gives the set-up a player to
 * choose, which posts the notice whose observer does the nested read. Defaults, fake and observers
 * therefore have to be in place before that first call.
 */
#include "playback/PlayerController.h"

#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "remote/RemotePlayer.h"
#include "support/FakeMprisPlayer.h"
#include "support/NotificationRecorder.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The controller of the run exists once per process, so this program holds this one test.
TEST(SharedControllerTest, MadeOnceOnTheMainThreadAndFoundByReadsDuringItsSetUp)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
    TemporaryXdgFolders xdgFolders;
    TestClock clock;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    UserDefaults::setStandard(new UserDefaults(folder.filePath(QStringLiteral("defaults.plist"))));
    UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, 5000);
    // No fake takes this bus name, so Spotify counts as not running and iTunes is the one player
    // left to choose.
    UserDefaults::standard().setString(PlayerApplications::kSpotifyServiceKey,
                                       FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
    FakeMprisPlayer itunes(FakeMprisPlayer::uniqueBusName(QStringLiteral("itunes")));
    ASSERT_TRUE(itunes.isReady());
    ASSERT_TRUE(itunes.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/t/1"), QStringLiteral("Song"),
                                                             QStringLiteral("Album"), QStringLiteral("Artist"))));
    ASSERT_TRUE(itunes.setPlaybackStatus(QStringLiteral("Playing")));
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, itunes.busName());

    // A queue asking for the remote player before the controller exists: none, nothing made.
    std::shared_ptr<RemotePlayer> seenByQueue = std::make_shared<RemotePlayer>();
    // Both results start out as the opposite of what is expected, a non-null pointer and true, so
    // a thread that assigned nothing would fail the checks.
    bool madeByQueue = true;
    std::thread([&] {
        seenByQueue = PlayerController::sharedRemotePlayer();
        madeByQueue = PlayerController::sharedControllerIfMade() != nullptr;
    }).join();
    EXPECT_EQ(seenByQueue, nullptr);
    EXPECT_FALSE(madeByQueue);
    ASSERT_EQ(PlayerController::sharedControllerIfMade(), nullptr);

    // The set-up makes iTunes active, whose change steps post the station notice; its
    // observer asks for the controller while the controller is being set up.
    QObject context;
    QList<PlayerController *> readsDuringSetUp;
    NotificationCenter::defaultCenter().addObserver(
        &context, QLatin1String(PlayerController::kNewPandoraStationAvailableNotification),
        [&](const Notification &) { readsDuringSetUp.append(&PlayerController::sharedController()); });
    NotificationRecorder refreshes({QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)});

    PlayerController &controller = PlayerController::sharedController();

    // Comparing whole lists checks the number of reads and the address together: one entry, equal
    // to what the outer call returned.
    EXPECT_EQ(readsDuringSetUp, QList<PlayerController *>{&controller});
    ASSERT_NE(controller.activePlayer(), nullptr);
    EXPECT_EQ(controller.activePlayer()->type(), MusicPlayerType::iTunes);
    EXPECT_EQ(PlayerController::sharedControllerIfMade(), &controller);
    EXPECT_EQ(&PlayerController::sharedController(), &controller);
    EXPECT_EQ(readsDuringSetUp.size(), 1) << "the set-up ran once";
    PlayerController *seenLater = nullptr;
    std::thread([&] { seenLater = &PlayerController::sharedController(); }).join();
    EXPECT_EQ(seenLater, &controller);

    // The refresh of the start-up choice runs after the controller was made, once.
    EXPECT_EQ(refreshes.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 0);
    // Advancing by 0 runs work that is already due without letting time pass; the second call
    // would show a refresh that queued itself again.
    clock.advance(0);
    clock.advance(0);
    EXPECT_EQ(refreshes.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 1);
    ASSERT_NE(controller.currentTrack(), nullptr);
    EXPECT_EQ(controller.currentTrack()->name(), QStringLiteral("Song"));

    // The controller outlives this test body, while the clock, the fake and the folder are locals,
    // so its timers are stopped before those go.
    controller.killAllTimers();
    UserDefaults::setStandard(nullptr);
}

} // namespace
