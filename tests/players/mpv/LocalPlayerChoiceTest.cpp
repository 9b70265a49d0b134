#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayerApplications.h"
#include "players/PlayerStateNotifier.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"
#include "support/NotificationRecorder.h"
#include "support/PrivateSessionBus.h"
#include "support/RealMpv.h"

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

TEST_F(LocalPlayerChoiceTest, FollowsThePlayerInUseAndNeverOneThatCannotOpenFiles)
{
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});
    const QString info = PlayerStateNotifier::kITunesPlayerInfoNotification;

    // A player that plays but offers only web addresses, like a browser.
    FakeMprisPlayer browser(FakeMprisPlayer::uniqueBusName(QStringLiteral("browser")));
    ASSERT_TRUE(browser.isReady());
    ASSERT_TRUE(browser.setProperty(Mpris::kRootInterface, QStringLiteral("SupportedUriSchemes"),
                                    QStringList{QStringLiteral("http"), QStringLiteral("https")}));
    ASSERT_TRUE(browser.setPlaybackStatus(QStringLiteral("Playing")));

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

    // Paused, it gives way to the first, which still plays.
    command(secondInstance, Mpris::kPauseMethod);
    EXPECT_TRUE(waitForChoice(first));

    // Both paused: the one that played last stays; playing the second switches to it, and
    // the backend, the process check and the announcements follow.
    command(firstInstance, Mpris::kPauseMethod);
    ASSERT_TRUE(EventWait::until(
        [&] { return recorder.lastUserInfo(info).value(PlayerStateNotifier::kPlayerStateKey) == QStringLiteral("Paused"); },
        kPlayTimeoutMs));
    EXPECT_EQ(chosenProcess(), first);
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
    EXPECT_EQ(PlayerApplications::runningProcessIDs(MusicPlayerBundleID::iTunes),
              (QList<qint32>{qint32(second.processId()), qint32(first)}));

    // All through, the browser played and was never chosen: only its schemes kept it out, for
    // once it says it opens files, it is the one that plays.
    command(secondInstance, Mpris::kPauseMethod);
    ASSERT_TRUE(browser.setProperty(Mpris::kRootInterface, QStringLiteral("SupportedUriSchemes"),
                                    QStringList{QStringLiteral("file")}));
    EXPECT_TRUE(waitForChoice(browser.processId()));
    EXPECT_TRUE(EventWait::until(
        [] { return PlayerApplications::displayName(MusicPlayerType::iTunes) == QStringLiteral("Fake Player"); }))
        << PlayerApplications::displayName(MusicPlayerType::iTunes).toStdString();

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

} // namespace
