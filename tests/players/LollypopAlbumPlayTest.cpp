/*
 * Checks how a song or an album is handed to Lollypop, against a fake player on a private bus and
 * a fake command that records its runs. A test builds a request, listens for failed(), calls
 * start(), waits for the recorded runs, then compares them and the D-Bus calls exactly. For an
 * album, shuffle and loop are switched off, the collection is searched, the first file is opened
 * and "--play-ids" follows with the album's id. One song needs just the opening. The fixture's
 * command keeps its runs for a whole test, so looped cases count from where they began.
 */
#include "players/LollypopAlbumPlay.h"
#include "players/PlayerOwnWays.h"

#include "FakePlayerFixture.h"

#include "support/EventWait.h"
#include "support/FakeCommandLine.h"
#include "support/FakeLollypop.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusPendingCallWatcher>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Both settings as the fake writes them down. Expected lists begin with them because they have to
// be sent before any song is opened: a shuffled or looping player would not play the album in
// order and then end.
const QString kSetShuffle = QStringLiteral("Set(org.mpris.MediaPlayer2.Player, Shuffle, false)");
const QString kSetLoopStatus = QStringLiteral("Set(org.mpris.MediaPlayer2.Player, LoopStatus, None)");

// Lollypop's command line first on PATH and its desktop entry running it; its D-Bus services
// on a bus of the test's own, with a collection where titles and artists overlap. It follows
// its command line as Lollypop does.
class LollypopAlbumPlayTest : public ::testing::Test
{
protected:
    // The asserts stop at the first failed part, and gtest then skips the test's body, so no test
    // runs with half of the surroundings in place.
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.error().toStdString();
        ASSERT_TRUE(m_command.isValid());
        ASSERT_TRUE(m_xdg.isValid());
        m_connection = m_bus.connect(QStringLiteral("lollypop-way"));
        // Put in front of the inherited PATH, so the fake is found before a Lollypop installed on
        // the computer while other programs stay reachable.
        m_environment.set("PATH", m_command.folder().toUtf8() + ':' + qgetenv("PATH"));
        // The entry runs the same fake command, so a file opened through the entry and a direct
        // "--play-ids" both land in m_command.runs(), in the order they happened.
        ASSERT_FALSE(m_xdg.writeDesktopEntry(QStringLiteral("org.gnome.Lollypop"), QStringLiteral("Lollypop"),
                                             m_command.folder() + QStringLiteral("/lollypop %U"), {QStringLiteral("audio/flac")})
                         .isEmpty());
    }

    // With `running` false the fake is made but not run; the test calls run() itself when Lollypop
    // is to appear.
    std::unique_ptr<FakeLollypop> startLollypop(bool running = true)
    {
        // Album 2 lists its artists apart, "Field" and "Band", while the requests name "Field
        // Band": the match has to work on the joined names. Album 3 has the same words as one
        // artist, so the artist alone does not tell the two apart.
        auto lollypop = std::make_unique<FakeLollypop>(
            m_bus.address(), QList<FakeLollypop::Album>{
                                 {1, QStringLiteral("Record"), {QStringLiteral("Tide Singers")}, {QStringLiteral("Song")}, {}},
                                 {2, QStringLiteral("Record"), {QStringLiteral("Field"), QStringLiteral("Band")},
                                  {QStringLiteral("Record Song"), QStringLiteral("Second"), QStringLiteral("Third")}, m_album},
                                 {3, QStringLiteral("Record & Rest <Live>"), {QStringLiteral("Field Band")},
                                  {QStringLiteral("Live One"), QStringLiteral("Live Two")}, m_live},
                                 {4, QStringLiteral("Other"), {QStringLiteral("Record Keepers")}, {}, {}},
                             });
        EXPECT_TRUE(lollypop->isReady());
        EXPECT_TRUE(lollypop->followCommandLine(m_command));
        if (running) {
            EXPECT_TRUE(lollypop->run());
        }
        return lollypop;
    }

    static QStringList addressesOf(const QStringList &paths)
    {
        QStringList addresses;
        for (const QString &path : paths)
            addresses << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        return addresses;
    }

    // A request for the files at `addresses` (an album when more than one).
    PlayerOwnWay::Request request(const QStringList &addresses, const QString &title, const QString &artist, bool running = true)
    {
        // The number of addresses decides the kind: with one, albumTitle and albumArtist stay null
        // whatever the caller passed, and the title is left just in the song's own album field. A
        // player that is not running has an empty owner.
        PlayerOwnWay::Request request;
        for (const QString &address : addresses)
            request.songs << AlbumPlaylistFile::Song{address, QStringLiteral("Song"), artist, 180, title};
        request.isAlbum = addresses.size() > 1;
        request.albumTitle = request.isAlbum ? title : QString();
        request.albumArtist = request.isAlbum ? artist : QString();
        request.player = {QStringLiteral("org.mpris.MediaPlayer2.Lollypop"), running ? QStringLiteral(":1.9") : QString(), 0};
        request.desktopEntry = QStringLiteral("org.gnome.Lollypop.desktop");
        request.connection = m_connection;
        return request;
    }

    // Whether the way's calls have all been answered.
    static bool settled(const QObject &way)
    {
        // Looks at the watchers that are children of the way. It says something only after
        // start(), since a way that has sent nothing can have none either.
        return EventWait::until([&] { return way.findChildren<QDBusPendingCallWatcher *>().isEmpty(); });
    }

    // The files of album 2, in its order, named so that they sort apart from it.
    const QStringList m_album{QStringLiteral("/m/c first.flac"), QStringLiteral("/m/a second.flac"), QStringLiteral("/m/b third.flac")};
    // Here too the order by name is the wrong one: sorted, "a two" would come before "b one".
    const QStringList m_live{QStringLiteral("/m/live/b one.flac"), QStringLiteral("/m/live/a two.flac")};
    // Declared before the connection and the command, so it is destroyed after them.
    PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor; this unconnected one is replaced in SetUp, once
    // the bus runs.
    QDBusConnection m_connection{QString()};
    FakeCommandLine m_command{QStringLiteral("lollypop")};
    ScopedEnvironment m_environment;
    TemporaryXdgFolders m_xdg;
};

