#include "model/Album.h"
#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "players/iTunesPlayer.h"
#include "support/ByteNamedFiles.h"
#include "support/EventWait.h"
#include "support/InstalledLibrary.h"
#include "support/LibraryAnswers.h"
#include "support/PrivateSessionBus.h"
#include "support/RealMpv.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticAudioFiles.h"
#include "support/SyntheticLibrary.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

using RealMpv::kPlayTimeoutMs;
using RealMpv::kStartTimeoutMs;

class RealMpvTest : public RealMpvFixture
{
protected:
    // Starts mpv (with mpv's `options`) and waits until the local-library player finds it
    // running.
    void startMpvAsTheLocalPlayer(const QStringList &options = {})
    {
        ASSERT_NO_FATAL_FAILURE(startMpv({}, options));
        ASSERT_TRUE(EventWait::until([] { return PlayerApplications::isRunning(MusicPlayerBundleID::iTunes); },
                                     kStartTimeoutMs))
            << "mpv did not take its MPRIS name: " << mpvOutput();
    }

    // Plays the music folder's song `id` (titled `title`, of Gold by Group) as a click in a
    // result list does, with mpv as the local player: no alert, mpv plays the file at
    // `songPath` (the file system's bytes), and the player names what plays by `id`, the id
    // the scan gave the song.
    void playFolderSongWithMpv(const QString &id, const QString &title, const QByteArray &songPath)
    {
        ASSERT_NO_FATAL_FAILURE(startMpvAsTheLocalPlayer());
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        player.playTrack(Track::iTunesTrack(id, id, title, QStringLiteral("Gold"), QStringLiteral("Group"), 30, false, 1));
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_EQ(alerts.count(), 0);
        MprisPlayer mpv(RealMpv::serviceName());
        ASSERT_NO_FATAL_FAILURE(waitUntilMpvPlays(mpv, songPath));
        const std::shared_ptr<Track> current = waitForCurrentTrack(player, mpv, id);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->iTunesPlayKey(), id);
    }

    // Waits until mpv has opened the file at `songPath` (the file system's bytes) and plays it:
    // its position moves. (Its PlaybackStatus is not what is waited for: leaving its idle
    // state, mpv's MPRIS plugin at times goes on saying "Stopped" while mpv plays.)
    void waitUntilMpvPlays(MprisPlayer &mpv, const QByteArray &songPath)
    {
        QVariantMap metadata;
        const bool playing = EventWait::until(
            [&] {
                metadata = mpv.metadata();
                const std::optional<QString> address = Mpris::text(metadata, Mpris::kUrlKey);
                return address && MusicLibraryItem::localFilePathBytes(*address) == songPath
                    && mpv.positionMicroseconds().value_or(0) > 0;
            },
            kPlayTimeoutMs);
        ASSERT_TRUE(playing) << "mpv does not play the song: " << qPrintable(QDebug::toString(metadata)) << " "
                             << mpvOutput();
    }

    // Waits until the backend's current track is the one with the id `id`; the current track.
    static std::shared_ptr<Track> waitForCurrentTrack(iTunesPlayer &player, MprisPlayer &mpv, const QString &id)
    {
        std::shared_ptr<Track> current;
        EXPECT_TRUE(EventWait::until(
            [&] {
                current = player.getCurrentTrack();
                return current && current->id() == id;
            },
            kPlayTimeoutMs))
            << qPrintable(QDebug::toString(mpv.metadata()));
        return current;
    }
};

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
    InstalledLibrary loaded;
    loaded.reload();

    ASSERT_NO_FATAL_FAILURE(startMpvAsTheLocalPlayer());

    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(m_process->processId())));
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Caf\u00e9 Song"),
                                        QStringLiteral("Gold"), QStringLiteral("Group"), 30, false, 1));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(alerts.count(), 0);

    // mpv opens that very file and plays it.
    MprisPlayer mpv(RealMpv::serviceName());
    ASSERT_NO_FATAL_FAILURE(waitUntilMpvPlays(mpv, QFile::encodeName(songPath)));
    // Once mpv has read the file's tags, the backend knows it as the library song.
    const std::shared_ptr<Track> current = waitForCurrentTrack(player, mpv, QStringLiteral("1A2B3C4D5E6F7081"));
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
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_TRUE(EventWait::until([&] { return player.isPlaying(); }, kPlayTimeoutMs)) << mpvOutput();
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(RealMpvTest, PlaysASongOfTheMusicFolderAndKnowsItById)
{
    // No library file anywhere: the music folder, with its cache in the test's own XDG cache.
    TemporaryXdgFolders xdg;
    ASSERT_TRUE(xdg.isValid());
    const QString music = m_folder.filePath(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(music + QStringLiteral("/Group/Gold")));
    const QString songPath = music + QStringLiteral("/Group/Gold/01 Caf\u00e9 Song.wav");
    // Tagged as tag editors tag WAV files: an ID3v2 tag in its own chunk.
    QFile song(songPath);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(SyntheticAudioFiles::taggedWav({QStringLiteral("\u00c9vening Song"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false}, 30000));
    song.close();
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    InstalledLibrary loaded;
    loaded.reload();
    const QString id = MusicLibraryItem::formatPersistentID(
        MusicFolderLibrary::persistentIDForPath(QFile::encodeName(QFileInfo(songPath).canonicalFilePath())));

    ASSERT_NO_FATAL_FAILURE(
        playFolderSongWithMpv(id, QStringLiteral("\u00c9vening Song"), QFile::encodeName(QFileInfo(songPath).canonicalFilePath())));
}

TEST_F(RealMpvTest, PlaysASongWhoseNameIsNotUtf8AndKnowsItById)
{
    // A folder and a file of the music folder named in Latin-1, as old collections are, with
    // characters that mpv's MPRIS plugin spells otherwise than the address it was sent.
    TemporaryXdgFolders xdg;
    ASSERT_TRUE(xdg.isValid());
    const QString music = m_folder.filePath(QStringLiteral("Music"));
    ByteNamedFiles files(QFile::encodeName(music));
    files.writeTagged("Caf\xe9 [live]/\xe9t\xe9; Foxtrot.wav", SyntheticAudioFiles::silentWav(30000),
                      {QStringLiteral("Summer Foxtrot"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    InstalledLibrary loaded;
    loaded.reload();
    const QByteArray songPath = QFile::encodeName(QDir(music).canonicalPath()) + "/Caf\xe9 [live]/\xe9t\xe9; Foxtrot.wav";
    const QString id = MusicLibraryItem::formatPersistentID(MusicFolderLibrary::persistentIDForPath(songPath));

    // mpv opens the file by its bytes and plays it. It was sent ".../Caf%E9%20[live]/%E9t%E9;
    // %20Foxtrot.wav"; its plugin reports the path it opened in GLib's spelling,
    // ".../Caf%E9%20%5Blive%5D/%E9t%E9%3B%20Foxtrot.wav": the same bytes, other text, which
    // still names the library song.
    ASSERT_NO_FATAL_FAILURE(playFolderSongWithMpv(id, QStringLiteral("Summer Foxtrot"), songPath));
}

// mpv-mpris 0.7 offers no track list: the album goes to mpv as one playlist file, which mpv
// lays out in its own playlist and plays through once, a song whose name is not UTF-8
// included.
TEST_F(RealMpvTest, PlaysAWholeAlbumOnceThroughOnePlaylist)
{
    TemporaryXdgFolders xdg(TemporaryXdgFolders::RuntimeDir::Redirect);
    ASSERT_TRUE(xdg.isValid());
    const QString music = m_folder.filePath(QStringLiteral("Music"));
    ByteNamedFiles files(QFile::encodeName(music));
    const QByteArray names[] = {"Gold/01 One.wav", "Gold/02 Caf\xe9 [live].wav", "Gold/03 Three.wav"};
    const char *titles[] = {"One", "Caf\u00e9", "Three"};
    for (int i = 0; i < 3; ++i)
        files.writeTagged(names[i], SyntheticAudioFiles::silentWav(30000),
                          {QString::fromUtf8(titles[i]), QStringLiteral("Group"), QStringLiteral("Gold"), {}, i + 1, 0, false});
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    InstalledLibrary loaded;
    loaded.reload();
    const QByteArray folder = QFile::encodeName(QDir(music).canonicalPath()) + '/';

    // Looping the playlist, as a user may have set it: the album plays once all the same.
    ASSERT_NO_FATAL_FAILURE(startMpvAsTheLocalPlayer({QStringLiteral("--loop-playlist=inf")}));
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Gold"), QStringLiteral("Group"),
                                        std::nullopt, false));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(alerts.count(), 0);

    MprisPlayer mpv(RealMpv::serviceName());
    ASSERT_NO_FATAL_FAILURE(waitUntilMpvPlays(mpv, folder + names[0]));
    EXPECT_TRUE(EventWait::until([&] { return m_process->property(QStringLiteral("playlist-count")).toInt() == 3; },
                                 kPlayTimeoutMs))
        << m_process->property(QStringLiteral("playlist-count")).toInt();
    QStringList listed;
    for (const QJsonValue &entry : m_process->property(QStringLiteral("playlist")).toArray())
        listed << entry.toObject().value(QStringLiteral("filename")).toString();
    QStringList album;
    for (const QByteArray &name : names)
        album << QString::fromUtf8(folder + name);
    EXPECT_EQ(listed, album);
    EXPECT_TRUE(EventWait::until([&] { return m_process->property(QStringLiteral("loop-playlist")) == QJsonValue(false); },
                                 kPlayTimeoutMs))
        << mpvOutput();

    // The second song is the one whose name is not UTF-8: mpv opens it by its bytes.
    mpv.send(Mpris::kPlayerInterface, Mpris::kNextMethod);
    ASSERT_NO_FATAL_FAILURE(waitUntilMpvPlays(mpv, folder + names[1]));
}

} // namespace
