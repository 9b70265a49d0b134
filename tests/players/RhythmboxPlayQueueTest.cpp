#include "platform/DesktopApplications.h"
#include "platform/MprisPlayer.h"
#include "platform/MusicLibraryItem.h"
#include "players/PlayerOwnWays.h"
#include "players/RhythmboxPlayQueue.h"
#include "support/EventWait.h"
#include "support/FakeRhythmbox.h"
#include "support/MarkerProgram.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Activation = FakeRhythmbox::Activation;

const QString kGetStatus = QStringLiteral("Properties.Get(org.mpris.MediaPlayer2.Player,PlaybackStatus)");
const QString kGetMetadata = QStringLiteral("Properties.Get(org.mpris.MediaPlayer2.Player,Metadata)");
const QString kStop = QStringLiteral("Player.Stop()");
const QString kNext = QStringLiteral("Player.Next()");
const QString kClear = QStringLiteral("PlayQueue.ClearQueue()");
const QString kGetPlaylists = QStringLiteral("Playlists.GetPlaylists(0,1,Alphabetical,false)");
const QString kActivate =
    QStringLiteral("Playlists.ActivatePlaylist(") + QString::fromLatin1(FakeRhythmbox::kQueuePlaylistPath) + u')';

QString add(const QString &address)
{
    return QStringLiteral("PlayQueue.AddToQueue(") + address + u')';
}

QString look(const QString &address)
{
    return QStringLiteral("RhythmDB.GetEntryProperties(") + address + u')';
}

AlbumPlaylistFile::Song song(const QByteArray &path, const char *title)
{
    AlbumPlaylistFile::Song song;
    song.address = MusicLibraryItem::fileAddress(path);
    song.title = QString::fromUtf8(title);
    song.artist = QStringLiteral("Field Band");
    song.album = QStringLiteral("Odd [Album]");
    song.seconds = 180;
    return song;
}

// An album whose file names sort otherwise than its songs play, in a folder with "[" in its
// name, and the addresses Rhythmbox's library holds for them (GLib's spelling).
const QList<AlbumPlaylistFile::Song> kAlbum{
    song("/music/Field Band/Odd [Album]/c one.flac", "One"),
    song("/music/Field Band/Odd [Album]/a two.flac", "Two"),
    song("/music/Field Band/Odd [Album]/b three.flac", "Three"),
};
const QStringList kAlbumInLibrary{
    QStringLiteral("file:///music/Field%20Band/Odd%20%5BAlbum%5D/c%20one.flac"),
    QStringLiteral("file:///music/Field%20Band/Odd%20%5BAlbum%5D/a%20two.flac"),
    QStringLiteral("file:///music/Field%20Band/Odd%20%5BAlbum%5D/b%20three.flac"),
};
const QString kOtherSong = QStringLiteral("file:///music/Tide%20Singers/Other/01%20Other.flac");
const QStringList kAlbumLookedUp{look(kAlbumInLibrary[0]), look(kAlbumInLibrary[1]), look(kAlbumInLibrary[2])};

class RhythmboxPlayQueueTest : public ::testing::Test
{
protected:
    // A call time-out shorter than a late answer of the fake, and the bound of the waits for a
    // fake that answers late several times in a row on a loaded machine.
    static constexpr int kShortTimeoutMs = 100;
    static constexpr int kLateAnswersWaitMs = 20000;

    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
    }

    static PlayerOwnWay::Request request(const QList<AlbumPlaylistFile::Song> &songs, bool running = true)
    {
        PlayerOwnWay::Request request;
        request.songs = songs;
        request.isAlbum = songs.size() > 1;
        if (request.isAlbum) {
            request.albumTitle = QStringLiteral("Odd [Album]");
            request.albumArtist = QStringLiteral("Field Band");
        }
        request.player.busName = RhythmboxPlayQueue::kBusName;
        if (running) {
            request.player.owner = MprisPlayer::ownerOf(RhythmboxPlayQueue::kBusName);
            request.player.processID = MprisPlayer::processIDOf(RhythmboxPlayQueue::kBusName);
        }
        request.desktopEntry = RhythmboxPlayQueue::kDesktopEntry;
        return request;
    }

    // The reasons `way` gives for failing, as it gives them.
    const QStringList &failures(PlayerOwnWay &way)
    {
        m_failures.clear();
        QObject::connect(&way, &PlayerOwnWay::failed, &way, [this](const QString &why) { m_failures << why; });
        return m_failures;
    }

    // Until the way waits for no answer of Rhythmbox or of the bus: what it was answered has
    // been acted on, and whatever that sent has been answered too.
    static bool settled(QObject &way)
    {
        return EventWait::until([&] { return way.findChildren<QDBusPendingCallWatcher *>().isEmpty(); }, kLateAnswersWaitMs);
    }

    // Whether the way waits for `name` to be taken.
    static bool watches(const QObject &way, const QString &name)
    {
        for (const QDBusServiceWatcher *watcher : way.findChildren<QDBusServiceWatcher *>()) {
            if (watcher->watchedServices().contains(name))
                return true;
        }
        return false;
    }

