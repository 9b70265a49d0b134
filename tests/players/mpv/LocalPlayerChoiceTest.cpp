#include "model/Track.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayerLaunchNotifier.h"
#include "players/PlayerStateNotifier.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateSessionBus.h"
#include "support/RealMpv.h"
#include "../LibraryPlayerFixture.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

using RealMpv::kPlayTimeoutMs;
using RealMpv::kStartTimeoutMs;

// The local-library player with no bus name set, against two real mpv players and a fake
// that plays but cannot open files (as a browser), all on the program's private bus.
class LocalPlayerChoiceTest : public RealMpvFixture
{
protected:
    void SetUp() override
    {
        RealMpvFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, QString());
        ASSERT_TRUE(PlayerApplications::followsLocalPlayerChoice(MusicPlayerBundleID::iTunes));
    }

    QString song(const QString &fileName, const QString &title)
    {
        const QString path = m_folder.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RealMpv::silentWave(120, title, QStringLiteral("Artist"), QStringLiteral("Album")));
        return path;
    }

    static qint64 chosenProcess()
    {
        const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
        return chosen ? chosen->processID : 0;
    }

    // Waits for the process to be a candidate and gives its instance.
    static MprisPlayer::Instance candidate(qint64 processID)
    {
        MprisPlayer::Instance found;
        EventWait::until(
            [&] {
                for (const MprisPlayer::Instance &instance : LocalPlayerChoice::shared().candidates()) {
                    if (instance.processID == processID)
                        found = instance;
                }
                return !found.owner.isEmpty();
            },
            kStartTimeoutMs);
        return found;
    }

    static void command(const MprisPlayer::Instance &instance, const QString &method)
    {
        MprisPlayer player(instance);
        player.send(Mpris::kPlayerInterface, method);
    }

    static bool waitForChoice(qint64 processID)
    {
        return EventWait::until([&] { return chosenProcess() == processID; }, kPlayTimeoutMs);
    }
};