// The album is found by its title and artist, its first song opened through the desktop entry,
// and once Lollypop plays that song, its album is played: from its first song, in its order.
TEST_F(LollypopAlbumPlayTest, PlaysTheCollectionsAlbumOfThatTitleAndArtistFromItsFirstSong)
{
    // `searched` is the one metadata call expected, with the ids in the order the search gave
    // them; `played` is the id that must be picked from it.
    struct AlbumCase {
        const char *title;
        const char *artist;
        QStringList files;
        QString searched;
        QString played;
    };
    const QList<AlbumCase> cases{
        // Album 1 has the title, album 3 holds it, album 4's artist holds it: album 2 is it.
        {"Record", "Field Band", m_album, QStringLiteral("GetResultMetas([a:4, a:1, a:2, a:3])"), QStringLiteral("a:2")},
        // A title the search gives markup-escaped; the artist in other letters' case.
        {"Record & Rest <Live>", "field band", m_live, QStringLiteral("GetResultMetas([a:3])"), QStringLiteral("a:3")},
    };
    for (const AlbumCase &c : cases) {
        SCOPED_TRACE(c.title);
        // The second case starts with the two runs of the first, so it waits for four and compares
        // the last two.
        const qsizetype runsBefore = m_command.runs().size();
        const std::unique_ptr<FakeLollypop> lollypop = startLollypop();
        LollypopAlbumPlay way(request(addressesOf(c.files), QString::fromUtf8(c.title), QString::fromUtf8(c.artist)));
        QStringList failures;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
        way.start();
        ASSERT_TRUE(m_command.waitForRuns(int(runsBefore) + 2)) << lollypop->calls().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(m_command.runs().mid(runsBefore),
                  (QList<QStringList>{{c.files.first()}, {QStringLiteral("--play-ids"), c.played}}));
        // The whole title is one search term, not split into words. The list is compared in full,
        // so a second search or a repeated setting would fail here.
        EXPECT_EQ(lollypop->calls(), (QStringList{kSetShuffle, kSetLoopStatus,
                                                  QStringLiteral("GetInitialResultSet([%1])").arg(QString::fromUtf8(c.title)),
                                                  c.searched}));
        // A recorded run does not mean that the fake has acted on it yet, hence the wait before
        // looking at what plays.
        ASSERT_TRUE(EventWait::until([&] { return lollypop->listedFiles() == c.files; }))
            << lollypop->listedFiles().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(lollypop->playingFile(), c.files.first());
        EXPECT_EQ(failures.size(), 0);
    }
}

