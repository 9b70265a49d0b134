#include "FakePlayerFixture.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "players/FirstSongWatch.h"
#include "support/EventWait.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <optional>

// A hand-over counts only a player that reports the first song and plays it: not a player that
// answered, not one that plays another song of the album, not one whose track id merely changed.
namespace {

const QString kFirst = QStringLiteral("/music/Band/Live Set/CD1/01 Intro [live].flac");
const QString kSecond = QStringLiteral("/music/Band/Live Set/CD2/01 Intro [live].flac");

FirstSongWatch::Song firstSong()
{
    FirstSongWatch::Song song;
    song.file = kFirst.toUtf8();
    song.title = QStringLiteral("Intro");
    song.artist = QStringLiteral("Band");
    song.album = QStringLiteral("Live Set");
    return song;
}

QVariantMap reported(const QString &title, const QString &album, const QString &artist, qint64 seconds = 0,
                     const QString &url = QString())
{
    return FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Track/7"), title, album, artist, seconds * 1000000, url);
}

TEST(FirstSongWatchHolds, ASongIsKnownByItsFileElseByAllTheTagsThePlayerGives)
{
    FirstSongWatch::Song withPlaylist = firstSong();
    withPlaylist.playlist = QByteArrayLiteral("/run/user/1000/Trovine.m3u");
    const QString fileAddress = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    // A song without tags, as the music folder lists it; and one titled after another file.
    const FirstSongWatch::Song untitled{QByteArrayLiteral("/music/Rips/01 Notitle.flac"), {}, QStringLiteral("01 Notitle"),
                                        QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")};
    const FirstSongWatch::Song noTags{QByteArrayLiteral("/music/Rips/01 Notitle.flac"), {}, QStringLiteral("01 Notitle"), {}, {}};
    const FirstSongWatch::Song titledElse{QByteArrayLiteral("/music/Rips/01 Notitle.flac"), {}, QStringLiteral("Notitle"),
                                          QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")};
    const struct {
        const char *name;
        QVariantMap metadata;
        bool holds;
        FirstSongWatch::Song song = firstSong();
    } cases[] = {
        {"its address", reported("Intro", "Live Set", "Band", 31, fileAddress), true},
        {"its address in GLib's spelling (mpv-mpris 0.7)",
         reported("", "", "", 0, QStringLiteral("file:///music/Band/Live%20Set/CD1/01%20Intro%20%5Blive%5D.flac")), true},
        {"its bare path (SMPlayer 22.7)", reported("", "", "", 0, kFirst), true},
        {"the other disc's song of the same title and number, by address",
         reported("Intro", "Live Set", "Band", 31, MusicLibraryItem::fileAddress(kSecond.toUtf8())), false},
        {"the album's playlist file opened as one track", reported("", "", "", 0, QStringLiteral("file:///run/user/1000/Trovine.m3u")),
         false, withPlaylist},
        {"the album's playlist file by its bare path, with the first song's tags (SMPlayer 22.7)",
         reported("Intro", "Live Set", "Band", 0, QStringLiteral("/run/user/1000/Trovine.m3u")), false, withPlaylist},
        {"no address: title, album and artist", reported("Intro", "Live Set", "Band"), true},
        {"no address: the title alone", reported("Intro", "", ""), true},
        {"no address: another title", reported("Outro", "Live Set", "Band"), false},
        {"no address: the title of another album", reported("Intro", "Studio", "Band"), false},
        {"no address: another artist", reported("Intro", "Live Set", "Other Band"), false},
        {"a new track id and nothing else (Sayonara 1.8)", reported("", "", ""), false},
        {"only the song's length (Totem 43 before its tags)", reported("", "", "", 31), false},
        {"a song without tags as Sayonara 1.8 names it", reported("01 Notitle.", "Unknown album", "Unknown artist"), true, untitled},
        {"a song without tags, listed with no artist or album", reported("01 Notitle.", "Unknown album", "Unknown artist"), true,
         noTags},
        {"a song without tags by its file name", reported("01 Notitle", "", ""), true, untitled},
        {"a titled song is not known by its file's name", reported("01 Notitle.", "", ""), false, titledElse},
        {"a song without tags under an artist of its own", reported("01 Notitle.", "Unknown album", "Band"), false, untitled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstSongWatch::holds(c.song, c.metadata), c.holds);
    }
}

TEST(FirstSongWatchHolds, ThePlaylistFileIsKnownByItsAddressOnlyWhenOneWasSent)
{
    FirstSongWatch::Song withPlaylist = firstSong();
    withPlaylist.playlist = QByteArrayLiteral("/run/user/1000/Trovine.m3u");
    const struct {
        const char *name;
        QVariantMap metadata;
        FirstSongWatch::Song song;
        bool reportsPlaylist;
    } cases[] = {
        {"its address", reported("", "", "", 0, QStringLiteral("file:///run/user/1000/Trovine.m3u")), withPlaylist, true},
        {"its bare path (SMPlayer 22.7)", reported("Intro", "Live Set", "Band", 0, QStringLiteral("/run/user/1000/Trovine.m3u")),
         withPlaylist, true},
        {"another playlist file", reported("", "", "", 0, QStringLiteral("file:///run/user/1000/Other.m3u")), withPlaylist, false},
        {"the first song", reported("Intro", "Live Set", "Band", 0, MusicLibraryItem::fileAddress(kFirst.toUtf8())), withPlaylist,
         false},
        {"no address", reported("Intro", "Live Set", "Band"), withPlaylist, false},
        {"that file, when none was sent", reported("", "", "", 0, QStringLiteral("file:///run/user/1000/Trovine.m3u")), firstSong(),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstSongWatch::reportsPlaylist(c.song, c.metadata), c.reportsPlaylist);
    }
}

class FirstSongWatchTest : public FakePlayerFixture
{
protected:
    struct Outcome {
        std::optional<QString> playing; // the owner
        std::optional<QString> notPlaying; // why
    };

    // Watches `busName` (every MPRIS player when empty) until the watch ends, moving the clock
    // a second at a time.
    Outcome watch(const QString &busName, bool asksForPlay = true, const std::function<void()> &meanwhile = {})
    {
        constexpr int kWaitMs = 4000;
        FirstSongWatch watch(QDBusConnection::sessionBus(), busName, firstSong(), kWaitMs, asksForPlay, kCallTimeoutMs);
        Outcome outcome;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { outcome.playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&](const QString &why) { outcome.notPlaying = why; });
        watch.start();
        if (meanwhile)
            meanwhile();
        const auto decided = [&] { return outcome.playing || outcome.notPlaying; };
        // The watch's looks, each answered and taken in before the clock moves to the next, until
        // just before its wait is over: a player's answers, and what it does when asked to play,
        // race no wait.
        const qint64 began = m_clock.nowMs();
        for (;;) {
            settle(busName);
            if (decided() || m_clock.nowMs() - began + FirstSongWatch::kPollMs >= kWaitMs)
                break;
            m_clock.advance(FirstSongWatch::kPollMs);
        }
        if (!decided()) {
            EXPECT_TRUE(m_clock.runOut(kWaitMs));
        }
        // The last look; a player asked to play only then has its own wait.
        EXPECT_TRUE(EventWait::until(
            [&] {
                if (!decided() && m_clock.isArmed(FirstSongWatch::kPlayWaitMs)) {
                    settle(busName);
                    m_clock.runOut(FirstSongWatch::kPlayWaitMs);
                }
                return decided();
            },
            20000));
        EXPECT_FALSE(outcome.playing && outcome.notPlaying);
        return outcome;
    }

    // Until what the watch asked `busName` (the bus itself for any player) on this test's
    // connection is answered, and the answers delivered: a call after them on the same
    // connection is answered after them.
    static void settle(const QString &busName)
    {
        const QDBusMessage ping =
            busName.isEmpty()
                ? QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"))
                : QDBusMessage::createMethodCall(busName, Mpris::kObjectPath, QStringLiteral("org.freedesktop.DBus.Peer"),
                                                 QStringLiteral("Ping"));
        QDBusConnection::sessionBus().call(ping, QDBus::Block, kCallTimeoutMs);
        EventWait::drainPosted();
    }

    std::unique_ptr<FakeMprisPlayer> player(const QString &status, const QVariantMap &metadata)
    {
        auto fake = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("watched")));
        EXPECT_TRUE(fake->isReady());
        EXPECT_TRUE(fake->setMetadata(metadata));
        EXPECT_TRUE(fake->setPlaybackStatus(status));
        EXPECT_TRUE(fake->clearCalls());
        return fake;
    }

