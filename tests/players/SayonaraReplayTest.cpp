// Sayonara's way, against a stand-in `sayonara` command first on PATH and a stand-in player on
// the session bus of the run, on the test clock.

#include "players/SayonaraReplay.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"
#include "support/MarkerProgram.h"
#include "support/ScopedEnvironment.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kNoLoop = QStringLiteral("Properties.Set(Player, LoopStatus, None)");
const QString kStop = QStringLiteral("Player.Stop()");
const QString kPlay = QStringLiteral("Player.Play()");
const QString kGetMetadata = QStringLiteral("Properties.Get(Player, Metadata)");
const QString kGetLoop = QStringLiteral("Properties.Get(Player, LoopStatus)");
// How long the stand-in's answer to a call of the way is waited for.
constexpr int kCallTimeoutMs = 5000;

AlbumPlaylistFile::Song song(const QByteArray &path, const QString &title)
{
    return {MusicLibraryItem::fileAddress(path), title, QStringLiteral("Field Band"), 180, QStringLiteral("Record")};
}

class SayonaraReplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        ASSERT_TRUE(m_player.isReady());
        ASSERT_TRUE(m_player.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/sayonara/track1"),
                                                                   QStringLiteral("Old Song"), QStringLiteral("Old"),
                                                                   QStringLiteral("Someone"))));
    }

    PlayerOwnWay::Request request(const QList<AlbumPlaylistFile::Song> &songs, bool running = true) const
    {
        PlayerOwnWay::Request request;
        request.songs = songs;
        request.isAlbum = songs.size() > 1;
        request.player.busName = m_player.busName();
        if (running)
            request.player.owner = MprisPlayer::ownerOf(m_player.busName());
        request.desktopEntry = QStringLiteral("com.sayonara-player.Sayonara.desktop");
        // Each read here is to be answered, the way's own checks counted by the test clock: a
        // loaded machine may keep the stand-in longer than the program's half second, which
        // would leave a check to a clock the test does not move.
        request.timeoutMs = kCallTimeoutMs;
        return request;
    }

    // The player's calls, once every call sent before this one has reached it (the bus keeps
    // the order of one connection's messages, and the stand-in is asked on the same one).
    QStringList calls() const { return commands(m_player); }

    // What `player` was asked to do, and the reads the way makes: other parts of the program
    // left over from earlier tests look over each new player on the bus (its Identity, its
    // PlaybackStatus), which is none of the way's doing.
    static QStringList commands(const FakeMprisPlayer &player)
    {
        QStringList kept;
        for (const QString &call : player.calls()) {
            if (call.startsWith(QLatin1String("Player.")) || call.startsWith(QLatin1String("Properties.Set"))
                || call == kGetLoop || call == kGetMetadata)
                kept.append(call);
        }
        return kept;
    }

    // Whether the way's last Metadata read has been answered and handled.
    static bool readAnswered(const PlayerOwnWay &way)
    {
        return way.findChildren<QDBusPendingCallWatcher *>().isEmpty();
    }

    TestClock m_clock;
    FakeMprisPlayer m_player{FakeMprisPlayer::uniqueBusName(QStringLiteral("sayonara"))};
};

