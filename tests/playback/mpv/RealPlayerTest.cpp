#include "../core/ControllerFixture.h"

#include "model/MusicItem.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/PlayerStateNotifier.h"
#include "support/PrivateSessionBus.h"
#include "support/PngBytes.h"
#include "support/RealMpv.h"
#include "support/SyntheticAudioFiles.h"

#include <QFile>

namespace {

const QString kSongOne = QStringLiteral("Song One");
const QString kSongTwo = QStringLiteral("Song Two");

// The playback controller following a real mpv (with its MPRIS plugin) that stands in for the
// local-library player, on a session bus of this test program's own. Real time throughout:
// every wait is bounded.
class RealPlayerTest : public RealMpvFixture
{
protected:
    void SetUp() override
    {
        RealMpvFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), m_folder.filePath(QStringLiteral("none.xml")));
        defaults.setString(PlayerApplications::kSpotifyServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        defaults.setString(PlayerApplications::kRdioServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        defaults.setBool(QLatin1String(SettingsKeys::kPlayingNotificationsKey), true);
        ApplicationShell::setApplication(&m_shell);
        // Each announced play state, with the state the controller holds when it is announced.
        NotificationCenter::defaultCenter().addObserver(
            &m_context, QLatin1String(PlayerController::kNewPlayStateAvailableNotification),
            [this](const Notification &) {
                if (m_controller)
                    m_log.append(QStringLiteral("playState:%1").arg(m_controller->currentPlayState()));
            });
    }

    void TearDown() override
    {
        m_controller.reset();
        ApplicationShell::setApplication(nullptr);
        EventWait::drainPosted();
        RealMpvFixture::TearDown();
    }

    QString writeSong(const QString &fileName, const QString &title)
    {
        QFile file(m_folder.filePath(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RealMpv::silentWave(30, title, QStringLiteral("Artist"), QStringLiteral("Album")));
        return file.fileName();
    }

    int notificationsOf(const QString &title) const
    {
        int count = 0;
        for (const UserNotification &notification : m_shell.notifications)
            count += notification.informativeText == QStringLiteral("Album\n") + title ? 1 : 0;
        return count;
    }

    bool logged(const QString &entry) const { return m_log.contains(entry); }

    TemporaryXdgFolders m_xdgFolders;
    QObject m_context;
    QStringList m_log;
    RecordingShell m_shell{m_log};
    std::unique_ptr<TestPlayerController> m_controller;
};

TEST_F(RealPlayerTest, FollowsMpvFromItsStartThroughASkipAndAPauseToItsEnd)
{
    const QString one = writeSong(QStringLiteral("one.wav"), kSongOne);
    const QString two = writeSong(QStringLiteral("two.wav"), kSongTwo);
    m_controller = std::make_unique<TestPlayerController>();
    ASSERT_EQ(m_controller->activePlayer(), nullptr);
    NotificationRecorder notices({PlayerStateNotifier::kITunesPlayerInfoNotification});

    // mpv starts playing: the local-library player takes control and its song is shown once.
    ASSERT_NO_FATAL_FAILURE(startMpv({one, two}));
    ASSERT_TRUE(EventWait::until([&] { return logged(QStringLiteral("status:Artist - Song One")); },
                                 RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString() << mpvOutput();
    ASSERT_NE(m_controller->activePlayer(), nullptr);
    EXPECT_EQ(m_controller->activePlayer()->type(), MusicPlayerType::iTunes);
    EXPECT_EQ(m_controller->activePlayer()->processID(), std::optional<qint32>(qint32(m_process->processId())));
    EXPECT_EQ(m_controller->currentTrack()->name(), kSongOne);
    EXPECT_EQ(m_controller->currentPlayState(), 0);
    EXPECT_EQ(notificationsOf(kSongOne), 1);

    // Next: the next song is announced once, the previous one not again.
    m_controller->nextTrack();
    ASSERT_TRUE(EventWait::until([&] { return logged(QStringLiteral("status:Artist - Song Two")); },
                                 RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_controller->currentTrack()->name(), kSongTwo);
    EXPECT_EQ(notificationsOf(kSongTwo), 1);
    EXPECT_EQ(notificationsOf(kSongOne), 1);
    EXPECT_EQ(m_log.count(QStringLiteral("status:Artist - Song One")), 1);

    // Paused in mpv itself: the play state 1 is announced.
    m_log.clear();
    MprisPlayer mpv(RealMpv::serviceName());
    mpv.send(Mpris::kPlayerInterface, Mpris::kPauseMethod);
    ASSERT_TRUE(EventWait::until([&] { return logged(QStringLiteral("playState:1")); }, RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_controller->currentPlayState(), 1);
    EXPECT_FALSE(logged(QStringLiteral("status:Artist - Song One")));

    // mpv is killed: within a second nothing is in control and the display is cleared.
    m_log.clear();
    m_process->kill();
    EXPECT_TRUE(EventWait::until([&] { return !m_controller->activePlayer() && logged(QStringLiteral("status:")); },
                                 1000))
        << m_log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m_controller->currentTrack(), nullptr);
    // Its quit is announced too, and changes nothing more.
    EXPECT_TRUE(EventWait::until([&] {
        return notices.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification)
                   .value(PlayerStateNotifier::kPlayerStateKey)
            == QVariant(QStringLiteral("Stopped"));
    }));
    EXPECT_EQ(m_controller->activePlayer(), nullptr);
}

TEST_F(RealPlayerTest, FollowsTheLocalPlayerTheUserJustStartedPlaying)
{
    // No bus name set: the local-library player is whichever local player is in use.
    UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, QString());
    const QString one = writeSong(QStringLiteral("one.wav"), kSongOne);
    const QString two = writeSong(QStringLiteral("two.wav"), kSongTwo);
    m_controller = std::make_unique<TestPlayerController>();

    ASSERT_NO_FATAL_FAILURE(startMpv({one}));
    ASSERT_TRUE(EventWait::until([&] { return logged(QStringLiteral("status:Artist - Song One")); },
                                 RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString() << mpvOutput();
    const qint32 first = qint32(m_process->processId());
    EXPECT_EQ(m_controller->activePlayer()->processID(), std::optional<qint32>(first));

    // A second mpv starts playing: the panel follows it.
    RealMpv::Process second(s_bus->environment(), RealMpv::executable(), RealMpv::mprisPluginPath());
    ASSERT_TRUE(second.start({two})) << second.output();
    ASSERT_TRUE(EventWait::until(
        [&] {
            return m_controller->activePlayer()
                && m_controller->activePlayer()->processID() == std::optional<qint32>(qint32(second.processId()))
                && m_controller->currentTrack() && m_controller->currentTrack()->name() == kSongTwo;
        },
        RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString() << second.output();
    EXPECT_EQ(m_controller->activePlayer()->type(), MusicPlayerType::iTunes);

    // The user pauses it and plays the first again: back to the first, its song shown.
    MprisPlayer secondPlayer({QString(), MprisPlayer::ownerOf(QStringLiteral("org.mpris.MediaPlayer2.mpv.instance")
                                                              + QString::number(second.processId())),
                              qint32(second.processId())});
    MprisPlayer firstPlayer(RealMpv::serviceName());
    ASSERT_EQ(firstPlayer.processID(), first);
    ASSERT_TRUE(secondPlayer.isBound());
    secondPlayer.send(Mpris::kPlayerInterface, Mpris::kPauseMethod);
    firstPlayer.send(Mpris::kPlayerInterface, Mpris::kPauseMethod);
    firstPlayer.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
    EXPECT_TRUE(EventWait::until(
        [&] {
            return m_controller->activePlayer() && m_controller->activePlayer()->processID() == std::optional<qint32>(first)
                && m_controller->currentTrack() && m_controller->currentTrack()->name() == kSongOne
                && m_controller->currentPlayState() == 0;
        },
        RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString();
}

// mpv-mpris 0.7 names a picture only when the song's folder holds one (cover.jpg and the
// like), never the one embedded in the file: the file's own picture is shown.
TEST_F(RealPlayerTest, ShowsThePictureEmbeddedInTheFileMpvPlays)
{
    QFile song(m_folder.filePath(QStringLiteral("pictured.flac")));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(SyntheticAudioFiles::picturedFlac({{"TITLE", {kSongOne}}, {"ARTIST", {QStringLiteral("Artist")}},
                                                  {"ALBUM", {QStringLiteral("Album")}}},
                                                 pngOfSize(QSize(6, 6), Qt::magenta), 30'000));
    song.close();
    m_controller = std::make_unique<TestPlayerController>();

    ASSERT_NO_FATAL_FAILURE(startMpv({song.fileName()}));
    ASSERT_TRUE(EventWait::until([&] { return logged(QStringLiteral("status:Artist - Song One")); },
                                 RealMpv::kPlayTimeoutMs))
        << m_log.join(QLatin1Char(' ')).toStdString() << mpvOutput();
    EXPECT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(m_controller->currentAlbumArt()); },
                                 RealMpv::kPlayTimeoutMs));
    EXPECT_EQ(m_controller->currentAlbumArt().pixelColor(2, 2), QColor(Qt::magenta));
}

} // namespace
