/*
 * Checks how one configured player is found, driven and announced when it owns its MPRIS name
 * plainly, under an instance name, or both at once. SetUp points the iTunes setting at a bus name
 * made for the test, and start() brings up fake players under either form of it. The tests then
 * compare what the process queries, a player backend and a notifier report as the fakes appear,
 * change and quit. A NotificationRecorder is created before the change it has to count, so the
 * order of construction matters throughout.
 */
#include "FakePlayerFixture.h"

#include "model/Track.h"
#include "platform/Mpris.h"
#include "players/PlayerApplications.h"
#include "players/PlayerLaunchNotifier.h"
#include "players/PlayerStateNotifier.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"

#include <QCoreApplication>

namespace {

using namespace PlayerApplications;

// A player started while another instance of it runs owns "<name>.instance<pid>"; the
// configured name stands for both.
class PlayerInstancesTest : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture may skip or fail. Either one only returns from its own SetUp, so this
        // one has to look and stop as well before it touches the settings.
        FakePlayerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The configured name, without any instance suffix. start() passes it for both kinds of
        // fake, which is what makes a plain owner and an instance count as the same player.
        m_name = FakeMprisPlayer::uniqueBusName(QStringLiteral("instances"));
        UserDefaults::standard().setString(kITunesServiceKey, m_name);
    }

    // The caller owns the fake, and the tests reset the pointer to make the player quit. A
    // function that returns a value cannot use ASSERT, so a fake that did not start only records a
    // failure here, and each caller asserts isReady() again before going on.
    std::unique_ptr<FakeMprisPlayer> start(FakeMprisPlayer::Name name)
    {
        auto player = std::make_unique<FakeMprisPlayer>(m_name, FakeMprisPlayer::Mode::Answering, true, name);
        EXPECT_TRUE(player->isReady()) << "fake player did not start";
        return player;
    }

    // The songs share track id, album, artist and length (180000000 µs, three minutes) and differ
    // in title alone, so the tests tell them apart by name.
    static QVariantMap song(const char *title)
    {
        return FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QLatin1String(title),
                                         QStringLiteral("Record"), QStringLiteral("Group"), 180000000);
    }

    QString m_name;
};

TEST_F(PlayerInstancesTest, APlayerUnderAnInstanceNameIsFoundBoundAndAnnounced)
{
    PlayerStateNotifier notifier;
    notifier.start();
    // Listening has to begin before the fake starts, or its first announcement could be missed and
    // the counts below would be one short.
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});
    EXPECT_FALSE(isRunning(MusicPlayerBundleID::iTunes));

    auto fake = start(FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(fake->isReady());
    EXPECT_TRUE(isRunning(MusicPlayerBundleID::iTunes));
    // The whole list is compared, so a second process reported for the same player would fail too.
    EXPECT_EQ(runningProcessIDs(MusicPlayerBundleID::iTunes), QList<qint32>{qint32(fake->processId())});
    // Its appearance is announced once, with its state.
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 1));
    EXPECT_EQ(recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification)
                  .value(PlayerStateNotifier::kPlayerStateKey)
                  .toString(),
              QStringLiteral("Stopped"));

    iTunesPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(fake->processId())));
    ASSERT_TRUE(fake->setMetadata(song("Instance Song")));
    ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_TRUE(player.isPlaying());
    const auto track = player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), QStringLiteral("Instance Song"));
    // Forgets the calls made so far, so that the exact list compared below holds only what
    // nextTrack() causes.
    ASSERT_TRUE(fake->clearCalls());
    player.nextTrack();
    EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Next()")});

    // Its PropertiesChanged signals are announced: the new song, once it has settled, with the
    // play state that came meanwhile.
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 2));
    // Two notifications in all: "Stopped" when the player appeared, then one for song and play
    // state together, though the fake set them in two steps.
    const QVariantMap info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    EXPECT_EQ(info.value(PlayerStateNotifier::kPlayerStateKey).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(info.value(PlayerStateNotifier::kNameKey).toString(), QStringLiteral("Instance Song"));

    // It quits: stopped, and nothing runs any more.
    const int before = recorder.count(PlayerStateNotifier::kITunesPlayerInfoNotification);
    // Destroying the fake is what makes the player quit. The count was taken just before, so the
    // wait below is for a notification that comes after this point.
    fake.reset();
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, before + 1));
    // Comparing the whole map shows that a quit carries the state alone, with no name left over
    // from the last song.
    EXPECT_EQ(recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification),
              (QVariantMap{{PlayerStateNotifier::kPlayerStateKey, QStringLiteral("Stopped")}}));
    EXPECT_FALSE(isRunning(MusicPlayerBundleID::iTunes));
}