private:
    QStringList m_failures;
};

// The songs go into the play queue in play order, the queue is played, and Rhythmbox plays the
// first song; a playing Rhythmbox is stopped first (else the activation pauses the song it plays).
TEST_F(RhythmboxPlayQueueTest, TheSongsAreQueuedInOrderAndTheQueuePlayed)
{
    const struct {
        const char *name;
        QList<AlbumPlaylistFile::Song> songs;
        QString playing; // empty: stopped
        QStringList expected;
        QString first;
    } cases[] = {
        {"an album, stopped", kAlbum, {},
         QStringList{kGetStatus} + kAlbumLookedUp
             + QStringList{kClear, add(kAlbumInLibrary[0]), add(kAlbumInLibrary[1]), add(kAlbumInLibrary[2]), kGetPlaylists,
                           kActivate},
         kAlbumInLibrary[0]},
        {"an album, playing another song", kAlbum, kOtherSong,
         QStringList{kGetStatus, kStop} + kAlbumLookedUp
             + QStringList{kClear, add(kAlbumInLibrary[0]), add(kAlbumInLibrary[1]), add(kAlbumInLibrary[2]), kGetPlaylists,
                           kActivate},
         kAlbumInLibrary[0]},
        {"one song, playing it", {kAlbum[1]}, kAlbumInLibrary[1],
         {kGetStatus, kStop, look(kAlbumInLibrary[1]), kClear, add(kAlbumInLibrary[1]), kGetPlaylists, kActivate},
         kAlbumInLibrary[1]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRhythmbox rhythmbox;
        ASSERT_TRUE(rhythmbox.isReady());
        rhythmbox.setLibrary(kAlbumInLibrary + QStringList{kOtherSong});
        if (!c.playing.isEmpty())
            rhythmbox.play(c.playing);
        TestClock clock;
        RhythmboxPlayQueue way(request(c.songs));
        const QStringList &failed = failures(way);
        way.start();
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().size() >= c.expected.size(); }));
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls(), c.expected);
        EXPECT_EQ(rhythmbox.currentAddress(), c.first);
        EXPECT_EQ(rhythmbox.playbackStatus(), QStringLiteral("Playing"));

        // It plays the first song: nothing more is sent.
        clock.advance(RhythmboxPlayQueue::kRecheckMs);
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().size() > c.expected.size(); }));
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls(), c.expected + QStringList{kGetMetadata});
        clock.advance(way.reportWaitMs());
        EXPECT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls().size(), c.expected.size() + 1);
        EXPECT_TRUE(failed.isEmpty());
    }
}

