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
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticLibrary.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kPlayTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
const QString kMpvService = QStringLiteral("org.mpris.MediaPlayer2.mpv");

// The MPRIS plugin as the mpv-mpris package installs it.
QString mprisPluginPath()
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("mpv-mpris")});
    if (!dpkg.waitForFinished(kStopTimeoutMs) || dpkg.exitCode() != 0)
        return {};
    const QStringList files = QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &file : files) {
        if (file.endsWith(QLatin1String("/mpris.so")) && QFile::exists(file))
            return file;
    }
    return {};
}

void appendChunk(QByteArray &data, const char *id, const QByteArray &body)
{
    data.append(id, 4);
    const quint32 size = qToLittleEndian(quint32(body.size()));
    data.append(reinterpret_cast<const char *>(&size), 4);
    data.append(body);
    if (body.size() % 2)
        data.append('\0');
}

// A WAV file of `seconds` of silence (8 kHz, 8-bit mono) whose INFO tags name the song, so
// that the player reports title, artist and album like a tagged library file.
QByteArray silentWave(int seconds, const QString &title, const QString &artist, const QString &album)
{
    QByteArray format;
    const auto put16 = [&](quint16 value) { value = qToLittleEndian(value); format.append(reinterpret_cast<const char *>(&value), 2); };
    const auto put32 = [&](quint32 value) { value = qToLittleEndian(value); format.append(reinterpret_cast<const char *>(&value), 4); };
    put16(1);    // PCM
    put16(1);    // mono
    put32(8000); // samples per second
    put32(8000); // bytes per second
    put16(1);    // block alignment
    put16(8);    // bits per sample
    QByteArray info("INFO");
    appendChunk(info, "INAM", title.toUtf8() + '\0');
    appendChunk(info, "IART", artist.toUtf8() + '\0');
    appendChunk(info, "IPRD", album.toUtf8() + '\0');
    QByteArray body("WAVE");
    appendChunk(body, "fmt ", format);
    appendChunk(body, "LIST", info);
    appendChunk(body, "data", QByteArray(seconds * 8000, char(0x80)));
    QByteArray file;
    appendChunk(file, "RIFF", body);
    return file;
}

// mpv with its MPRIS plugin, headless, on a session bus of this test program's own. The
// backends reach players on the program's session bus, which is connected once and for good:
// so the private bus is made before anything connects, and lives until the application
// object goes (every repetition of the tests runs on it).
class RealMpvTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (s_bus)
            return;
        s_bus = new PrivateSessionBus;
        if (s_bus->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().toUtf8());
        qAddPostRoutine([] {
            delete s_bus;
            s_bus = nullptr;
        });
    }

    void SetUp() override
    {
        m_mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        m_plugin = mprisPluginPath();
        if (m_mpv.isEmpty() || m_plugin.isEmpty())
            GTEST_SKIP() << "mpv and mpv-mpris are not installed (scripts/install-deps brings them)";
        ASSERT_TRUE(s_bus->isRunning()) << qPrintable(s_bus->error());
        // The backends must be on the private bus, where mpv will be.
        QDBusConnection observer = s_bus->connect(QStringLiteral("observer"));
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(observer.interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService()).value())
            << "the session bus was connected before the private bus was set";
        ASSERT_FALSE(observer.interface()->isServiceRegistered(kMpvService).value());

        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, kMpvService);
    }

    void TearDown() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(kStopTimeoutMs)) {
                m_process->kill();
                m_process->waitForFinished(kStopTimeoutMs);
            }
        }
        UserDefaults::setStandard(nullptr);
    }

    void startMpv()
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(s_bus->environment());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // No configuration and none of mpv's own scripts: only the MPRIS plugin is loaded.
        m_process->start(m_mpv, {QStringLiteral("--no-config"), QStringLiteral("--load-scripts=no"),
                                 QStringLiteral("--idle=yes"),
                                 QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                                 QStringLiteral("--input-terminal=no"), QStringLiteral("--msg-level=all=warn"),
                                 QStringLiteral("--script=") + m_plugin});
    }

    // What mpv said, for a failure message.
    std::string mpvOutput() const { return m_process ? m_process->readAll().toStdString() : std::string(); }

    static PrivateSessionBus *s_bus;
    QString m_mpv;
    QString m_plugin;
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_process;
};

PrivateSessionBus *RealMpvTest::s_bus = nullptr;

TEST_F(RealMpvTest, PlaysALibrarySongStoredAsAFileLocalhostLocation)
{
    // A song in a folder and under a name that need percent-encoding, listed in the library
    // the way library files list songs: "file://localhost/..." and encoded.
    const QString folder = m_folder.filePath(QStringLiteral("My Music"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString songPath = folder + QStringLiteral("/Caf\u00e9 Song #1.wav");
    QFile song(songPath);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(silentWave(30, QStringLiteral("Caf\u00e9 Song"), QStringLiteral("Group"), QStringLiteral("Gold")));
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

    startMpv();
    ASSERT_TRUE(m_process->waitForStarted(kStartTimeoutMs)) << qPrintable(m_process->errorString());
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
    MprisPlayer mpv(kMpvService);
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
