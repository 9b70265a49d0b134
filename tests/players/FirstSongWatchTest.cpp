#include "FakePlayerFixture.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "players/FirstSongWatch.h"
#include "support/EventWait.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <memory>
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
    // A song without tags, as the music folder lists it.
    const FirstSongWatch::Song untitled{QByteArrayLiteral("/music/Rips/01 Notitle.flac"), {}, QStringLiteral("01 Notitle"),
                                        QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album"), {}};
    // The song with other names a player gives it.
    FirstSongWatch::Song otherwiseNamed = firstSong();
    otherwiseNamed.otherNames = {{QStringLiteral("Intro (live)"), QStringLiteral("The Band"), QStringLiteral("Live Set")}};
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
        {"a song without tags by its file name", reported("01 Notitle", "", ""), true, untitled},
        {"a song without tags under names of another player's", reported("01 Notitle.", "Unknown album", "Unknown artist"), false,
         untitled},
        {"no address: its other names", reported("Intro (live)", "Live Set", "The Band"), true, otherwiseNamed},
        {"no address: its other title", reported("Intro (live)", "", ""), true, otherwiseNamed},
        {"no address: its library's names still", reported("Intro", "Live Set", "Band"), true, otherwiseNamed},
        {"no address: names of both kinds mixed", reported("Intro (live)", "Live Set", "Band"), false, otherwiseNamed},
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

// The rule, answer by answer: what a player's answer tells, from what was known of it.
TEST(FirstSongWatchDecide, AnAnswerIsJudgedByWhatWasKnownOfThePlayer)
{
    using Verdict = FirstSongWatch::Verdict;
    using Reports = FirstSongWatch::Answer::Reports;
    constexpr qint64 kSecond = 1000000;
    const auto answer = [](Reports reports, bool playing, std::optional<qint64> position = {}, qint64 askedMs = 5000,
                           bool waitIsOver = false, bool afterAnnouncement = false) {
        FirstSongWatch::Answer answer;
        answer.reports = reports;
        answer.saysPlaying = playing;
        answer.position = position;
        answer.askedMs = askedMs;
        answer.waitIsOver = waitIsOver;
        answer.afterAnnouncement = afterAnnouncement;
        return answer;
    };
    // The song not playing, in a look sent after the player announced a change.
    const auto stillAfterChange = [&](std::optional<qint64> position) {
        return answer(Reports::Song, false, position, 5000, false, true);
    };
    // Its first answer, of a player on the bus when the watch began.
    const FirstSongWatch::Known first;
    FirstSongWatch::Known startedSince;
    startedSince.onBusAtStart = false;
    FirstSongWatch::Known later;
    later.answered = true;
    later.position = 30 * kSecond;
    FirstSongWatch::Known playedBefore = later;
    playedBefore.playedSongBefore = true;
    FirstSongWatch::Known asked = later;
    asked.mayAskToPlay = false;
    FirstSongWatch::Known onPlaylist = later;
    onPlaylist.position.reset();
    onPlaylist.playlistSinceMs = 5000;
    const struct {
        const char *name;
        FirstSongWatch::Answer answer;
        FirstSongWatch::Known known;
        Verdict verdict;
        bool playedSongBefore = false;               // known after
        std::optional<qint64> playlistSinceMs = {};  // known after
    } cases[] = {
        {"another song", answer(Reports::Other, true), later, Verdict::NotYet},
        {"its first answer: the song playing, as before it was sent it", answer(Reports::Song, true), first, Verdict::NotYet, true},
        {"its first answer: the song playing, and the wait is over", answer(Reports::Song, true, {}, 5000, true), first, Verdict::Took},
        {"its first answer: the song paused, as before it was sent anything", answer(Reports::Song, false), first, Verdict::NotYet},
        {"its first answer: the song paused, in a look sent after it announced a change", stillAfterChange({}), first,
         Verdict::AskToPlay},
        {"its first answer: the song paused, and the wait is over", answer(Reports::Song, false, {}, 5000, true), first,
         Verdict::AskToPlay},
        {"the first answer of a player started since: the song playing", answer(Reports::Song, true), startedSince, Verdict::Took},
        {"the first answer of a player started since: the song paused", answer(Reports::Song, false), startedSince,
         Verdict::AskToPlay},
        {"a later answer: the song paused, no change announced yet", answer(Reports::Song, false, 30 * kSecond), later,
         Verdict::NotYet},
        {"a later answer: the song playing", answer(Reports::Song, true, 31 * kSecond), later, Verdict::Took},
        {"played it before and plays on", answer(Reports::Song, true, 31 * kSecond), playedBefore, Verdict::NotYet, true},
        {"played it before and plays on, and the wait is over", answer(Reports::Song, true, 31 * kSecond, 5000, true), playedBefore,
         Verdict::Took},
        {"played it before and started it again", answer(Reports::Song, true, 1 * kSecond), playedBefore, Verdict::Took},
        {"played it before and stopped", stillAfterChange(0), playedBefore, Verdict::AskToPlay},
        {"played it before and went on to another song", answer(Reports::Other, true), playedBefore, Verdict::NotYet},
        {"says stopped, its position moved on (mpv-mpris 0.7)", answer(Reports::Song, false, 32 * kSecond), later, Verdict::Took},
        {"the song paused, its position where it was", stillAfterChange(30 * kSecond), later, Verdict::AskToPlay},
        {"the song paused, asked to play already", stillAfterChange(30 * kSecond), asked, Verdict::NotYet},
        {"the playlist file, first seen", answer(Reports::Playlist, true, {}, 4000), later, Verdict::NotYet, false, 4000},
        {"the playlist file, asked sooner than its time after it was first seen",
         answer(Reports::Playlist, true, {}, 5000 + FirstSongWatch::kPlaylistMs - 1), onPlaylist, Verdict::NotYet, false, 5000},
        {"the playlist file, asked its time after it was first seen",
         answer(Reports::Playlist, false, {}, 5000 + FirstSongWatch::kPlaylistMs), onPlaylist, Verdict::PlaysPlaylist, false, 5000},
        {"the playlist file, when the wait is over", answer(Reports::Playlist, true, {}, 5000, true), onPlaylist,
         Verdict::PlaysPlaylist, false, 5000},
        {"the playlist file as its first answer", answer(Reports::Playlist, true, {}, 4000), first, Verdict::NotYet, false, 4000},
        {"the song after the playlist file (mpv 0.35)", answer(Reports::Song, true, 0), onPlaylist, Verdict::Took},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FirstSongWatch::Decision decision = FirstSongWatch::decide(c.answer, c.known);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_TRUE(decision.known.answered);
        EXPECT_EQ(decision.known.onBusAtStart, c.known.onBusAtStart);
        EXPECT_EQ(decision.known.playedSongBefore, c.playedSongBefore);
        EXPECT_EQ(decision.known.playlistSinceMs, c.playlistSinceMs);
        EXPECT_EQ(decision.known.mayAskToPlay, c.known.mayAskToPlay && c.verdict != Verdict::AskToPlay);
    }
}

// A player's answer after an answer of the song, with the position it gave, is judged by that
// position: a stop and a new start between two answers is seen.
TEST(FirstSongWatchDecide, ThePositionGivenWithTheSongIsKeptForTheNextAnswer)
{
    using Reports = FirstSongWatch::Answer::Reports;
    FirstSongWatch::Answer playing;
    playing.reports = Reports::Song;
    playing.saysPlaying = true;
    playing.position = 40000000;
    FirstSongWatch::Known known;
    known = FirstSongWatch::decide(playing, known).known;
    ASSERT_TRUE(known.playedSongBefore);
    EXPECT_EQ(known.position, playing.position);
    // Without a position, the last one given stays.
    playing.position.reset();
    known = FirstSongWatch::decide(playing, known).known;
    EXPECT_EQ(known.position, std::optional<qint64>(40000000));
    // Another song forgets it: a position of that song says nothing of the first.
    FirstSongWatch::Answer other;
    other.reports = Reports::Other;
    known = FirstSongWatch::decide(other, known).known;
    EXPECT_FALSE(known.position);
}

// Once a player was asked to play, only what it says after the Play counts: a player whose Play
// pauses the song (Celluloid 0.20 toggles) may have said "Playing", its position moving, in
// between.
TEST(FirstSongWatchDecide, OnceAskedToPlayOnlyWhatThePlayerSaysAfterThePlayCounts)
{
    using Verdict = FirstSongWatch::Verdict;
    using Reports = FirstSongWatch::Answer::Reports;
    constexpr qint64 kSecond = 1000000;
    const auto answer = [](bool playing, qint64 position, bool beforeAskedToPlay = false) {
        FirstSongWatch::Answer answer;
        answer.reports = Reports::Song;
        answer.saysPlaying = playing;
        answer.position = position;
        answer.afterAnnouncement = true;
        answer.beforeAskedToPlay = beforeAskedToPlay;
        return answer;
    };
    FirstSongWatch::Known known;
    known.answered = true;
    const struct {
        const char *name;
        FirstSongWatch::Answer answer;
        Verdict verdict;
    } steps[] = {
        {"the song paused: asked to play", answer(false, 30 * kSecond), Verdict::AskToPlay},
        {"a look sent before the Play: playing", answer(true, 31 * kSecond, true), Verdict::NotYet},
        {"after the Play, paused further on than before it", answer(false, 32 * kSecond), Verdict::NotYet},
        {"paused where it was after the Play", answer(false, 32 * kSecond), Verdict::NotYet},
        {"its position moved on since the Play (mpv-mpris 0.7 says \"Stopped\")", answer(false, 33 * kSecond), Verdict::Took},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const FirstSongWatch::Decision decision = FirstSongWatch::decide(step.answer, known);
        EXPECT_EQ(decision.verdict, step.verdict);
        known = decision.known;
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

// A player that starts what it opens by itself and says "Paused" a moment, whose Play pauses it
// (Celluloid 0.20): asked to play, it is not counted by what it said before the Play reached
// it; known by its bus name, among every player too, it is never asked.
TEST_F(FirstSongWatchTest, APlayerWhosePlayPausesIsJudgedAfterThePlayAndCelluloidIsNeverAsked)
{
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    const struct {
        const char *name;
        bool celluloid;   // named as Celluloid 0.20 names its instances, and comes onto the bus
                          // while every player is watched; else on the bus, watched by its name
        bool plays;
        QStringList calls; // to its Player interface
    } cases[] = {
        {"a player not known for it, asked to play", false, false, {QStringLiteral("Player.Play()")}},
        {"Celluloid 0.20 started since, among every player", true, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeMprisPlayer> fake;
        const auto opens = [&] {
            ASSERT_TRUE(fake->answerOpenUri(FakeMprisPlayer::OpenUriAnswer::OpensSayingPaused));
            ASSERT_TRUE(fake->openFromItsProgram(first));
        };
        Outcome outcome;
        if (c.celluloid) {
            outcome = watch(QString(), true, [&] {
                fake = std::make_unique<FakeMprisPlayer>(
                    QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid.instance-%1")
                        .arg(QCoreApplication::applicationPid()));
                ASSERT_TRUE(fake->isReady());
                opens();
            });
        } else {
            fake = player(QStringLiteral("Stopped"), {});
            outcome = watch(fake->busName(), true, [&] {
                // It opens the song once the watch's first look, sent before it was handed
                // anything, was taken in: a read of that look coming after the open would
                // take its one "Paused" before the look the Play follows.
                ASSERT_TRUE(EventWait::until([&] {
                    return fake->calls(QStringLiteral("Properties.Get")).contains(QStringLiteral("Properties.Get(Player, Position)"));
                }));
                opens();
            });
        }
        EXPECT_EQ(outcome.playing.has_value(), c.plays);
        if (!c.plays) {
            EXPECT_EQ(outcome.notPlaying, std::optional(QStringLiteral("it reported the song and did not play it")));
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

// Why a watched player told nothing, in the words the user reads (Mpris::failureInWords): one
// that does not answer (stopped with SIGSTOP), one that was there and has gone (it crashed).
// One that never came onto the bus (started for the songs) did not start the song.
TEST_F(FirstSongWatchTest, AWatchedPlayerThatToldNothingIsSaidToHaveNotAnsweredOrToHaveGone)
{
    // A held player runs out each look's time-out: short, for a test; nothing answers within it.
    constexpr int kTimeoutMs = 300;
    constexpr int kWaitMs = 2000;
    enum class Fate { Holds, Crashes, NeverComes };
    const struct {
        const char *name;
        Fate fate;
        const char *why;
    } cases[] = {
        {"it does not answer", Fate::Holds, "it did not answer"},
        {"it crashes", Fate::Crashes, "it is not running"},
        {"it never comes onto the bus", Fate::NeverComes, "it did not start the song it was sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Stopped"), reported("", "", ""));
        const QString watched = c.fate == Fate::NeverComes ? FakeMprisPlayer::uniqueBusName(QStringLiteral("never")) : fake->busName();
        if (c.fate == Fate::Holds) {
            ASSERT_TRUE(fake->setHolding(true));
        }
        FirstSongWatch watch(QDBusConnection::sessionBus(), watched, firstSong(), kWaitMs, true, kTimeoutMs);
        std::optional<QString> playing;
        std::optional<QString> notPlaying;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&](const QString &why) { notPlaying = why; });
        watch.start();
        // The bus has told the watch who was there.
        settle(QString());
        if (c.fate == Fate::Crashes) {
            ASSERT_TRUE(fake->crash());
        }
        ASSERT_TRUE(EventWait::until(
            [&] {
                if (playing || notPlaying)
                    return true;
                m_clock.advance(FirstSongWatch::kPollMs);
                return false;
            },
            20000));
        EXPECT_FALSE(playing);
        ASSERT_TRUE(notPlaying);
        EXPECT_EQ(*notPlaying, QLatin1String(c.why));
    }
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
        // The bus has listed the players there as the watch began before this one starts: on a
        // loaded machine the list could otherwise be asked only once it runs.
        settle(QString());
        const qint64 began = m_clock.nowMs();
        FakeMprisPlayer started(busName);
        ASSERT_TRUE(started.isReady());
        ASSERT_TRUE(started.setPlaybackStatus(QStringLiteral("Playing")));
        ASSERT_TRUE(started.setMetadata(reported("Intro", "Live Set", "Band", 31, first)));
        // The clock moves the watch's looks on, never to the end of its wait; the player process
        // is given the time a loaded machine takes to start and answer.
        ASSERT_TRUE(EventWait::until(
            [&] {
                if (m_clock.nowMs() - began + FirstSongWatch::kPollMs < kWaitMs)
                    m_clock.advance(FirstSongWatch::kPollMs);
                return playing.has_value() || notPlaying;
            },
            20000))
            << "not counted before the wait was over";
        ASSERT_TRUE(playing);
        EXPECT_TRUE(playing->startsWith(QLatin1Char(':'))) << playing->toStdString();
        EXPECT_EQ(started.calls(QStringLiteral("Player.")), QStringList()) << "it plays: nothing to ask";
    }
}

// A player that was on the bus as the watch began is judged by its first answer, whichever look
// brings it: a busy player answers the first look after its time-out, playing the song as it
// did before it was sent anything (Elisa 22.12 reports the song it played, then stops to load
// the list). That late first answer is what it played before: it counts once it stops or starts
// the song again, never at the next look.
TEST_F(FirstSongWatchTest, APlayerOnTheBusIsJudgedByItsFirstAnswerHoweverLateItComes)
{
    constexpr int kWaitMs = 20000;
    // Time-outs the held player runs out, short enough for a test: the bus answers a loaded
    // machine's calls well within it.
    constexpr int kTimeoutMs = 1000;
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "by its name" : "any player");
        const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Playing"), reported("Intro", "Live Set", "Band", 31, first));
        ASSERT_TRUE(fake->setHolding(true));
        const QString watched = byName ? fake->busName() : QString();
        FirstSongWatch watch(QDBusConnection::sessionBus(), watched, firstSong(), kWaitMs, true, kTimeoutMs);
        std::optional<QString> playing;
        std::optional<QString> notPlaying;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&](const QString &why) { notPlaying = why; });
        watch.start();
        // The first look is sent (any player's once the bus listed them); a call sent after it
        // on the same connection, with the same time-out, runs out after it.
        settle(QString());
        QDBusMessage get = QDBusMessage::createMethodCall(fake->busName(), Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                          Mpris::kGetMethod);
        get.setArguments({Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty});
        ASSERT_TRUE(Mpris::isTimeout(QDBusConnection::sessionBus().call(get, QDBus::Block, kTimeoutMs)));
        EventWait::drainPosted();
        ASSERT_TRUE(fake->setHolding(false));
        // Its first answer comes to the next look, long before the wait is over.
        ASSERT_TRUE(fake->clearCalls());
        m_clock.advance(FirstSongWatch::kPollMs);
        settle(QString());
        settle(fake->busName());
        EXPECT_FALSE(playing) << "counted by its late first answer, the song it played before";
        EXPECT_FALSE(notPlaying);
        // It stops on the song: asked to play, it plays, and counts.
        ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Stopped")));
        ASSERT_TRUE(EventWait::until([&] { return playing || notPlaying; }));
        EXPECT_TRUE(playing);
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
    }
}