// Songs queued before Rhythmbox's library holds them join its queue in the order the library
// takes them in (a Rhythmbox just started in a fresh home, songs just put into its music
// folder): those it lacks are queued for it to take in, and once it holds every song the queue
// is filled again, in order, and played from the first song, each song once. A Rhythmbox that
// answers its look-ups and its queue late (past the user's call time-out) is waited for.
TEST_F(RhythmboxPlayQueueTest, SongsItsLibraryLacksAreTakenInBeforeTheQueueIsFilled)
{
    const struct {
        const char *name;
        QList<AlbumPlaylistFile::Song> songs;
        QStringList held;                // what its library holds at first
        QList<QStringList> takenIn;      // what it takes in, a look after another
        QStringList expected;            // its queue at the end
        int lateMs = 0;                  // how late it answers look-ups and AddToQueue
    } cases[] = {
        {"a Rhythmbox just started: none held, taken in from the last", kAlbum, {},
         {{kAlbumInLibrary[2], kAlbumInLibrary[1], kAlbumInLibrary[0]}}, kAlbumInLibrary},
        {"taken in over two looks", kAlbum, {}, {{kAlbumInLibrary[2]}, {kAlbumInLibrary[1], kAlbumInLibrary[0]}}, kAlbumInLibrary},
        {"the first song just put into the folder", kAlbum, {kAlbumInLibrary[1], kAlbumInLibrary[2]}, {{kAlbumInLibrary[0]}},
         kAlbumInLibrary},
        {"one song clicked, not held", {kAlbum[1]}, {}, {{kAlbumInLibrary[1]}}, {kAlbumInLibrary[1]}},
        {"answered late, past the call time-out", kAlbum, {},
         {{kAlbumInLibrary[2], kAlbumInLibrary[1], kAlbumInLibrary[0]}}, kAlbumInLibrary, 3 * kShortTimeoutMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRhythmbox rhythmbox;
        ASSERT_TRUE(rhythmbox.isReady());
        rhythmbox.setLibrary(c.held + QStringList{kOtherSong});
        PlayerOwnWay::Request asked = request(c.songs);
        if (c.lateMs > 0) {
            rhythmbox.answerLate(QStringLiteral("GetEntryProperties"), c.lateMs);
            rhythmbox.answerLate(QStringLiteral("AddToQueue"), c.lateMs);
            asked.timeoutMs = kShortTimeoutMs;
        }
        TestClock clock;
        RhythmboxPlayQueue way(asked);
        const QStringList &failed = failures(way);
        way.start();

        QStringList lacking;
        for (const QStringList &batch : c.takenIn)
            lacking += batch;
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.toTakeIn().size() == lacking.size(); }, kLateAnswersWaitMs));
        ASSERT_TRUE(settled(way));
        EXPECT_TRUE(rhythmbox.queue().isEmpty());
        for (const QStringList &batch : c.takenIn) {
            EXPECT_FALSE(rhythmbox.calls().contains(kActivate)) << "played before its library held every song";
            rhythmbox.takeIn(batch);
            ASSERT_TRUE(clock.runOut(RhythmboxPlayQueue::kLibraryLookMs));
            ASSERT_TRUE(settled(way));
        }
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().contains(kActivate); }, kLateAnswersWaitMs));
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.queue(), c.expected);
        EXPECT_TRUE(rhythmbox.toTakeIn().isEmpty());
        EXPECT_EQ(rhythmbox.currentAddress(), c.expected.first());
        EXPECT_EQ(rhythmbox.playbackStatus(), QStringLiteral("Playing"));

        // It plays the first song: nothing more is sent.
        const qsizetype sent = rhythmbox.calls().size();
        clock.advance(RhythmboxPlayQueue::kRecheckMs);
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().size() > sent; }));
        ASSERT_TRUE(settled(way));
        clock.advance(way.reportWaitMs());
        EXPECT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls().mid(sent), QStringList{kGetMetadata});
        EXPECT_TRUE(failed.isEmpty());
    }
}

// A running Rhythmbox whose library lacks the songs is given the time it takes to take them
// in before it must report the first song: Rhythmbox 3.4.6, just on the bus, played the
// first song 4.7 s after it owned its MPRIS name; here it takes them in 4.5 s after the start.
TEST_F(RhythmboxPlayQueueTest, ARunningRhythmboxHasTheTimeToTakeTheSongsIn)
{
    constexpr qint64 kTakenInAfterMs = 4500;
    FakeRhythmbox rhythmbox;
    ASSERT_TRUE(rhythmbox.isReady());
    rhythmbox.setLibrary({kOtherSong});
    TestClock clock;
    RhythmboxPlayQueue way(request(kAlbum));
    const QStringList &failed = failures(way);
    const qint64 started = clock.nowMs();
    way.start();
    ASSERT_TRUE(EventWait::until([&] { return rhythmbox.toTakeIn().size() == kAlbum.size(); }));
    ASSERT_TRUE(settled(way));
    while (clock.nowMs() - started < kTakenInAfterMs) {
        ASSERT_TRUE(clock.runOut(RhythmboxPlayQueue::kLibraryLookMs));
        ASSERT_TRUE(settled(way));
    }
    rhythmbox.takeIn(kAlbumInLibrary);
    ASSERT_TRUE(clock.runOut(RhythmboxPlayQueue::kLibraryLookMs));
    ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().contains(kActivate); }));
    ASSERT_TRUE(settled(way));
    EXPECT_EQ(rhythmbox.currentAddress(), kAlbumInLibrary[0]);
    EXPECT_LT(clock.nowMs() - started, way.reportWaitMs()) << "the hand-over gives up before Rhythmbox plays";
    EXPECT_TRUE(failed.isEmpty());
}