TEST_F(PlayerInstancesTest, TheInstanceIsStillFoundAfterThePlainOwnerQuits)
{
    // Unlike in the test above, the player already runs and has a song when the notifier starts.
    auto plain = start(FakeMprisPlayer::Name::Plain);
    ASSERT_TRUE(plain->isReady());
    ASSERT_TRUE(plain->setMetadata(song("Plain Song")));
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});

    auto instance = start(FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(instance->isReady());
    ASSERT_TRUE(instance->setMetadata(song("Instance Song")));
    ASSERT_TRUE(instance->setPlaybackStatus(QStringLiteral("Playing")));
    // The plain name wins, even over a playing instance; both run.
    EXPECT_EQ(runningProcessIDs(MusicPlayerBundleID::iTunes),
              (QList<qint32>{qint32(plain->processId()), qint32(instance->processId())}));
    EXPECT_TRUE(runsAsProcess(MusicPlayerBundleID::iTunes, qint32(plain->processId())));
    EXPECT_TRUE(runsAsProcess(MusicPlayerBundleID::iTunes, qint32(instance->processId())));
    // This test's own process runs too, but does not own the player's name: a live process id is
    // not enough to count as the player.
    EXPECT_FALSE(runsAsProcess(MusicPlayerBundleID::iTunes, qint32(QCoreApplication::applicationPid())));
    // Made while both run, so its process id shows which of the two a backend picks.
    iTunesPlayer first;
    EXPECT_EQ(first.processID(), std::optional<qint32>(qint32(plain->processId())));
    ASSERT_TRUE(first.getCurrentTrack());
    EXPECT_EQ(first.getCurrentTrack()->name(), QStringLiteral("Plain Song"));
    // What the instance does is not announced while the plain owner is followed; what the
    // plain owner does is.
    ASSERT_TRUE(plain->setPlaybackStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 1));
    for (const Notification &notification : recorder.notifications())
        EXPECT_EQ(notification.userInfo.value(PlayerStateNotifier::kNameKey).toString(), QStringLiteral("Plain Song"));

    // The plain owner quits: the instance is the player now, announced with its state.
    recorder.clear();
    // With the record cleared, the next notification counted is the one the quit causes. It has to
    // describe the instance and not be a bare "Stopped", as it was when the only player quit.
    plain.reset();
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 1));
    // The instance got this song and state before it took over, so they are announced as they
    // stand, without a fresh change from the player.
    QVariantMap info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    EXPECT_EQ(info.value(PlayerStateNotifier::kPlayerStateKey).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(info.value(PlayerStateNotifier::kNameKey).toString(), QStringLiteral("Instance Song"));
    EXPECT_TRUE(isRunning(MusicPlayerBundleID::iTunes));
    EXPECT_EQ(runningProcessIDs(MusicPlayerBundleID::iTunes), QList<qint32>{qint32(instance->processId())});
    // The old backend reaches nobody; a new one binds to the instance.
    EXPECT_FALSE(first.isPlaying());
    iTunesPlayer second;
    EXPECT_EQ(second.processID(), std::optional<qint32>(qint32(instance->processId())));
    EXPECT_TRUE(second.isPlaying());

    // The takeover was the first notification since the record was cleared and this song is the
    // second, which shows that the instance's later changes are followed too.
    ASSERT_TRUE(instance->setMetadata(song("Next Instance Song")));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 2));
    info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    EXPECT_EQ(info.value(PlayerStateNotifier::kNameKey).toString(), QStringLiteral("Next Instance Song"));
}

TEST_F(PlayerInstancesTest, APlayerLaunchesWhenItsFirstInstanceAppearsUnderEitherName)
{
    PlayerLaunchNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerLaunchNotifier::kPlayerLaunchedNotification});
    const QVariantMap launched{{PlayerLaunchNotifier::kApplicationNameKey, QStringLiteral("iTunes")}};

    // The first instance, under an instance name: launched.
    auto first = start(FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(first->isReady());
    ASSERT_TRUE(recorder.waitFor(PlayerLaunchNotifier::kPlayerLaunchedNotification, 1));
    EXPECT_EQ(recorder.lastUserInfo(PlayerLaunchNotifier::kPlayerLaunchedNotification), launched);

    // A second instance beside it, under the plain name, is no launch; nor is the first one
    // quitting while the second runs.
    auto second = start(FakeMprisPlayer::Name::Plain);
    ASSERT_TRUE(second->isReady());
    // The second player is up before the first one quits, so the number of running instances goes
    // 1, 2, 1 and does not reach zero in between.
    first.reset();
    ASSERT_TRUE(EventWait::until([] { return runningProcessIDs(MusicPlayerBundleID::iTunes).size() == 1; }));
    // Events still posted are delivered before the count, so that a wrong second launch would show
    // up in it.
    EventWait::drainPosted();
    EXPECT_EQ(recorder.count(PlayerLaunchNotifier::kPlayerLaunchedNotification), 1);

    // The last one quits, and the player is started again: launched again.
    second.reset();
    // The player must be seen as gone before it is started again. If old and new overlapped, the
    // new one would be a further instance and no launch.
    ASSERT_TRUE(EventWait::until([] { return !isRunning(MusicPlayerBundleID::iTunes); }));
    auto again = start(FakeMprisPlayer::Name::Plain);
    ASSERT_TRUE(again->isReady());
    ASSERT_TRUE(recorder.waitFor(PlayerLaunchNotifier::kPlayerLaunchedNotification, 2));
    EventWait::drainPosted();
    EXPECT_EQ(recorder.count(PlayerLaunchNotifier::kPlayerLaunchedNotification), 2);
}

TEST_F(PlayerInstancesTest, EveryScriptedPlayerTakesInstanceNames)
{
    // Spotify's name is configured apart; its instances are found the same way.
    UserDefaults::standard().setString(kSpotifyServiceKey, m_name);
    // Both the iTunes and the Spotify setting now hold this name, so one fake answers for either;
    // only the Spotify side is asked here.
    auto fake = start(FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(fake->isReady());
    EXPECT_TRUE(isRunning(MusicPlayerBundleID::Spotify));
    SpotifyPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(fake->processId())));
    ASSERT_TRUE(fake->setVolume(0.4));
    // MPRIS gives the volume as a fraction and the backend as a percentage: 0.4 becomes 40.
    EXPECT_EQ(player.getSoundVolume(), 40);
}

} // namespace