    TestClock m_clock;
};

TEST_F(FirstSongWatchTest, APlayerPlaysTheSongOnceItReportsItAndPlays)
{
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    const QString second = MusicLibraryItem::fileAddress(kSecond.toUtf8());
    const struct {
        const char *name;
        const char *status;
        QString url;
        bool asksForPlay;
        bool plays;
        QStringList calls; // to its Player interface
    } cases[] = {
        {"reports it playing", "Playing", first, true, true, {}},
        {"reports it paused: asked to play once", "Paused", first, true, true, {QStringLiteral("Player.Play()")}},
        {"reports it paused, and its way starts play itself", "Paused", first, false, false, {}},
        {"plays the album's other song of that title", "Playing", second, true, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FakeMprisPlayer> fake = player(QLatin1String(c.status), reported("Intro", "Live Set", "Band", 31, c.url));
        const Outcome outcome = watch(fake->busName(), c.asksForPlay);
        EXPECT_EQ(outcome.playing.has_value(), c.plays);
        if (outcome.playing) {
            EXPECT_TRUE(outcome.playing->startsWith(QLatin1Char(':'))) << "the player's unique name: " << outcome.playing->toStdString();
        }
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), c.calls);
    }
}

TEST_F(FirstSongWatchTest, APlayerThatGivesANewTrackIdOnEveryReadAndPlaysNothingIsNotCounted)
{
    // Quirk of Sayonara 1.8: an opened song waits in an idle tab while the id changes.
    const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Stopped"), reported("", "", ""));
    int id = 0;
    const Outcome outcome = watch(fake->busName(), false, [&] {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/sayonara/%1").arg(++id), {}, {}, {})));
    });
    EXPECT_FALSE(outcome.playing);
    ASSERT_TRUE(outcome.notPlaying);
    EXPECT_EQ(*outcome.notPlaying, QStringLiteral("it did not start the song it was sent"));
}