// A running Sayonara is handed the files, in order, then, once its command has ended and the
// list has had its time, Stop and Play, again while it reports another song than the first.
TEST_F(SayonaraReplayTest, TheFilesGoOnItsCommandLineThenStopAndPlayUntilItPlaysTheFirstSong)
{
    const struct {
        const char *name;
        QList<AlbumPlaylistFile::Song> songs;
        QStringList arguments;
    } rows[] = {
        {"an album whose names sort apart from its order",
         {song("/music/Field Band/Record [Live]/c One.flac", QStringLiteral("One")),
          song("/music/Field Band/Record [Live]/a \"Two\" \\ back.flac", QStringLiteral("Two")),
          song("/music/Field Band/Record [Live]/b Caf\xc3\xa9 -x Three.flac", QStringLiteral("Three"))},
         {QStringLiteral("/music/Field Band/Record [Live]/c One.flac"),
          QStringLiteral("/music/Field Band/Record [Live]/a \"Two\" \\ back.flac"),
          QStringLiteral("/music/Field Band/Record [Live]/b Caf\u00e9 -x Three.flac")}},
        {"one song", {song("/music/--Single.flac", QStringLiteral("Single"))},
         {QStringLiteral("/music/--Single.flac")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_player.clearCalls());
        MarkerProgram command(SayonaraReplay::kCommand);
        ASSERT_TRUE(command.isValid());
        ScopedEnvironment environment;
        environment.set("PATH", QFile::encodeName(command.folder()) + ':' + qgetenv("PATH"));
        SayonaraReplay way(request(row.songs));
        QStringList failed;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
        way.start();
        EXPECT_EQ(m_clock.pendingCount(), 0) << "nothing is played before the command has ended";

        ASSERT_TRUE(command.waitForRun());
        EXPECT_EQ(command.arguments(), row.arguments);
        ASSERT_TRUE(EventWait::until([&] { return m_clock.pendingCount() > 0; }));
        EXPECT_EQ(calls(), QStringList{kNoLoop});
        m_clock.advance(SayonaraReplay::kSettleMs - 1);
        EXPECT_EQ(calls(), QStringList{kNoLoop});
        m_clock.advance(1);
        ASSERT_TRUE(EventWait::until([&] { return m_clock.pendingCount() > 0; }));
        const QStringList played{kNoLoop, kNoLoop, kGetLoop, kStop, kPlay};
        EXPECT_EQ(calls(), played);

        // Still the song it had: once more.
        m_clock.advance(SayonaraReplay::kCheckMs);
        ASSERT_TRUE(EventWait::until([&] { return readAnswered(way) && m_clock.pendingCount() > 0; }));
        const QStringList playedAgain = played + QStringList{kGetMetadata, kNoLoop, kGetLoop, kStop, kPlay};
        EXPECT_EQ(calls(), playedAgain);

        // The first song, under a track id of its own: no more.
        ASSERT_TRUE(m_player.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/sayonara/track7"),
                                                                   row.songs.first().title, QStringLiteral("Record"),
                                                                   QStringLiteral("Field Band"))));
        m_clock.advance(SayonaraReplay::kCheckMs);
        ASSERT_TRUE(EventWait::until([&] { return readAnswered(way); }));
        EXPECT_EQ(m_clock.pendingCount(), 0);
        m_clock.advance(10 * SayonaraReplay::kCheckMs);
        EXPECT_EQ(calls(), playedAgain + QStringList{kGetMetadata});
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_FALSE(way.asksForPlay());
    }
}

// A Sayonara that does not run is started alone, and handed the files once it is on the bus
// and says it will not repeat: started with the files, it would play one file at once, over
// and over.
TEST_F(SayonaraReplayTest, ASayonaraThatDoesNotRunIsStartedThenHandedTheFilesOnceItDoesNotRepeat)
{
    MarkerProgram command(SayonaraReplay::kCommand);
    ASSERT_TRUE(command.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(command.folder()) + ':' + qgetenv("PATH"));
    PlayerOwnWay::Request starting = request({song("/music/One [1].flac", QStringLiteral("One"))}, false);
    starting.player.busName = FakeMprisPlayer::uniqueBusName(QStringLiteral("sayonara"));
    SayonaraReplay way(starting);
    QStringList failed;
    QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
    way.start();
    ASSERT_TRUE(command.waitForRun());
    EXPECT_EQ(command.arguments(), QStringList{});

    // Not on the bus: LoopStatus cannot be read back, and it is asked again.
    m_clock.advance(SayonaraReplay::kCheckMs);
    ASSERT_TRUE(EventWait::until([&] { return readAnswered(way) && m_clock.pendingCount() > 0; }));

    FakeMprisPlayer player(starting.player.busName);
    ASSERT_TRUE(player.isReady());
    m_clock.advance(SayonaraReplay::kCheckMs);
    const QStringList files{QStringLiteral("/music/One [1].flac")};
    // Its answer, then the command run with the files: real processes on a shared bus. A read
    // that a loaded machine answers past the call time-out is asked again at the next check.
    ASSERT_TRUE(EventWait::until(
        [&] {
            if (command.arguments() == files)
                return true;
            if (readAnswered(way) && m_clock.pendingCount() > 0)
                m_clock.advance(SayonaraReplay::kCheckMs);
            return false;
        },
        MarkerProgram::kRunTimeoutMs));
    ASSERT_TRUE(EventWait::until([&] { return m_clock.pendingCount() > 0; }));
    // Each check sets its loop off, then reads it back.
    const QStringList checks = commands(player);
    ASSERT_FALSE(checks.isEmpty());
    for (qsizetype i = 0; i < checks.size(); i += 2)
        EXPECT_EQ(checks.mid(i, 2), (QStringList{kNoLoop, kGetLoop})) << qPrintable(checks.join(QLatin1String(", ")));

    m_clock.advance(SayonaraReplay::kSettleMs);
    ASSERT_TRUE(EventWait::until([&] { return readAnswered(way) && m_clock.pendingCount() > 0; }));
    EXPECT_EQ(commands(player), checks + (QStringList{kNoLoop, kGetLoop, kStop, kPlay}));
    EXPECT_TRUE(failed.isEmpty());
}