TEST_F(LocalPlayerChoiceTest, FollowsThePlayerInUseAndSendsLibrarySongsToOneThatOpensFiles)
{
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});
    const QString info = PlayerStateNotifier::kITunesPlayerInfoNotification;

    // A player that offers only web addresses, like a browser; paused for now.
    FakeMprisPlayer browser(FakeMprisPlayer::uniqueBusName(QStringLiteral("browser")));
    ASSERT_TRUE(browser.isReady());
    ASSERT_TRUE(browser.setProperty(Mpris::kRootInterface, QStringLiteral("SupportedUriSchemes"),
                                    QStringList{QStringLiteral("http"), QStringLiteral("https")}));
    ASSERT_TRUE(browser.setPlaybackStatus(QStringLiteral("Paused")));

    // First mpv plays song A: it is followed and announced.
    ASSERT_NO_FATAL_FAILURE(startMpv({song(QStringLiteral("a.wav"), QStringLiteral("Song A"))}));
    const qint64 first = m_process->processId();
    const MprisPlayer::Instance firstInstance = candidate(first);
    ASSERT_FALSE(firstInstance.owner.isEmpty()) << mpvOutput();
    ASSERT_TRUE(waitForChoice(first));
    ASSERT_TRUE(EventWait::until(
        [&] { return recorder.lastUserInfo(info).value(PlayerStateNotifier::kNameKey) == QStringLiteral("Song A"); },
        kPlayTimeoutMs));
    // Named as it names itself.
    EXPECT_TRUE(EventWait::until(
        [] { return PlayerApplications::displayName(MusicPlayerType::iTunes) == QStringLiteral("mpv"); }))
        << PlayerApplications::displayName(MusicPlayerType::iTunes).toStdString();

    // A second mpv starts playing song B: the one that started playing last is followed.
    RealMpv::Process second(s_bus->environment(), RealMpv::executable(), RealMpv::mprisPluginPath());
    ASSERT_TRUE(second.start({song(QStringLiteral("b.wav"), QStringLiteral("Song B"))})) << second.output();
    const MprisPlayer::Instance secondInstance = candidate(second.processId());
    ASSERT_FALSE(secondInstance.owner.isEmpty()) << second.output();
    EXPECT_TRUE(waitForChoice(second.processId()));

    // Paused, it stays followed, though the first plays on: it is still the one that started
    // playing last (its play button must resume it, not pause the other).
    command(secondInstance, Mpris::kPauseMethod);
    ASSERT_TRUE(EventWait::until(
        [&] { return recorder.lastUserInfo(info).value(PlayerStateNotifier::kPlayerStateKey) == QStringLiteral("Paused"); },
        kPlayTimeoutMs));
    EXPECT_EQ(chosenProcess(), second.processId());

    // The first starts playing again (once its pause has been told): followed. Then the second
    // does: it is followed again, and the backend, the process check and the announcements
    // follow.
    MprisPlayer firstWatch(firstInstance);
    QStringList firstStates;
    QObject::connect(&firstWatch, &MprisPlayer::propertiesChanged, &firstWatch,
                     [&](const QString &, const QVariantMap &changed, const QStringList &) {
                         if (changed.contains(Mpris::kPlaybackStatusProperty))
                             firstStates.append(changed.value(Mpris::kPlaybackStatusProperty).toString());
                     });
    command(firstInstance, Mpris::kPauseMethod);
    ASSERT_TRUE(EventWait::until([&] { return firstStates.contains(QStringLiteral("Paused")); }, kPlayTimeoutMs));
    command(firstInstance, Mpris::kPlayMethod);
    EXPECT_TRUE(waitForChoice(first));
    command(secondInstance, Mpris::kPlayMethod);
    EXPECT_TRUE(waitForChoice(second.processId()));
    EXPECT_TRUE(EventWait::until(
        [&] {
            const QVariantMap last = recorder.lastUserInfo(info);
            return last.value(PlayerStateNotifier::kNameKey) == QStringLiteral("Song B")
                && last.value(PlayerStateNotifier::kPlayerStateKey) == QStringLiteral("Playing");
        },
        kPlayTimeoutMs));
    EXPECT_EQ(iTunesPlayer().processID(), std::optional<qint32>(qint32(second.processId())));
    EXPECT_TRUE(PlayerApplications::runsAsProcess(MusicPlayerBundleID::iTunes, qint32(second.processId())));
    EXPECT_FALSE(PlayerApplications::runsAsProcess(MusicPlayerBundleID::iTunes, qint32(first)));
    // The browser, paused since it appeared, comes last.
    EXPECT_EQ(PlayerApplications::runningProcessIDs(MusicPlayerBundleID::iTunes),
              (QList<qint32>{qint32(second.processId()), qint32(first), qint32(browser.processId())}));

    // The browser plays: followed, though it opens no files; the library's songs still go to
    // the mpv that played last.
    command(secondInstance, Mpris::kPauseMethod);
    ASSERT_TRUE(browser.setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_TRUE(waitForChoice(browser.processId()));
    EXPECT_TRUE(EventWait::until(
        [] { return PlayerApplications::displayName(MusicPlayerType::iTunes) == QStringLiteral("Fake Player"); }))
        << PlayerApplications::displayName(MusicPlayerType::iTunes).toStdString();
    const std::optional<MprisPlayer::Instance> opener = LocalPlayerChoice::shared().fileOpener();
    ASSERT_TRUE(opener.has_value());
    EXPECT_EQ(opener->processID, qint32(second.processId()));

    // A configured bus name wins over the player in use.
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, firstInstance.busName);
    EXPECT_EQ(iTunesPlayer().processID(), std::optional<qint32>(qint32(first)));
    EXPECT_TRUE(PlayerApplications::runsAsProcess(MusicPlayerBundleID::iTunes, qint32(first)));
}