TEST_F(FirstSongWatchTest, APlayerThatStartsMeanwhileIsWatchedOnceItsNameAppears)
{
    const QString busName = FakeMprisPlayer::uniqueBusName(QStringLiteral("late"));
    std::unique_ptr<FakeMprisPlayer> fake;
    for (const QString &watched : {busName, QString()}) {
        SCOPED_TRACE(watched.isEmpty() ? "any player" : "by its name");
        fake.reset();
        const Outcome outcome = watch(watched, true, [&] {
            fake = std::make_unique<FakeMprisPlayer>(busName);
            ASSERT_TRUE(fake->isReady());
            ASSERT_TRUE(fake->setMetadata(reported("Intro", "Live Set", "Band", 31)));
            ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Playing")));
        });
        EXPECT_TRUE(outcome.playing);
    }
}

// A player that played the song already when it was handed it has taken it only once it
// stopped or started it again; playing on, it counts at the end of the wait.
TEST_F(FirstSongWatchTest, APlayerThatPlayedTheSongAlreadyCountsOnceItStartsItAgain)
{
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "stops on it as it loads the list (Elisa 22.12)" : "plays on");
        const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Playing"), reported("Intro", "Live Set", "Band", 31, first));
        FirstSongWatch watch(QDBusConnection::sessionBus(), fake->busName(), firstSong(), 4000, true, kCallTimeoutMs);
        std::optional<QString> playing;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        watch.start();
        // Its first answer, what it played before.
        ASSERT_TRUE(EventWait::until([&] { return !fake->calls(QStringLiteral("Properties.Get")).isEmpty(); }));
        EventWait::drainPosted();
        if (stops) {
            // Its stop, and its play once asked, come as its announced changes: no clock moves.
            ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Stopped")));
            ASSERT_TRUE(EventWait::until([&] { return playing.has_value(); })) << "asked to play once it stopped, and it plays";
            EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
        } else {
            // The looks go on until just before the wait is over (three of them, three questions
            // each), and reach it.
            ASSERT_TRUE(fake->clearCalls());
            m_clock.advance(3500);
            ASSERT_TRUE(EventWait::until([&] { return fake->calls(QStringLiteral("Properties.Get")).size() >= 9; }));
            EventWait::drainPosted();
            EXPECT_FALSE(playing) << "counted before the wait was over";
            ASSERT_TRUE(m_clock.runOut(4000));
            ASSERT_TRUE(EventWait::until([&] { return playing.has_value(); }));
            EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList());
        }
    }
}