// What it starts runs on its own, as a player started from the desktop: in a process group and
// a session of its own, so that a Ctrl+C to Trovine in a terminal does not end it.
TEST_F(SayonaraReplayTest, TheCommandRunsInASessionOfItsOwn)
{
    const struct {
        const char *name;
        bool running;
        QStringList arguments;
    } rows[] = {
        {"Sayonara started", false, {}},
        {"the files handed to a running Sayonara", true, {QStringLiteral("/music/One.flac")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        MarkerProgram command(SayonaraReplay::kCommand);
        ASSERT_TRUE(command.isValid());
        ScopedEnvironment environment;
        environment.set("PATH", QFile::encodeName(command.folder()) + ':' + qgetenv("PATH"));
        PlayerOwnWay::Request sent = request({song("/music/One.flac", QStringLiteral("One"))}, row.running);
        if (!row.running)
            sent.player.busName = FakeMprisPlayer::uniqueBusName(QStringLiteral("sayonara"));
        SayonaraReplay way(sent);
        way.start();
        ASSERT_TRUE(command.waitForRun());
        EXPECT_EQ(command.arguments(), row.arguments);
        ASSERT_GT(command.processGroup(), 0);
        EXPECT_NE(command.processGroup(), qint64(getpgrp()));
        EXPECT_NE(command.session(), qint64(getsid(0)));
    }
}

// A song is known by the names Sayonara 1.8 gives it as well as by the library's: a song
// without tags by its file's name less four characters, "Unknown artist" and "Unknown album".
TEST(SayonaraReplayNames, ASongIsKnownByTheNamesSayonaraGivesIt)
{
    const QByteArray file = QByteArrayLiteral("/music/Rips/01 Notitle.flac");
    const auto named = [&](const QString &title, const QString &artist, const QString &album) {
        return SayonaraReplay::named({file, {}, title, artist, album, {}});
    };
    const auto reported = [](const char *title, const char *album, const char *artist) {
        return FakeMprisPlayer::metadata(QStringLiteral("/org/sayonara/track3"), QLatin1String(title), QLatin1String(album),
                                         QLatin1String(artist));
    };
    // As the music folder lists a song without tags, and as an iTunes library file does.
    const FirstSongWatch::Song untitled = named(QStringLiteral("01 Notitle"), QStringLiteral("Unknown Artist"),
                                                QStringLiteral("Unknown Album"));
    const FirstSongWatch::Song noTags = named(QStringLiteral("01 Notitle"), {}, {});
    const FirstSongWatch::Song titledElse = named(QStringLiteral("Notitle"), QStringLiteral("Unknown Artist"),
                                                  QStringLiteral("Unknown Album"));
    const FirstSongWatch::Song tagged = named(QStringLiteral("Intro"), QStringLiteral("Band"), QStringLiteral("Live Set"));
    const struct {
        const char *name;
        FirstSongWatch::Song song;
        QVariantMap metadata;
        bool holds;
    } cases[] = {
        {"a song without tags as Sayonara names it", untitled, reported("01 Notitle.", "Unknown album", "Unknown artist"), true},
        {"a song without tags listed with no artist or album", noTags, reported("01 Notitle.", "Unknown album", "Unknown artist"),
         true},
        {"a song without tags by its library's names", untitled, reported("01 Notitle", "Unknown Album", "Unknown Artist"), true},
        {"a song without tags under an artist of its own", untitled, reported("01 Notitle.", "Unknown album", "Band"), false},
        {"a titled song is not known by its file's name", titledElse, reported("01 Notitle.", "", ""), false},
        {"a titled song without an artist or album", titledElse, reported("Notitle", "Unknown album", "Unknown artist"), true},
        {"a tagged song by its tags", tagged, reported("Intro", "Live Set", "Band"), true},
        {"a tagged song under Sayonara's names for none", tagged, reported("Intro", "Unknown album", "Unknown artist"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstSongWatch::holds(c.song, c.metadata), c.holds);
    }
}

// The first song is told as the hand-over tells it (FirstSongWatch::holds of
// SayonaraReplay::firstSong()), not by its title alone: an untitled first song (the library
// names it after its file, under "Unknown Artist" and "Unknown Album") reported as Sayonara 1.8
// names it is the first song, and Stop and Play are not sent again.
TEST_F(SayonaraReplayTest, AnUntitledFirstSongReportedIsTakenForIt)
{
    MarkerProgram command(SayonaraReplay::kCommand);
    ASSERT_TRUE(command.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(command.folder()) + ':' + qgetenv("PATH"));
    ASSERT_TRUE(m_player.clearCalls());
    const QList<AlbumPlaylistFile::Song> songs{
        {MusicLibraryItem::fileAddress("/music/Rips/01 Notitle.flac"), QStringLiteral("01 Notitle"),
         QStringLiteral("Unknown Artist"), 180, QStringLiteral("Unknown Album")},
        {MusicLibraryItem::fileAddress("/music/Rips/02 Notitle.flac"), QStringLiteral("02 Notitle"),
         QStringLiteral("Unknown Artist"), 180, QStringLiteral("Unknown Album")}};
    ASSERT_TRUE(m_player.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/sayonara/track9"), QStringLiteral("01 Notitle."),
                                                               QStringLiteral("Unknown album"), QStringLiteral("Unknown artist"))));
    SayonaraReplay way(request(songs));
    way.start();
    ASSERT_TRUE(command.waitForRun());
    ASSERT_TRUE(EventWait::until([&] { return m_clock.pendingCount() > 0; }));
    m_clock.advance(SayonaraReplay::kSettleMs);
    ASSERT_TRUE(EventWait::until([&] { return m_clock.pendingCount() > 0; }));
    const QStringList played{kNoLoop, kNoLoop, kGetLoop, kStop, kPlay};
    EXPECT_EQ(calls(), played);

    m_clock.advance(SayonaraReplay::kCheckMs);
    ASSERT_TRUE(EventWait::until([&] { return readAnswered(way); }));
    EXPECT_EQ(m_clock.pendingCount(), 0);
    m_clock.advance(10 * SayonaraReplay::kCheckMs);
    EXPECT_EQ(calls(), played + QStringList{kGetMetadata});
}

TEST_F(SayonaraReplayTest, ACommandThatCannotRunOrFailsFailsTheWayOnceAndNothingIsPlayed)
{
    QTemporaryDir noCommands;
    ASSERT_TRUE(noCommands.isValid());
    MarkerProgram failing(SayonaraReplay::kCommand, MarkerProgram::Then::Fail);
    ASSERT_TRUE(failing.isValid());
    const struct {
        const char *name;
        QString path;
        bool running;
        QString reasonNames; // a word the reason holds
        QByteArray file = QByteArrayLiteral("/music/One.flac");
    } rows[] = {
        {"no such command", noCommands.path(), true, QStringLiteral("cannot be run")},
        {"no such command, Sayonara does not run", noCommands.path(), false, QStringLiteral("cannot be run")},
        {"the command fails", failing.folder(), true, QStringLiteral("status 3")},
        {"the command fails, Sayonara does not run", failing.folder(), false, QStringLiteral("status 3")},
        {"a name that is not UTF-8", failing.folder(), true, QStringLiteral("not UTF-8"),
         QByteArrayLiteral("/music/Caf\xe9.flac")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_player.clearCalls());
        ScopedEnvironment environment;
        environment.set("PATH", QFile::encodeName(row.path));
        SayonaraReplay way(request({song(row.file, QStringLiteral("One"))}, row.running));
        QStringList failed;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failed.append(why); });
        way.start();

        ASSERT_TRUE(EventWait::until([&] { return !failed.isEmpty(); }));
        EXPECT_TRUE(failed.first().contains(row.reasonNames))
            << failed.first().toStdString();
        m_clock.advance(10 * SayonaraReplay::kCheckMs);
        EXPECT_EQ(failed.size(), 1);
        // A name it cannot be given is known before anything is sent.
        EXPECT_EQ(calls(), row.reasonNames.contains(QLatin1String("UTF-8")) ? QStringList() : QStringList{kNoLoop});
    }
}

} // namespace
