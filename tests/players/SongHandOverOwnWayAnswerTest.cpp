// A player with a way of its own that runs its command or opens its desktop entry goes that way
// only once it answers: a player on the bus that does not (stopped with SIGSTOP, or hung) or
// has gone is given up as for any other failure, and its command is never run nor its entry
// opened (Sayonara 1.8.0-beta1 stopped became a second Sayonara, handed the file by `sayonara FILE`).

#include "FakePlayerFixture.h"

#include "platform/Mpris.h"
#include "platform/MusicLibraryItem.h"
#include "players/ElisaPlaylistEntry.h"
#include "players/LateStartGuard.h"
#include "players/QuodLibetCommandLine.h"
#include "players/SayonaraReplay.h"
#include "players/SongHandOver.h"
#include "support/FakeCommandLine.h"
#include "support/LogRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QFile>
#include <optional>

namespace {

const QString kFirstSong = MusicLibraryItem::fileAddress("/music/Rips/01 Notitle.flac");
const QStringList kAudioTypes{QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac")};

// The stand-ins of the ways' commands and of Elisa's desktop entry, first on PATH and in the
// desktop's applications while they live; each writes down its runs.
struct WayCommands {
    WayCommands()
    {
        environment.set("PATH", QFile::encodeName(sayonara.folder()) + ':' + QFile::encodeName(quodLibet.folder()) + ':'
                                    + qgetenv("PATH"));
        // Elisa's entry, as Elisa 22.12 installs it, running the stand-in.
        valid = sayonara.isValid() && quodLibet.isValid() && elisa.isValid() && desktop.isValid()
            && !desktop
                    .writeDesktopEntry(ElisaPlaylistEntry::kDesktopEntry.chopped(8), QStringLiteral("Elisa"),
                                       elisa.folder() + QStringLiteral("/elisa %U"), kAudioTypes)
                    .isEmpty();
    }

    // Whether a way ran its command or opened the entry.
    bool anyRan() const { return !sayonara.runs().isEmpty() || !quodLibet.runs().isEmpty() || !elisa.runs().isEmpty(); }

    FakeCommandLine sayonara{SayonaraReplay::kCommand};
    FakeCommandLine quodLibet{QuodLibetCommandLine::kProgram};
    FakeCommandLine elisa{QStringLiteral("elisa")};
    ScopedEnvironment environment;
    TemporaryXdgFolders desktop;
    bool valid = false;
};

class SongHandOverOwnWayAnswerTest : public FakePlayerFixture
{
protected:
    void TearDown() override
    {
        SongHandOver::drop();
        LateStartGuard::end();
        FakePlayerFixture::TearDown();
    }

    SongHandOver::Request request(const QList<MprisPlayer::Instance> &players) const
    {
        SongHandOver::Request request;
        request.players = players;
        request.songs = {{kFirstSong, QStringLiteral("01 Notitle"), QString(), 200, QString()},
                         {MusicLibraryItem::fileAddress("/music/Rips/02 Other.flac"), QStringLiteral("02 Other"), QString(),
                          200, QString()}};
        request.isAlbum = true;
        // A player that does not answer is waited for this long, more than once: as long as a
        // player that answers may take on a loaded machine.
        request.timeoutMs = kCallTimeoutMs;
        return request;
    }

    // The lines of `log` that say `words` of the player `busName`.
    static QStringList saying(const LogRecorder &log, const QString &busName, const QString &words)
    {
        QStringList found;
        for (const QString &line : log.lines()) {
            if (line.contains(busName) && line.contains(words))
                found.append(line);
        }
        return found;
    }

    TestClock m_clock;
};

// Each player whose way runs its command (Sayonara, Quod Libet) or opens its desktop entry
// (Elisa) and that is on the bus: one that answers goes its way; one that does not, or that has
// gone, is sent nothing, the next player gets the songs and the log says what became of it.
TEST_F(SongHandOverOwnWayAnswerTest, APlayerOnTheBusGoesItsOwnWayOnlyOnceItAnswers)
{
    enum class Way { Sayonara, QuodLibet, Elisa };
    enum class State { Answers, Frozen, Crashed };
    const struct {
        const char *name;
        Way way;
        State state;
        QString words; // in the log: why it was given up
    } rows[] = {
        {"Sayonara answers", Way::Sayonara, State::Answers, {}},
        {"Sayonara does not answer", Way::Sayonara, State::Frozen, QStringLiteral("it did not answer")},
        {"Sayonara has gone", Way::Sayonara, State::Crashed, QStringLiteral("it is not running")},
        {"Quod Libet answers", Way::QuodLibet, State::Answers, {}},
        {"Quod Libet does not answer", Way::QuodLibet, State::Frozen, QStringLiteral("it did not answer")},
        {"Elisa answers", Way::Elisa, State::Answers, {}},
        {"Elisa does not answer", Way::Elisa, State::Frozen, QStringLiteral("it did not answer")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        WayCommands commands;
        ASSERT_TRUE(commands.valid);
        const QString busName[] = {SayonaraReplay::kBusName, QuodLibetCommandLine::kBusName, ElisaPlaylistEntry::kBusName};
        const FakeCommandLine *runs[] = {&commands.sayonara, &commands.quodLibet, &commands.elisa};
        // Under an instance name: a name of the test's own that the table still knows it by.
        FakeMprisPlayer player(busName[int(row.way)], FakeMprisPlayer::Mode::Answering, true, FakeMprisPlayer::Name::Instance);
        ASSERT_TRUE(player.isReady());
        FakeMprisPlayer::FollowQuirks quirks;
        quirks.opensFiles = true;
        quirks.offersTrackList = false;
        FakeMprisPlayer next(FakeMprisPlayer::uniqueBusName(QStringLiteral("next")), quirks);
        ASSERT_TRUE(next.isReady());
        const SongHandOver::Request sent = request({{player.busName(), MprisPlayer::ownerOf(player.busName()), 0},
                                                    {next.busName(), MprisPlayer::ownerOf(next.busName()), 0}});
        ASSERT_FALSE(sent.players.constFirst().owner.isEmpty());
        if (row.state == State::Frozen) {
            ASSERT_TRUE(player.setHolding(true));
        }
        if (row.state == State::Crashed) {
            ASSERT_TRUE(player.crash());
        }
        LogRecorder log("trovine.players", LogRecorder::Lowest::Info);

        SongHandOver::start(sent);
        if (row.state == State::Answers) {
            ASSERT_TRUE(runs[int(row.way)]->waitForRuns(1));
            EXPECT_EQ(next.openedAddresses(), QStringList()) << "the next player was asked while it went its way";
            SongHandOver::drop();
            continue;
        }
        // Its answers' time-outs are real time: it is asked, then looked at as it is given up.
        ASSERT_TRUE(EventWait::until([&] { return !SongHandOver::isUnderWay() || commands.anyRan(); }, 4 * kCallTimeoutMs));
        EXPECT_FALSE(commands.anyRan()) << "a way ran its command or opened its entry";
        EXPECT_EQ(next.openedAddresses(), QStringList{kFirstSong});
        EXPECT_EQ(MprisPlayer(next.busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
                  QStringLiteral("Playing"));
        EXPECT_FALSE(saying(log, player.busName(), row.words).isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
        if (row.state == State::Frozen) {
            // Asked only how it plays, and what: nothing that would change it once let go.
            for (const QString &call : player.heldCalls())
                EXPECT_EQ(call, QStringLiteral("Get"));
            ASSERT_TRUE(player.setHolding(false));
        }
        SongHandOver::drop();
        LateStartGuard::end();
    }
}

// The desktop's music player with a way of its own, asked when no player took the songs, is
// known to run only by its bus name: it is started its way when no one owns that name, goes
// its way when the one that does answers, and is given up when it does not answer.
TEST_F(SongHandOverOwnWayAnswerTest, TheDesktopsMusicPlayerGoesItsOwnWayOnlyWhenItIsNotOnTheBusOrAnswers)
{
    WayCommands commands;
    ASSERT_TRUE(commands.valid);
    FakeCommandLine &command = commands.sayonara;
    const QString entry = SayonaraReplay::kDesktopEntry.chopped(8);
    ASSERT_FALSE(commands.desktop
                     .writeDesktopEntry(entry, QStringLiteral("Sayonara"), command.folder() + QStringLiteral("/sayonara %U"),
                                        kAudioTypes)
                     .isEmpty());
    ASSERT_TRUE(commands.desktop.setDefaultMusicPlayer(entry));
    // The player asked first has no track list, cannot open a file and names no entry.
    FakeMprisPlayer first(FakeMprisPlayer::uniqueBusName(QStringLiteral("first")), FakeMprisPlayer::Mode::Answering, false);
    ASSERT_TRUE(first.isReady());
    ASSERT_TRUE(first.refuseOpenUri(true));
    ASSERT_TRUE(first.setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), QString()));
    enum class State { NotOnTheBus, Answers, Frozen };
    const struct {
        const char *name;
        State state;
        bool started; // its way ran its command
    } rows[] = {
        {"no one owns its name", State::NotOnTheBus, true},
        {"it runs and answers", State::Answers, true},
        {"it runs and does not answer", State::Frozen, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<FakeMprisPlayer> sayonara;
        if (row.state != State::NotOnTheBus) {
            sayonara.emplace(SayonaraReplay::kBusName);
            ASSERT_TRUE(sayonara->isReady());
            if (row.state == State::Frozen) {
                ASSERT_TRUE(sayonara->setHolding(true));
            }
        }
        const qsizetype runsBefore = command.runs().size();
        RecordingAlertPresenter alerts;
        LogRecorder log("trovine.players", LogRecorder::Lowest::Info);

        SongHandOver::start(request({{first.busName(), MprisPlayer::ownerOf(first.busName()), 0}}));
        if (row.started) {
            ASSERT_TRUE(command.waitForRuns(int(runsBefore) + 1)) << log.lines().join(QLatin1Char('\n')).toStdString();
            // Started alone, as a Sayonara that does not run yet is.
            EXPECT_EQ(command.runs().constLast(), QStringList());
            SongHandOver::drop();
            continue;
        }
        ASSERT_TRUE(EventWait::until([&] { return alerts.count() > 0 || command.runs().size() > runsBefore; },
                                     4 * kCallTimeoutMs));
        EXPECT_EQ(command.runs().size(), runsBefore) << "a second Sayonara was started";
        EXPECT_FALSE(saying(log, SayonaraReplay::kBusName, QStringLiteral("it did not answer")).isEmpty())
            << log.lines().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(sayonara->setHolding(false));
        SongHandOver::drop();
    }
}

} // namespace