// A player that was on the bus as the watch began, stopped on the song, shows what it had before
// it was sent anything: asked to play then, the request may reach it before the songs (Elisa
// 22.12 stopped on the album's first song then plays its old list, stays stopped once it loaded
// the new one, or crashes when asked while it loads it). It is asked once it announced a change
// and shows the song not playing.
TEST_F(FirstSongWatchTest, APlayerOnTheBusStoppedOnTheSongIsAskedToPlayOnlyOnceItAnnouncedAChange)
{
    constexpr int kWaitMs = 20000;
    const QString first = MusicLibraryItem::fileAddress(kFirst.toUtf8());
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "by its name" : "any player");
        const std::unique_ptr<FakeMprisPlayer> fake = player(QStringLiteral("Stopped"), reported("Intro", "Live Set", "Band", 31, first));
        const QString watched = byName ? fake->busName() : QString();
        FirstSongWatch watch(QDBusConnection::sessionBus(), watched, firstSong(), kWaitMs, true, kCallTimeoutMs);
        std::optional<QString> playing;
        std::optional<QString> notPlaying;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&](const QString &why) { notPlaying = why; });
        watch.start();
        // Its first answer and the looks of a few seconds, each answered, the song stopped as
        // before.
        for (int look = 0; look < 3; ++look) {
            settle(QString());
            settle(fake->busName());
            m_clock.advance(FirstSongWatch::kPollMs);
        }
        settle(QString());
        settle(fake->busName());
        EXPECT_GE(fake->calls(QStringLiteral("Properties.Get")).size(), 9) << "looked at";
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList()) << "asked to play the song it had before";
        EXPECT_FALSE(playing || notPlaying);
        // It takes the songs: shows no song, then the first, stopped.
        ASSERT_TRUE(fake->setMetadata(FakeMprisPlayer::metadata(Mpris::kNoTrackPath, {}, {}, {})));
        ASSERT_TRUE(fake->setMetadata(reported("Intro", "Live Set", "Band", 31, first)));
        ASSERT_TRUE(EventWait::until([&] { return playing || notPlaying; }));
        EXPECT_TRUE(playing);
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
    }
}

// A player sent the album's playlist file that reports the file itself as its song plays the
// album as one item, not from its first song: it is never asked to play that, and once it
// still reports it FirstSongWatch::kPlaylistMs later the watch says it did not play the songs,
// and why. One that reports the file while it reads it and then the first song (mpv 0.35)
// plays the songs.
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
        std::optional<QString> notPlaying;
        QObject::connect(&watch, &FirstSongWatch::playing, [&](const QString &owner) { playing = owner; });
        QObject::connect(&watch, &FirstSongWatch::notPlaying, [&](const QString &why) { notPlaying = why; });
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
            return playing || notPlaying;
        }));
        EXPECT_EQ(notPlaying, c.playsPlaylist ? std::optional(QStringLiteral("it played the album's playlist file as one song"))
                                              : std::nullopt);
        EXPECT_EQ(playing.has_value(), !c.playsPlaylist);
        EXPECT_EQ(fake->calls(QStringLiteral("Player.")), QStringList()) << "asked to play the playlist file";
    }
}

} // namespace