TEST_F(LocalPlayerChoiceTest, APlayerThatQuitsGivesWayAndNoneLeftMeansNoPlayer)
{
    ASSERT_NO_FATAL_FAILURE(startMpv({song(QStringLiteral("a.wav"), QStringLiteral("Song A"))}));
    const qint64 first = m_process->processId();
    ASSERT_FALSE(candidate(first).owner.isEmpty()) << mpvOutput();
    RealMpv::Process second(s_bus->environment(), RealMpv::executable(), RealMpv::mprisPluginPath());
    ASSERT_TRUE(second.start({song(QStringLiteral("b.wav"), QStringLiteral("Song B"))})) << second.output();
    ASSERT_FALSE(candidate(second.processId()).owner.isEmpty()) << second.output();
    ASSERT_TRUE(waitForChoice(second.processId()));
    const iTunesPlayer bound;
    ASSERT_EQ(bound.processID(), std::optional<qint32>(qint32(second.processId())));

    // The chosen one dies: the other is chosen, and the backend bound to the dead one is no
    // longer running as the player.
    second.kill();
    EXPECT_TRUE(waitForChoice(first));
    EXPECT_FALSE(PlayerApplications::runsAsProcess(MusicPlayerBundleID::iTunes, *bound.processID()));

    // None left: no player runs, and a backend made now is bound to no process.
    m_process->kill();
    EXPECT_TRUE(EventWait::until([] { return !PlayerApplications::isRunning(MusicPlayerBundleID::iTunes); },
                                 kPlayTimeoutMs));
    const iTunesPlayer absent;
    EXPECT_EQ(absent.processID(), std::optional<qint32>(0));
    EXPECT_FALSE(PlayerApplications::runsAsProcess(MusicPlayerBundleID::iTunes, 0));
}

TEST_F(LocalPlayerChoiceTest, APlayerThatOpensNoFilesIsFollowedAndALibrarySongGoesToOneThatDoes)
{
    g_musicFolder = m_folder.filePath(QStringLiteral("music"));
    InstalledLibrary library;
    ASSERT_NO_FATAL_FAILURE(writeLibraryFile(m_folder.filePath(QStringLiteral("Library.xml")),
                                             {::song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "gold-1.mp3")}));
    library.reload();
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});

    // Quod Libet plays, and can be asked to open nothing: followed all the same, its song
    // announced and the backend bound to it.
    FakeMprisPlayer::FollowQuirks quodLibetQuirks;
    quodLibetQuirks.opensNoUris = true;
    quodLibetQuirks.offersTrackList = false;
    FakeMprisPlayer quodLibet(FakeMprisPlayer::uniqueBusName(QStringLiteral("quodlibet")), quodLibetQuirks);
    ASSERT_TRUE(quodLibet.isReady());
    ASSERT_TRUE(quodLibet.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/quodlibet/1"), QStringLiteral("Loud"),
                                                                QStringLiteral("Album"), QStringLiteral("Band"))));
    ASSERT_TRUE(quodLibet.setPlaybackStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(waitForChoice(quodLibet.processId()));
    EXPECT_TRUE(EventWait::until([&] {
        return recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification).value(PlayerStateNotifier::kNameKey)
            == QStringLiteral("Loud");
    }));
    EXPECT_EQ(iTunesPlayer().processID(), std::optional<qint32>(qint32(quodLibet.processId())));
    EXPECT_FALSE(LocalPlayerChoice::shared().fileOpener().has_value());
    // It is asked first for a library song, whatever it opens.
    EXPECT_TRUE(iTunesPlayer().app().libraryPlayerRuns());

    // A player that opens files runs beside it, paused: Quod Libet stays followed, and a
    // library song it refuses (and it names no desktop entry) goes to the other, Quod Libet
    // giving way.
    FakeMprisPlayer::FollowQuirks opensFiles;
    opensFiles.opensFiles = true;
    FakeMprisPlayer other(FakeMprisPlayer::uniqueBusName(QStringLiteral("other")), opensFiles);
    ASSERT_TRUE(other.isReady());
    ASSERT_TRUE(other.setPlaybackStatus(QStringLiteral("Paused")));
    ASSERT_TRUE(EventWait::until([&] {
        const std::optional<MprisPlayer::Instance> opener = LocalPlayerChoice::shared().fileOpener();
        return opener && opener->processID == qint32(other.processId());
    }));
    EXPECT_EQ(chosenProcess(), quodLibet.processId());
    ASSERT_TRUE(quodLibet.clearCalls());
    iTunesPlayer backend;
    ASSERT_TRUE(backend.app().libraryPlayerRuns());
    backend.playTrack(Track::iTunesTrack(QString(), QString(), QStringLiteral("One"), QStringLiteral("Gold"),
                                         QStringLiteral("Group"), 200, false, 1));
    EXPECT_TRUE(EventWait::until([&] { return !other.openedAddresses().isEmpty(); }));
    EXPECT_EQ(other.openedAddresses(), QStringList{location("gold-1.mp3")});
    EXPECT_TRUE(EventWait::until([&] { return quodLibet.calls(QStringLiteral("Player.")).contains(QStringLiteral("Player.Pause()")); }))
        << quodLibet.calls().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(quodLibet.openedAddresses().isEmpty());
    g_musicFolder.clear();
}

