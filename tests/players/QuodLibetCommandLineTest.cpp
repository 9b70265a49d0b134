/*
 * Checks how songs are handed to Quod Libet through its command line, using a fake quodlibet
 * command on PATH and a private session bus. A test builds a request, makes a QuodLibetCommandLine
 * from it, connects to failed and calls start(), then waits on the event loop until the fake
 * command has recorded the expected runs or a failure arrives. Whether the player runs is decided
 * by the owner in the request and, later, by who registers the remote name on the bus. Two further
 * tests need neither bus nor command: one reads the search query back with a small matcher, the
 * other looks the player up by its names.
 */
#include "players/PlayerOwnWays.h"
#include "players/QuodLibetCommandLine.h"

#include "FakePlayerFixture.h"

#include "support/EventWait.h"
#include "support/FakeCommandLine.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// Quod Libet's command line put first on PATH, on a bus of the test's own where the test plays
// a Quod Libet that runs (owns its bus name) or not.
class QuodLibetCommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.error().toStdString();
        ASSERT_TRUE(m_command.isValid());
        m_connection = m_bus.connect(QStringLiteral("quodlibet-way"));
        // The fake's folder goes in front, so it is found before a quodlibet installed on the
        // machine; the rest of PATH stays usable.
        m_environment.set("PATH", m_command.folder().toUtf8() + ':' + qgetenv("PATH"));
    }

    // A request for `paths` (file names as bytes) to a Quod Libet that runs, or not.
    PlayerOwnWay::Request request(const QList<QByteArray> &paths, bool running = true)
    {
        PlayerOwnWay::Request request;
        // Paths are percent-encoded byte by byte with the slashes kept, so the result is plain
        // ASCII whatever the bytes mean. "\xc3\xa9" becomes %C3%A9, and a lone "\xe9" becomes %E9,
        // which lets a test send a name that is not UTF-8.
        for (const QByteArray &path : paths)
            request.songs << AlbumPlaylistFile::Song{QStringLiteral("file://") + QString::fromLatin1(path.toPercentEncoding("/")),
                                                     QStringLiteral("Song"), QStringLiteral("Band"), 180, QStringLiteral("Record")};
        request.isAlbum = paths.size() > 1;
        // The owner is a made-up unique bus name for a player that runs and empty for one that
        // does not.
        request.player = {QStringLiteral("org.mpris.MediaPlayer2.quodlibet"), running ? QStringLiteral(":1.7") : QString(), 0};
        request.desktopEntry = QStringLiteral("io.github.quodlibet.QuodLibet.desktop");
        request.connection = m_connection;
        return request;
    }

    // Declared first and therefore destroyed last, after the connection made on it.
    PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor; this holds the place until SetUp assigns the
    // connection to the private bus.
    QDBusConnection m_connection{QString()};
    FakeCommandLine m_command{QStringLiteral("quodlibet")};
    ScopedEnvironment m_environment;
};