// Rhythmbox finds a queued song in its library by the exact text of its address, GLib's
// spelling of the name: a name is sent as GLib spells it, byte for byte, whatever it holds.
TEST_F(RhythmboxPlayQueueTest, NamesAreSpeltAsGLibSpellsThem)
{
    const struct {
        QByteArray path;
        QString expected;
    } cases[] = {
        {"/m/a [two].flac", QStringLiteral("file:///m/a%20%5Btwo%5D.flac")},
        {"/m/x\"y\\z#%?;,=&+$!'()*@:~_-.flac", QStringLiteral("file:///m/x%22y%5Cz%23%25%3F%3B,=&+$!'()*@:~_-.flac")},
        {"/m/\xe9t\xe9 latin-1.flac", QStringLiteral("file:///m/%E9t%E9%20latin-1.flac")},
        {"/m/\xc3\xa9t\xc3\xa9.flac", QStringLiteral("file:///m/%C3%A9t%C3%A9.flac")},
    };
    QList<AlbumPlaylistFile::Song> songs;
    QStringList expected;
    for (const auto &c : cases) {
        EXPECT_EQ(RhythmboxPlayQueue::queueAddress(MusicLibraryItem::fileAddress(c.path)), c.expected) << c.path.constData();
        // Rhythmbox plays no queued file whose name is not UTF-8 (below).
        if (QString::fromUtf8(c.path).toUtf8() != c.path)
            continue;
        songs << song(c.path, "Odd");
        expected << c.expected;
    }
    ASSERT_EQ(songs.size(), 3);
    EXPECT_TRUE(RhythmboxPlayQueue::queueAddress(QStringLiteral("https://example.org/a.flac")).isNull());

    FakeRhythmbox rhythmbox;
    ASSERT_TRUE(rhythmbox.isReady());
    rhythmbox.setLibrary(expected);
    TestClock clock;
    RhythmboxPlayQueue way(request(songs));
    way.start();
    ASSERT_TRUE(EventWait::until([&] { return rhythmbox.playbackStatus() == QLatin1String("Playing"); }));
    EXPECT_EQ(rhythmbox.queue(), expected);
    EXPECT_EQ(rhythmbox.currentAddress(), expected.first());
}

// A Rhythmbox that just played another song, or just started, may not take the activation:
// a second later it is asked what it plays, once, and set going if it plays something else.
TEST_F(RhythmboxPlayQueueTest, AMissedActivationIsMadeGoodOnce)
{
    const struct {
        const char *name;
        QString playing;
        QList<Activation> activations;
        QStringList after; // sent after the first activation
    } cases[] = {
        {"it plays nothing: activated again", {}, {Activation::Missed}, {kGetMetadata, kActivate}},
        {"it plays again the song it was at: sent on", kOtherSong, {Activation::ResumesSong}, {kGetMetadata, kNext}},
        {"it misses the second activation too: nothing more", {}, {Activation::Missed, Activation::Missed},
         {kGetMetadata, kActivate}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRhythmbox rhythmbox;
        ASSERT_TRUE(rhythmbox.isReady());
        rhythmbox.setLibrary(kAlbumInLibrary + QStringList{kOtherSong});
        if (!c.playing.isEmpty())
            rhythmbox.play(c.playing);
        rhythmbox.setActivations(c.activations);
        TestClock clock;
        RhythmboxPlayQueue way(request(kAlbum));
        const QStringList &failed = failures(way);
        way.start();
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().contains(kActivate); }));
        ASSERT_TRUE(settled(way));
        const qsizetype before = rhythmbox.calls().size();
        EXPECT_EQ(rhythmbox.calls().constLast(), kActivate);

        clock.advance(RhythmboxPlayQueue::kRecheckMs - 1);
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls().size(), before) << "asked before its second was up";
        clock.advance(1);
        ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().size() >= before + c.after.size(); }));
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls().mid(before), c.after);

        clock.advance(RhythmboxPlayQueue::kStartingReportWaitMs);
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls().size(), before + c.after.size()) << "only once";
        if (c.activations.size() == 1) {
            EXPECT_EQ(rhythmbox.currentAddress(), kAlbumInLibrary[0]);
            EXPECT_EQ(rhythmbox.playbackStatus(), QStringLiteral("Playing"));
        }
        EXPECT_TRUE(failed.isEmpty());
    }
}