// A song waits for a local player to be started: whichever player comes where none ran is
// handed it, whatever it says it opens (Quod Libet 4.5 takes it through its desktop entry), so
// its coming is the local player's launch.
TEST_F(LocalPlayerChoiceTest, APlayerComingWhereNoneRanIsTheLocalPlayersLaunchWhateverItOpens)
{
    PlayerLaunchNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerLaunchNotifier::kPlayerLaunchedNotification});
    // The players of the tests before are gone.
    ASSERT_TRUE(EventWait::until([] { return !LocalPlayerChoice::shared().chosen().has_value(); }));

    FakeMprisPlayer::FollowQuirks quodLibetQuirks;
    quodLibetQuirks.opensNoUris = true;
    quodLibetQuirks.offersTrackList = false;
    FakeMprisPlayer quodLibet(FakeMprisPlayer::uniqueBusName(QStringLiteral("quodlibet")), quodLibetQuirks);
    ASSERT_TRUE(quodLibet.isReady());
    ASSERT_TRUE(recorder.waitFor(PlayerLaunchNotifier::kPlayerLaunchedNotification, 1));
    EXPECT_EQ(recorder.lastUserInfo(PlayerLaunchNotifier::kPlayerLaunchedNotification),
              (QVariantMap{{PlayerLaunchNotifier::kApplicationNameKey, QStringLiteral("iTunes")}}));
    EXPECT_FALSE(LocalPlayerChoice::shared().fileOpener().has_value());
}

TEST_F(LocalPlayerChoiceTest, APlayerThatAnswersLateWhileItStartsIsFollowed)
{
    // The choice is watching the bus before the player starts, as when the user starts
    // Strawberry while this program runs.
    LocalPlayerChoice::shared();
    FakeMprisPlayer::FollowQuirks strawberryQuirks;
    strawberryQuirks.answersAfterMs = 2000;
    strawberryQuirks.opensFiles = true;
    FakeMprisPlayer strawberry(FakeMprisPlayer::uniqueBusName(QStringLiteral("strawberry")), strawberryQuirks);
    ASSERT_TRUE(strawberry.isReady());
    // Its answers, late and never announced, count: it opens files and names itself.
    EXPECT_TRUE(EventWait::until(
        [&] {
            const std::optional<MprisPlayer::Instance> opener = LocalPlayerChoice::shared().fileOpener();
            return opener && opener->processID == qint32(strawberry.processId());
        },
        kStartTimeoutMs));
    EXPECT_TRUE(EventWait::until([&] {
        return LocalPlayerChoice::shared().identityOfService(strawberry.busName()) == QStringLiteral("Fake Player");
    }));
    EXPECT_EQ(chosenProcess(), strawberry.processId());
}

} // namespace