// A player that was not on the bus when the watch began was started for the songs: it counts
// the moment it reports the first song playing, long before the wait is over (mpv 0.35 started
// as the desktop's music player plays it at once, and the followed player is paused only then).
TEST_F(FirstSongWatchTest, APlayerThatCameOntoTheBusSinceTheWatchBeganCountsTheMomentItPlaysTheSong)
{
    constexpr int kWaitMs = 20000;
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "by its name" : "any player");
        const QString busName = FakeMprisPlayer::uniqueBusName(QStringLiteral("started"));
        FirstSongWatch watch(QDBusConnection::sessionBus(), byName ? busName : QString(), firstSong(), kWaitMs, true,
                             kCallTimeoutMs);
        std::optional<QString> playing;
        bool notPlaying = false;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&] { notPlaying = true; });
        watch.start();
        const qint64 began = m_clock.nowMs();
        FakeMprisPlayer started(busName);
        ASSERT_TRUE(started.isReady());
        ASSERT_TRUE(started.setPlaybackStatus(QStringLiteral("Playing")));
        ASSERT_TRUE(started.setMetadata(reported("Intro", "Live Set", "Band", 31, first)));
        // The clock moves the watch's looks on, never to the end of its wait.
        ASSERT_TRUE(EventWait::until([&] {
            if (m_clock.nowMs() - began + FirstSongWatch::kPollMs < kWaitMs)
                m_clock.advance(FirstSongWatch::kPollMs);
            return playing.has_value() || notPlaying;
        })) << "not counted before the wait was over";
        ASSERT_TRUE(playing);
        EXPECT_TRUE(playing->startsWith(QLatin1Char(':'))) << playing->toStdString();
        EXPECT_EQ(started.calls(QStringLiteral("Player.")), QStringList()) << "it plays: nothing to ask";
    }
}

// A player sent the album's playlist file that reports the file itself as its song plays the
// album as one item, not from its first song: it is never asked to play that, and once it
// still reports it FirstSongWatch::kPlaylistMs later the watch says so. One that reports the
// file while it reads it and then the first song (mpv 0.35) plays the songs.
TEST_F(FirstSongWatchTest, APlayerThatReportsThePlaylistFileAsItsSongHasNotTakenTheSongs)
{
    constexpr int kWaitMs = 20000;
    const QString playlistPath = path(QStringLiteral("Trovine.m3u"));
    const QString playlist = MusicLibraryItem::fileAddress(QFile::encodeName(playlistPath));
    FirstSongWatch::Song song = firstSong();
    song.playlist = QFile::encodeName(playlistPath);
    const struct {
        const char *name;
        const char *status;
        QString reportedAddress;
        bool thenTheFirstSong;
        bool playsPlaylist;
    } cases[] = {
        {"stays on it, playing (SMPlayer 22.7)", "Playing", playlistPath, false, true},
        {"stays on it, paused", "Paused", playlist, false, true},
        {"reports it while it reads it, then the first song (mpv 0.35)", "Playing", playlist, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Stopped"), reported("Before", "Old", "Other"));
        FirstSongWatch watch(QDBusConnection::sessionBus(), fake->busName(), song, kWaitMs, true, kCallTimeoutMs);
        std::optional<QString> playing;
        std::optional<QString> playsPlaylist;
        bool notPlaying = false;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::playsPlaylist, [&](const QString &owner) { playsPlaylist = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&] { notPlaying = true; });
        watch.start();
        const qint64 began = m_clock.nowMs();
        ASSERT_TRUE(EventWait::until([&] { return !fake->calls(QStringLiteral("Properties.Get")).isEmpty(); }));
        // It reports the playlist file, with the first song's tags, and is asked what it plays.
        ASSERT_TRUE(fake->setPlaybackStatus(QLatin1String(c.status)));
        ASSERT_TRUE(fake->setMetadata(reported("Intro", "Live Set", "Band", 0, c.reportedAddress)));
        ASSERT_TRUE(fake->clearCalls());
        ASSERT_TRUE(EventWait::until([&] { return !fake->calls(QStringLiteral("Properties.Get")).isEmpty(); }));
        if (c.thenTheFirstSong) {
            ASSERT_TRUE(fake->setMetadata(reported("Intro", "Live Set", "Band", 31, MusicLibraryItem::fileAddress(kFirst.toUtf8()))));
        }
        ASSERT_TRUE(EventWait::until([&] {
            if (m_clock.nowMs() - began + FirstSongWatch::kPollMs < kWaitMs)
                m_clock.advance(FirstSongWatch::kPollMs / 4);
            return playing || playsPlaylist || notPlaying;
        }));
        EXPECT_FALSE(notPlaying);
        EXPECT_EQ(playsPlaylist.has_value(), c.playsPlaylist);
        EXPECT_EQ(playing.has_value(), !c.playsPlaylist);
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList()) << "asked to play the playlist file";
    }
}

} // namespace
