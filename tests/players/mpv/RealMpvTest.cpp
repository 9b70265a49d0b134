#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"
#include "support/RealMpv.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticLibrary.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

using RealMpv::kPlayTimeoutMs;
using RealMpv::kStartTimeoutMs;

using RealMpvTest = RealMpvFixture;

TEST_F(RealMpvTest, PlaysALibrarySongStoredAsAFileLocalhostLocation)
{
    // A song in a folder and under a name that need percent-encoding, listed in the library
    // the way library files list songs: "file://localhost/..." and encoded.
    const QString folder = m_folder.filePath(QStringLiteral("My Music"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString songPath = folder + QStringLiteral("/Caf\u00e9 Song #1.wav");
    QFile song(songPath);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(RealMpv::silentWave(30, QStringLiteral("Caf\u00e9 Song"), QStringLiteral("Group"), QStringLiteral("Gold")));
    song.close();

    SyntheticLibrary::Track track;
    track.trackID = 1;
    track.persistentID = 0x1A2B3C4D5E6F7081ull;
    track.name = QStringLiteral("Caf\u00e9 Song");
    track.album = QStringLiteral("Gold");
    track.artist = QStringLiteral("Group");
    track.kind = QStringLiteral("WAV audio file");
    track.location = QStringLiteral("file://localhost") + QUrl::fromLocalFile(songPath).path(QUrl::FullyEncoded);
    track.totalTime = 30000;
    track.trackNumber = 1;
    ASSERT_TRUE(track.location.startsWith(QLatin1String("file://localhost/")));
    QFile library(m_folder.filePath(QStringLiteral("Library.xml")));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.write(SyntheticLibrary::document({track}));
    library.close();
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), library.fileName());

    ASSERT_NO_FATAL_FAILURE(startMpv());
    ASSERT_TRUE(EventWait::until([] { return PlayerApplications::isRunning(MusicPlayerBundleID::iTunes); },
                                 kStartTimeoutMs))
        << "mpv did not take its MPRIS name: " << mpvOutput();

    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(m_process->processId())));
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Caf\u00e9 Song"),
                                        QStringLiteral("Gold"), QStringLiteral("Group"), 30, false, 1));
    EXPECT_EQ(alerts.count(), 0);

    // mpv opens that very file and plays it: its position moves. (Its PlaybackStatus is not
    // what is waited for: leaving its idle state, mpv's MPRIS plugin at times goes on saying
    // "Stopped" while mpv plays.)
    MprisPlayer mpv(RealMpv::serviceName());
    QVariantMap metadata;
    const bool opened = EventWait::until(
        [&] {
            metadata = mpv.metadata();
            const std::optional<QString> address = Mpris::text(metadata, Mpris::kUrlKey);
            return address && MusicLibraryItem::localFilePath(*address) == songPath
                && mpv.positionMicroseconds().value_or(0) > 0;
        },
        kPlayTimeoutMs);
    ASSERT_TRUE(opened) << "mpv does not play the song: " << qPrintable(QDebug::toString(metadata)) << " "
                        << mpvOutput();
    // Once mpv has read the file's tags, the backend knows it as the library song.
    std::shared_ptr<Track> current;
    EXPECT_TRUE(EventWait::until(
        [&] {
            current = player.getCurrentTrack();
            return current && current->id() == QLatin1String("1A2B3C4D5E6F7081");
        },
        kPlayTimeoutMs))
        << qPrintable(QDebug::toString(mpv.metadata()));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name(), QStringLiteral("Caf\u00e9 Song"));

    // Paused, mpv stays paused on a newly opened file until told to play.
    player.pause();
    ASSERT_TRUE(EventWait::until(
        [&] {
            return mpv.readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty)
                == QVariant(QStringLiteral("Paused"));
        },
        kPlayTimeoutMs))
        << mpvOutput();
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Caf\u00e9 Song"),
                                        QStringLiteral("Gold"), QStringLiteral("Group"), 30, false, 1));
    EXPECT_TRUE(EventWait::until([&] { return player.isPlaying(); }, kPlayTimeoutMs)) << mpvOutput();
    EXPECT_EQ(alerts.count(), 0);
}

} // namespace