// What Rhythmbox refuses ends the way with a reason, once, and nothing is sent after.
TEST_F(RhythmboxPlayQueueTest, ARefusalFailsTheWayAndNothingFollows)
{
    const struct {
        const char *name;
        const char *refused; // the method refused, or null
        bool noPlaylists;
        QStringList expected;
    } cases[] = {
        {"no library interface", "GetEntryProperties", false, {kGetStatus, look(kAlbumInLibrary[0])}},
        {"no play queue interface", "ClearQueue", false, QStringList{kGetStatus} + kAlbumLookedUp + QStringList{kClear}},
        {"a song refused", "AddToQueue", false, QStringList{kGetStatus} + kAlbumLookedUp + QStringList{kClear, add(kAlbumInLibrary[0])}},
        {"no playlists interface", "GetPlaylists", false,
         QStringList{kGetStatus} + kAlbumLookedUp
             + QStringList{kClear, add(kAlbumInLibrary[0]), add(kAlbumInLibrary[1]), add(kAlbumInLibrary[2]), kGetPlaylists}},
        {"no play queue listed", nullptr, true,
         QStringList{kGetStatus} + kAlbumLookedUp
             + QStringList{kClear, add(kAlbumInLibrary[0]), add(kAlbumInLibrary[1]), add(kAlbumInLibrary[2]), kGetPlaylists}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeRhythmbox rhythmbox;
        ASSERT_TRUE(rhythmbox.isReady());
        rhythmbox.setLibrary(kAlbumInLibrary);
        if (c.refused)
            rhythmbox.refuse(QString::fromLatin1(c.refused), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        if (c.noPlaylists)
            rhythmbox.listNoPlaylists();
        TestClock clock;
        RhythmboxPlayQueue way(request(kAlbum));
        const QStringList &failed = failures(way);
        way.start();
        ASSERT_TRUE(EventWait::until([&] { return !failed.isEmpty(); }));
        ASSERT_TRUE(settled(way));
        clock.advance(way.reportWaitMs());
        ASSERT_TRUE(settled(way));
        EXPECT_EQ(rhythmbox.calls(), c.expected);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_FALSE(failed.at(0).isEmpty());
    }
}

// A Rhythmbox that does not run is started through its desktop entry; the songs go to it once
// it owns both its names, which it takes one after the other while it starts.
TEST_F(RhythmboxPlayQueueTest, ARhythmboxNotRunningIsStartedAndGivenTheSongsOnceUp)
{
    TemporaryXdgFolders folders;
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    const QString id = QStringLiteral("org.example.TestRhythmbox");
    ASSERT_FALSE(
        folders.writeDesktopEntry(id, QStringLiteral("Rhythmbox"), program.path(), {QStringLiteral("audio/flac")}).isEmpty());

    FakeRhythmbox rhythmbox(false);
    ASSERT_TRUE(rhythmbox.isReady());
    rhythmbox.setLibrary(kAlbumInLibrary);
    rhythmbox.setActivations({Activation::Missed});
    TestClock clock;
    PlayerOwnWay::Request notRunning = request(kAlbum, false);
    notRunning.desktopEntry = id + QStringLiteral(".desktop");
    RhythmboxPlayQueue way(notRunning);
    EXPECT_EQ(way.reportWaitMs(), RhythmboxPlayQueue::kStartingReportWaitMs);
    const QStringList &failed = failures(way);
    way.start();
    ASSERT_TRUE(program.waitForRun());

    ASSERT_TRUE(settled(way));
    ASSERT_TRUE(rhythmbox.own(RhythmboxPlayQueue::kQueueService));
    // Its queue's name taken: the way waits for the MPRIS name now.
    ASSERT_TRUE(EventWait::until([&] { return watches(way, RhythmboxPlayQueue::kBusName); }));
    ASSERT_TRUE(settled(way));
    EXPECT_TRUE(rhythmbox.calls().isEmpty()) << "sent before its MPRIS name was there";

    ASSERT_TRUE(rhythmbox.own(RhythmboxPlayQueue::kBusName));
    ASSERT_TRUE(EventWait::until([&] { return rhythmbox.calls().contains(kActivate); }));
    ASSERT_TRUE(settled(way));
    clock.advance(RhythmboxPlayQueue::kRecheckMs);
    ASSERT_TRUE(EventWait::until([&] { return rhythmbox.currentAddress() == kAlbumInLibrary[0]; }));
    ASSERT_TRUE(settled(way));
    EXPECT_EQ(rhythmbox.calls(), (QStringList{kGetStatus} + kAlbumLookedUp
                                  + QStringList{kClear, add(kAlbumInLibrary[0]), add(kAlbumInLibrary[1]), add(kAlbumInLibrary[2]),
                                                kGetPlaylists, kActivate, kGetMetadata, kActivate}));
    EXPECT_EQ(program.arguments(), QStringList()) << "started, not handed files";
    EXPECT_TRUE(failed.isEmpty());
}

// Rhythmbox 3.4.6 passes over a queued file whose name is not UTF-8: songs with such a name
// fail the way at once, before anything is sent, wherever the name stands among them.
TEST_F(RhythmboxPlayQueueTest, ANameThatIsNotUtf8FailsTheWayBeforeAnythingIsSent)
{
    const AlbumPlaylistFile::Song latin1 = song("/music/Other/\xe9t\xe9.flac", "Latin-1");
    const QList<QList<AlbumPlaylistFile::Song>> requests{
        {latin1},
        {kAlbum[0], kAlbum[1], latin1},
    };
    for (const auto &songs : requests) {
        FakeRhythmbox rhythmbox;
        ASSERT_TRUE(rhythmbox.isReady());
        TestClock clock;
        RhythmboxPlayQueue way(request(songs));
        const QStringList &failed = failures(way);
        way.start();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_FALSE(failed.at(0).isEmpty());
        ASSERT_TRUE(settled(way));
        clock.advance(way.reportWaitMs());
        ASSERT_TRUE(settled(way));
        EXPECT_TRUE(rhythmbox.calls().isEmpty()) << rhythmbox.calls().join(u' ').toStdString();
    }
}

TEST_F(RhythmboxPlayQueueTest, ARhythmboxThatCannotBeStartedFailsTheWay)
{
    TemporaryXdgFolders folders;
    TestClock clock;
    PlayerOwnWay::Request notRunning = request(kAlbum, false);
    notRunning.desktopEntry = QStringLiteral("org.example.NotInstalled.desktop");
    RhythmboxPlayQueue way(notRunning);
    const QStringList &failed = failures(way);
    way.start();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed.at(0).isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(RhythmboxOwnWayTest, RhythmboxIsFoundByItsNamesAlone)
{
    const struct {
        QString busName;
        QString desktopEntry;
        bool found;
    } cases[] = {
        {QStringLiteral("org.mpris.MediaPlayer2.rhythmbox"), {}, true},
        {QStringLiteral("org.mpris.MediaPlayer2.rhythmbox.instance123"), {}, true},
        {{}, QStringLiteral("org.gnome.Rhythmbox3.desktop"), true},
        {{}, QStringLiteral("org.gnome.Rhythmbox3"), true},
        {QStringLiteral("org.mpris.MediaPlayer2.rhythmboxx"), {}, false},
        {{}, QStringLiteral("org.gnome.Rhythmbox3.device.desktop"), false},
        {QStringLiteral("org.mpris.MediaPlayer2.vlc"), QStringLiteral("vlc.desktop"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.busName + u' ' + c.desktopEntry).toStdString());
        const std::optional<PlayerOwnWays::Way> way = PlayerOwnWays::of(c.busName, c.desktopEntry);
        ASSERT_EQ(way.has_value(), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(way->busName, RhythmboxPlayQueue::kBusName);
        EXPECT_EQ(way->desktopEntry, RhythmboxPlayQueue::kDesktopEntry);
        const std::unique_ptr<PlayerOwnWay> made = way->make(PlayerOwnWay::Request{});
        EXPECT_NE(qobject_cast<RhythmboxPlayQueue *>(made.get()), nullptr);
    }
}

} // namespace
