// Only the user's own players are followed as the local player: never a player served by
// this program's own process (the web engine offers the sound of a page it shows as one), and
// never a daemon that mirrors the player in use (playerctld).

#include "FakePlayerFixture.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/SameProcessMprisPlayer.h"

#include <QCoreApplication>

namespace {

using namespace PlayerApplications;

class LocalPlayerChoiceCandidatesTest : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        FakePlayerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        aimAtAbsentPlayer(kSpotifyServiceKey);
        UserDefaults::standard().setString(kITunesServiceKey, QString());
        ASSERT_TRUE(followsLocalPlayerChoice(MusicPlayerBundleID::iTunes));
    }

    static QList<qint64> candidateProcesses(const LocalPlayerChoice &choice)
    {
        QList<qint64> processes;
        for (const MprisPlayer::Instance &instance : choice.candidates())
            processes << instance.processID;
        return processes;
    }

    static qint64 chosenProcess(const LocalPlayerChoice &choice)
    {
        const std::optional<MprisPlayer::Instance> chosen = choice.chosen();
        return chosen ? chosen->processID : 0;
    }

    // Whether `choice` has the user's player among its candidates and has its answers (its
    // name among them).
    static bool knowsUsersPlayer(const LocalPlayerChoice &choice, const FakeMprisPlayer &users)
    {
        return candidateProcesses(choice).contains(users.processId())
            && choice.identityOfService(users.busName()) == QStringLiteral("Users Player");
    }

    // A user's player that appeared after the ones under test: once the choice knows it, it
    // has taken in the names that came before.
    static std::unique_ptr<FakeMprisPlayer> startUsersPlayer()
    {
        auto player = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("users")));
        EXPECT_TRUE(player->isReady());
        EXPECT_TRUE(player->setPlaybackStatus(QStringLiteral("Paused")));
        EXPECT_TRUE(player->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Users Player")));
        return player;
    }
};

// Qt WebEngine 6.4 owns "org.mpris.MediaPlayer2.chromium.instance<pid>" once a page of the
// program plays sound, and answers from the program's main thread: asked from there, it
// answers only after the call's time-out. Playing, it would also have been the player in use,
// which the switch rule pauses.
TEST_F(LocalPlayerChoiceCandidatesTest, APlayerOfThisProgramsOwnProcessIsNeitherACandidateNorAsked)
{
    const qint64 self = QCoreApplication::applicationPid();
    const QString stem = FakeMprisPlayer::uniqueBusName(QStringLiteral("chromium"));
    SameProcessMprisPlayer page(stem + QStringLiteral(".instance%1").arg(self));
    ASSERT_TRUE(page.isReady());
    const std::unique_ptr<FakeMprisPlayer> users = startUsersPlayer();

    // Followed since before the page played, and made now with both on the bus.
    LocalPlayerChoice &running = LocalPlayerChoice::shared();
    ASSERT_TRUE(EventWait::until([&] { return knowsUsersPlayer(running, *users); }));
    LocalPlayerChoice made(QDBusConnection::sessionBus(), kCallTimeoutMs);
    for (const LocalPlayerChoice *choice : {&running, &made}) {
        SCOPED_TRACE(choice == &running ? "followed" : "made now");
        EXPECT_FALSE(candidateProcesses(*choice).contains(self));
        EXPECT_EQ(chosenProcess(*choice), users->processId()) << "the user's paused player, not the playing page";
        const std::optional<MprisPlayer::Instance> opener = choice->fileOpener();
        EXPECT_TRUE(!opener || opener->processID != self);
    }
    EXPECT_EQ(displayName(MusicPlayerType::iTunes), QStringLiteral("Users Player"));
    EXPECT_EQ(page.calls(), QStringList()) << "the page was asked something";

    // Named by the user as the local player's bus name, the page's instance is not one of its
    // instances either; the user's own instance of that name is.
    FakeMprisPlayer instance(stem, FakeMprisPlayer::Mode::Answering, true, FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(instance.isReady());
    UserDefaults::standard().setString(kITunesServiceKey, stem);
    EXPECT_EQ(runningProcessIDs(MusicPlayerBundleID::iTunes), QList<qint32>{qint32(instance.processId())});
    EXPECT_EQ(MprisPlayer(stem).processID(), qint32(instance.processId()));
    EXPECT_EQ(page.calls(), QStringList()) << "the page was asked something";
}

// playerctl 2.4's daemon owns "org.mpris.MediaPlayer2.playerctld" and answers as the player it
// controls, Spotify here: taken for a local player, it played whenever Spotify did, and the
// switch rule paused Spotify.
TEST_F(LocalPlayerChoiceCandidatesTest, ADaemonMirroringThePlayerInUseIsNoPlayer)
{
    const std::unique_ptr<FakeMprisPlayer> spotify = startPlayer(kSpotifyServiceKey);
    ASSERT_TRUE(spotify->setPlaybackStatus(QStringLiteral("Playing")));
    FakeMprisPlayer mirror(QStringLiteral("org.mpris.MediaPlayer2.playerctld"));
    ASSERT_TRUE(mirror.isReady());
    ASSERT_TRUE(mirror.setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Spotify")));
    ASSERT_TRUE(mirror.setProperty(Mpris::kRootInterface, QStringLiteral("SupportedUriSchemes"),
                                   QStringList{QStringLiteral("file")}));
    ASSERT_TRUE(mirror.setPlaybackStatus(QStringLiteral("Playing")));
    const std::unique_ptr<FakeMprisPlayer> users = startUsersPlayer();

    LocalPlayerChoice &running = LocalPlayerChoice::shared();
    ASSERT_TRUE(EventWait::until([&] {
        return knowsUsersPlayer(running, *users) && running.identityOfService(mirror.busName()) == QStringLiteral("Spotify");
    }));
    LocalPlayerChoice made(QDBusConnection::sessionBus(), kCallTimeoutMs);
    for (const LocalPlayerChoice *choice : {&running, &made}) {
        SCOPED_TRACE(choice == &running ? "followed" : "made now");
        EXPECT_FALSE(candidateProcesses(*choice).contains(mirror.processId()));
        EXPECT_EQ(chosenProcess(*choice), users->processId()) << "the user's paused player, not the playing mirror";
        const std::optional<MprisPlayer::Instance> opener = choice->fileOpener();
        EXPECT_TRUE(!opener || opener->processID != mirror.processId()) << "the mirror takes library songs";
    }
    EXPECT_EQ(displayName(MusicPlayerType::iTunes), QStringLiteral("Users Player"));
    EXPECT_EQ(iTunesPlayer().processID(), std::optional<qint32>(qint32(users->processId())));
}

} // namespace