// Whether Quod Libet 4.5's query `query`, made of `~filename="text"` terms joined by "|(...)",
// finds the file `path`: a term's text (read with Python's escapes) must be the whole name,
// letters' case aside unless the quote is followed by "c".
bool quodLibetFinds(const QString &query, const QString &path)
{
    // The text runs over ordinary characters and over pairs of a backslash with the character
    // after it, so an escaped quote does not end it. The second group takes the modifier letters
    // behind the closing quote.
    static const QRegularExpression term(QStringLiteral(R"re(~filename="((?:[^"\\]|\\.)*)"([cisld]*))re"));
    for (auto match = term.globalMatch(query); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        QString text = found.captured(1);
        // Drops the first backslash of each pair, from left to right: \" becomes a quote, and two
        // backslashes become one that is not read again as the start of another pair.
        text.replace(QRegularExpression(QStringLiteral(R"re(\\(.))re")), QStringLiteral("\\1"));
        const QString modifiers = found.captured(2);
        // No modifier means that case is ignored, "c" makes it count, and an "i" beside it turns
        // that off again.
        const bool ignoreCase = !modifiers.contains(QLatin1Char('c')) || modifiers.contains(QLatin1Char('i'));
        if (text.compare(path, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return true;
    }
    return false;
}

// Each inner list of `runs` holds the arguments of one run of the command.
struct HandOverCase {
    const char *name;
    QList<QByteArray> paths;
    QList<QStringList> runs;
};

TEST_F(QuodLibetCommandLineTest, SendsEachCommandInItsOwnRunInOrder)
{
    // Three songs make eight runs: three --add-location, then browser, query, repeat, shuffle and
    // --play-file; one song makes six. The order is that of the request, not the alphabet, so "c
    // first" is both added first and played. Quotes and backslashes are escaped only inside the
    // query; the other arguments carry the path as it is.
    const QList<HandOverCase> cases{
        {"album with odd names",
         {"/m/Band/Record/c first [live].flac", "/m/Band/Record/a \"second\".flac", "/m/Band/Record/b back\\slash.flac"},
         {{"--add-location=/m/Band/Record/c first [live].flac"},
          {"--add-location=/m/Band/Record/a \"second\".flac"},
          {"--add-location=/m/Band/Record/b back\\slash.flac"},
          {"--set-browser=SearchBar"},
          {"--query=|(~filename=\"/m/Band/Record/c first [live].flac\"c,~filename=\"/m/Band/Record/a \\\"second\\\".flac\"c,"
           "~filename=\"/m/Band/Record/b back\\\\slash.flac\"c)"},
          {"--repeat=0"},
          {"--shuffle=0"},
          {"--play-file=/m/Band/Record/c first [live].flac"}}},
        // One song alone: its list is the one song, so it stops after it.
        {"one song",
         {"/m/\xc3\xa9t\xc3\xa9 song.flac"},
         {{QString::fromUtf8("--add-location=/m/\xc3\xa9t\xc3\xa9 song.flac")},
          {"--set-browser=SearchBar"},
          {QString::fromUtf8("--query=|(~filename=\"/m/\xc3\xa9t\xc3\xa9 song.flac\"c)")},
          {"--repeat=0"},
          {"--shuffle=0"},
          {QString::fromUtf8("--play-file=/m/\xc3\xa9t\xc3\xa9 song.flac")}}},
    };
    for (const HandOverCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case, put ahead of the fixture's own on PATH, so its record starts
        // empty and the counts of two cases do not mix.
        FakeCommandLine command(QStringLiteral("quodlibet"));
        ScopedEnvironment path;
        path.set("PATH", command.folder().toUtf8() + ':' + qgetenv("PATH"));
        QuodLibetCommandLine way(request(c.paths));
        QStringList failures;
        // Connected before start(), so that a failure reported during that call is caught as well.
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
        EXPECT_FALSE(way.asksForPlay());
        way.start();
        ASSERT_TRUE(command.waitForRuns(int(c.runs.size())));
        // The number of runs says nothing about their arguments, so the contents are waited for
        // too; the comparison after it prints both lists if they differ.
        EXPECT_TRUE(EventWait::until([&] { return command.runs() == c.runs; })) << command.runs().size() << " runs";
        EXPECT_EQ(command.runs(), c.runs);
        EXPECT_EQ(failures.size(), 0);
    }
}

// The browser's search shows exactly the songs sent, each once: Quod Libet 4.5 matches a quoted
// text letters' case aside unless it is marked "c", and the folders "ABBA" and "Abba" are two.
TEST(QuodLibetWayTest, TheSearchFindsTheSongsSentAndNoOtherFile)
{
    // Several of these paths differ in letter case alone. Without the "c" mark, a search for
    // "/m/ABBA/01 Song.flac" would find three of them instead of one.
    const QStringList library{QStringLiteral("/m/ABBA/01 Song.flac"), QStringLiteral("/m/ABBA/02 Song.flac"),
                              QStringLiteral("/m/Abba/01 Song.flac"), QStringLiteral("/m/Abba/02 Song.flac"),
                              QStringLiteral("/m/abba/01 song.flac"), QStringLiteral("/m/Odd/a \"q\" b\\c.flac"),
                              QStringLiteral("/m/Odd/A \"Q\" B\\C.flac")};
    const QList<QStringList> requests{
        {QStringLiteral("/m/ABBA/01 Song.flac")},
        {QStringLiteral("/m/Abba/01 Song.flac"), QStringLiteral("/m/Abba/02 Song.flac")},
        {QStringLiteral("/m/Odd/a \"q\" b\\c.flac")},
    };
    for (const QStringList &paths : requests) {
        SCOPED_TRACE(paths.join(QLatin1Char(' ')).toStdString());
        const QString query = QuodLibetCommandLine::filenameQuery(paths);
        QStringList found;
        // Matches are collected in library order, so a request with several paths has to list them
        // in that order for the comparison to hold.
        for (const QString &file : library) {
            if (quodLibetFinds(query, file))
                found << file;
        }
        EXPECT_EQ(found, paths) << query.toStdString();
    }
}

TEST_F(QuodLibetCommandLineTest, StartsQuodLibetAndSendsOnceItOwnsItsName)
{
    // Not running: the command line refuses commands as the real one does.
    ASSERT_TRUE(m_command.setExit(1, QStringLiteral("Quod Libet is not running (add '--run' to start it)")));
    QuodLibetCommandLine way(request({"/m/a.flac", "/m/b.flac"}, false));
    QStringList failures;
    QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
    // The same songs are allowed a longer wait when the player has to be started first.
    EXPECT_GT(way.reportWaitMs(), QuodLibetCommandLine(request({"/m/a.flac", "/m/b.flac"}, true)).reportWaitMs());
    way.start();
    ASSERT_TRUE(m_command.waitForRuns(1));
    EXPECT_EQ(m_command.runs().first(), QStringList{QStringLiteral("--run")});

    // The bus is asked once whether the name has an owner: it has none, and nothing else is run.
    ASSERT_TRUE(EventWait::until([&] { return way.findChildren<QDBusPendingCallWatcher *>().isEmpty(); }));
    EventWait::drainPosted();
    EXPECT_EQ(m_command.runs().size(), 1);
    // The fake exits with 1 for --run as well, and that is not reported as a failure.
    EXPECT_EQ(failures.size(), 0);

    QDBusConnection quodLibet = m_bus.connect(QStringLiteral("quodlibet-itself"));
    // The command has to accept before the name is registered, because the owner's appearance sets
    // off the sending and the first --add-location would otherwise be refused.
    ASSERT_TRUE(m_command.setExit(0));
    ASSERT_TRUE(quodLibet.registerService(QuodLibetCommandLine::kRemoteBusName));
    // One --run, two --add-location and the five closing commands make eight, so index 1 is the
    // first song added and index 7 the final --play-file.
    ASSERT_TRUE(m_command.waitForRuns(8));
    const QList<QStringList> runs = m_command.runs();
    EXPECT_EQ(runs.value(1), QStringList{QStringLiteral("--add-location=/m/a.flac")});
    EXPECT_EQ(runs.value(7), QStringList{QStringLiteral("--play-file=/m/a.flac")});
    EXPECT_EQ(failures.size(), 0);
    quodLibet.unregisterService(QuodLibetCommandLine::kRemoteBusName);
}

TEST_F(QuodLibetCommandLineTest, FailsOnceAndSendsNothingMore)
{
    struct FailCase {
        const char *name;
        QList<QByteArray> paths;
        bool noCommand;
        int exitStatus;
        int runs;          // runs seen in the end
        const char *reason; // a part of why
    };
    // A name that is not UTF-8 stops everything before the first run, even though the song ahead
    // of it is fine. A refused command ends the sequence there: one run is seen where two songs
    // would otherwise take seven.
    const QList<FailCase> cases{
        {"command not installed", {"/m/a.flac"}, true, 0, 0, "not installed"},
        {"name not UTF-8", {"/m/a.flac", "/m/\xe9t\xe9.flac"}, false, 0, 0, "not UTF-8"},
        {"command refused", {"/m/a.flac", "/m/b.flac"}, false, 2, 1, "Quod Libet refused --add-location=/m/a.flac (no such thing)"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCommandLine command(QStringLiteral("quodlibet"));
        ScopedEnvironment path;
        // For the missing command PATH is replaced as a whole; putting a folder in front would
        // still leave the fixture's fake to be found.
        path.set("PATH", c.noCommand ? QByteArray("/nonexistent") : command.folder().toUtf8() + ':' + qgetenv("PATH"));
        if (c.exitStatus != 0) {
            ASSERT_TRUE(command.setExit(c.exitStatus, QStringLiteral("no such thing")));
        }
        QuodLibetCommandLine way(request(c.paths));
        QStringList failures;
        QObject::connect(&way, &PlayerOwnWay::failed, [&](const QString &why) { failures << why; });
        way.start();
        ASSERT_TRUE(EventWait::until([&] { return failures.size() > 0; }));
        EXPECT_TRUE(failures.first().contains(QString::fromUtf8(c.reason)))
            << failures.first().toStdString();
        // Gives a second failure or a further run the chance to arrive before both are counted.
        EventWait::drainPosted();
        EXPECT_EQ(failures.size(), 1);
        EXPECT_EQ(command.runs().size(), c.runs);
    }
}

TEST(QuodLibetWayTest, IsQuodLibetsByBusNameOrDesktopEntry)
{
    struct OfCase {
        const char *busName;
        const char *desktopEntry;
        bool quodLibet;
    };
    const QList<OfCase> cases{
        {"org.mpris.MediaPlayer2.quodlibet", "", true},
        {"org.mpris.MediaPlayer2.quodlibet.instance123", "", true},
        {"", "io.github.quodlibet.QuodLibet.desktop", true},
        {"", "io.github.quodlibet.QuodLibet", true},
        {"org.mpris.MediaPlayer2.quodlibetx", "", false},
        {"org.mpris.MediaPlayer2.vlc", "vlc.desktop", false},
        {"", "io.github.quodlibet.ExFalso.desktop", false},
    };
    for (const OfCase &c : cases) {
        SCOPED_TRACE(std::string(c.busName) + " " + c.desktopEntry);
        const std::optional<PlayerOwnWays::Way> way =
            PlayerOwnWays::of(QString::fromUtf8(c.busName), QString::fromUtf8(c.desktopEntry));
        // Other players may have a way of their own, so a row that is not Quod Libet's passes with
        // no way or with one for another bus name. It must not go on, since `way` may be empty and
        // is dereferenced below.
        if (!c.quodLibet) {
            EXPECT_TRUE(!way || way->busName != QStringLiteral("org.mpris.MediaPlayer2.quodlibet"));
            continue;
        }
        ASSERT_TRUE(way.has_value());
        const std::unique_ptr<PlayerOwnWay> made = way->make(PlayerOwnWay::Request{});
        EXPECT_NE(qobject_cast<QuodLibetCommandLine *>(made.get()), nullptr);
    }
}

} // namespace