// Lollypop 1.4.37 given one song of an album lists that album with that song alone, and merges
// the album played after into it: the album must still play from its first song, in order,
// and stop after its last.
TEST_F(LollypopAlbumPlayTest, ASongThenItsAlbumPlaysTheAlbumFromItsFirstSong)
{
    const std::unique_ptr<FakeLollypop> lollypop = startLollypop();
    // The middle song, so a merge that kept it at the head of the list would show up as a wrong
    // order.
    LollypopAlbumPlay song(request(addressesOf({m_album.at(1)}), QString(), QString()));
    song.start();
    ASSERT_TRUE(EventWait::until([&] { return lollypop->playingFile() == m_album.at(1); }));

    LollypopAlbumPlay album(request(addressesOf(m_album), QStringLiteral("Record"), QStringLiteral("Field Band")));
    QStringList failures;
    QObject::connect(&album, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
    album.start();
    // One run for the song, then two for the album: its first file and "--play-ids".
    ASSERT_TRUE(m_command.waitForRuns(3));
    ASSERT_TRUE(EventWait::until([&] { return lollypop->listedFiles() == m_album; }))
        << lollypop->listedFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(lollypop->playingFile(), m_album.first());

    // On to the end: the album's order, then nothing.
    QDBusConnection player = m_bus.connect(QStringLiteral("lollypop-next"));
    // Tells whether Next was answered, not where it led, so a look at playingFile() follows each
    // use.
    const auto next = [&] {
        // Served by this thread: its event loop runs while the call waits.
        return player
            .call(QDBusMessage::createMethodCall(LollypopAlbumPlay::kBusName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                 QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Next")),
                  QDBus::BlockWithGui)
            .type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(next());
    EXPECT_EQ(lollypop->playingFile(), m_album.at(1));
    ASSERT_TRUE(next());
    EXPECT_EQ(lollypop->playingFile(), m_album.at(2));
    // Next on the last song leaves no file playing: the list neither wraps to its start nor runs
    // on into another album.
    ASSERT_TRUE(next());
    EXPECT_EQ(lollypop->playingFile(), QString());
    EXPECT_EQ(failures.size(), 0);
}

// The request names the title and artist of an album in the collection, yet a single file must
// cause neither a search nor "--play-ids". When Lollypop is not running, opening the file is also
// what starts it, and no setting is sent.
TEST_F(LollypopAlbumPlayTest, OneSongGoesToItsDesktopEntry)
{
    // The entry's program gets the file's path (GLib 2.74 hands a program whose entry takes
    // addresses, %U, a local file as its path).
    struct SongCase {
        const char *name;
        QString address;
        QString path;
        bool running;
        QStringList calls;
    };
    // Decoded, %5B and %5D are brackets, %22 a quotation mark and %C3%A9 the UTF-8 bytes of é.
    // Spaces and quotes must arrive inside one argument, not split it.
    const QList<SongCase> cases{
        {"running", QStringLiteral("file:///m/a%20%5Blive%5D%20%22q%22.flac"), QStringLiteral("/m/a [live] \"q\".flac"), true,
         {kSetShuffle, kSetLoopStatus}},
        {"not running", QStringLiteral("file:///m/%C3%A9t%C3%A9%20song.flac"), QString::fromUtf8("/m/\xc3\xa9t\xc3\xa9 song.flac"), false, {}},
    };
    for (const SongCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FakeLollypop> lollypop = startLollypop(c.running);
        const qsizetype runsBefore = m_command.runs().size();
        LollypopAlbumPlay way(request({c.address}, QStringLiteral("Record"), QStringLiteral("Field Band"), c.running));
        QStringList failures;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
        way.start();
        ASSERT_TRUE(m_command.waitForRuns(int(runsBefore) + 1));
        EXPECT_EQ(m_command.runs().mid(runsBefore), QList<QStringList>{{c.path}});
        EXPECT_EQ(lollypop->calls(), c.calls);
        EXPECT_EQ(failures.size(), 0);
    }
}

TEST_F(LollypopAlbumPlayTest, StartsLollypopAndSendsOnceItsMprisNameIsOwned)
{
    const std::unique_ptr<FakeLollypop> lollypop = startLollypop(false);
    LollypopAlbumPlay way(request(addressesOf(m_album), QStringLiteral("Record"), QStringLiteral("Field Band"), false));
    QStringList failures;
    QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
    // A player that must first be started gets a longer wait for its report than a running one.
    EXPECT_GT(way.reportWaitMs(), LollypopAlbumPlay::kRunningReportWaitMs);
    way.start();
    ASSERT_TRUE(m_command.waitForRuns(1));
    EXPECT_EQ(m_command.runs().first(), QStringList{}) << "started through its desktop entry, with no file";

    // Asked once whether it runs: it does not yet, and nothing else is sent.
    ASSERT_TRUE(settled(way));
    // Lets work queued by the last answer run first; otherwise a song sent too early could slip
    // past the two checks below.
    EventWait::drainPosted();
    EXPECT_EQ(lollypop->calls(), QStringList{});
    EXPECT_EQ(m_command.runs().size(), 1);

    // The name appears on the bus now, and this alone must set off the sending; start() is not
    // called again.
    ASSERT_TRUE(lollypop->run());
    // The start without a file, the first song and "--play-ids"; mid(1) below leaves out the
    // start.
    ASSERT_TRUE(m_command.waitForRuns(3));
    EXPECT_EQ(m_command.runs().mid(1), (QList<QStringList>{{m_album.first()}, {QStringLiteral("--play-ids"), QStringLiteral("a:2")}}));
    EXPECT_EQ(lollypop->calls().mid(0, 2), (QStringList{kSetShuffle, kSetLoopStatus}));
    EXPECT_EQ(failures.size(), 0);
}

// An album that cannot be played must fail before its first song is opened, or that song would
// play on alone. Each case expects one failed() and no run at all.
TEST_F(LollypopAlbumPlayTest, FailsOnceAndPlaysNothing)
{
    struct FailCase {
        const char *name;
        const char *title;
        const char *artist;
        bool lollypopRuns;
        bool commandInstalled;
        const char *reason;
    };
    // "Other" exists as album 4, by Record Keepers, so there it is the artist that rules it out.
    // The empty title selects the single song.
    const QList<FailCase> cases{
        {"no album of that title", "Unknown", "Field Band", true, true, "its collection holds no album \"Unknown\" by Field Band"},
        {"that title by others only", "Other", "Field Band", true, true, "its collection holds no album \"Other\" by Field Band"},
        {"no search provider", "Record", "Field Band", false, true, "Lollypop's search did not answer"},
        {"no command", "Record", "Field Band", true, false, "the lollypop command is not installed"},
        {"one song whose name is not UTF-8", "", "", true, true, "Lollypop cannot open a file whose name is not UTF-8"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A second command of the same name: this one is what PATH leads to, while the desktop
        // entry still runs m_command. Their separate records tell by which way something was
        // started.
        FakeCommandLine command(QStringLiteral("lollypop"));
        ScopedEnvironment path;
        path.set("PATH", c.commandInstalled ? command.folder().toUtf8() : QByteArray("/nonexistent"));
        const std::unique_ptr<FakeLollypop> lollypop = c.lollypopRuns ? startLollypop() : nullptr;
        QDBusConnection mpris = m_bus.connect(QStringLiteral("mpris-only"));
        if (!lollypop) {
            // The MPRIS name has an owner, so Lollypop seems to run, but nothing behind it serves
            // the search.
            ASSERT_TRUE(mpris.registerService(LollypopAlbumPlay::kBusName));
        }
        // %E9 is é in Latin-1; the byte E9 followed by "t" is not valid UTF-8.
        const QStringList songs = *c.title ? addressesOf(m_album) : QStringList{QStringLiteral("file:///m/%E9t%E9.flac")};
        LollypopAlbumPlay way(request(songs, QString::fromUtf8(c.title), QString::fromUtf8(c.artist)));
        QStringList failures;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
        way.start();
        ASSERT_TRUE(EventWait::until([&] { return failures.size() > 0; }, 20000));
        EXPECT_TRUE(failures.first().startsWith(QString::fromUtf8(c.reason)))
            << failures.first().toStdString();
        // A second failed() still queued would be delivered here and counted below.
        EventWait::drainPosted();
        EXPECT_EQ(failures.size(), 1);
        EXPECT_EQ(command.runs(), QList<QStringList>{});
        EXPECT_EQ(m_command.runs(), QList<QStringList>{}) << "its desktop entry was run";
        // Frees the name for the fake of the next case.
        mpris.unregisterService(LollypopAlbumPlay::kBusName);
    }
}

TEST(LollypopWayTest, IsLollypopsByBusNameOrDesktopEntry)
{
    struct OfCase {
        const char *busName;
        const char *desktopEntry;
        bool lollypop;
    };
    // A bus name counts when it is Lollypop's own or goes on after a dot, so "LollypopX" does not.
    // The entry is known with or without ".desktop", and either of the two names is enough.
    const QList<OfCase> cases{
        {"org.mpris.MediaPlayer2.Lollypop", "", true},
        {"org.mpris.MediaPlayer2.Lollypop.instance123", "", true},
        {"", "org.gnome.Lollypop.desktop", true},
        {"", "org.gnome.Lollypop", true},
        {"org.mpris.MediaPlayer2.LollypopX", "", false},
        {"org.mpris.MediaPlayer2.vlc", "vlc.desktop", false},
    };
    for (const OfCase &c : cases) {
        SCOPED_TRACE(std::string(c.busName) + " " + c.desktopEntry);
        const std::optional<PlayerOwnWays::Way> way =
            PlayerOwnWays::of(QString::fromUtf8(c.busName), QString::fromUtf8(c.desktopEntry));
        if (!c.lollypop) {
            // Another player may have a way of its own; it just must not be Lollypop's.
            EXPECT_TRUE(!way || way->busName != LollypopAlbumPlay::kBusName);
            continue;
        }
        ASSERT_TRUE(way.has_value());
        // An empty request is enough to build the way, as it is not started; the cast then shows
        // which class the factory makes.
        const std::unique_ptr<PlayerOwnWay> made = way->make(PlayerOwnWay::Request{});
        EXPECT_NE(qobject_cast<LollypopAlbumPlay *>(made.get()), nullptr);
    }
}

} // namespace
