#include "FakePlayerFixture.h"

#include "platform/ApplicationFinder.h"
#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "players/PlayerApplications.h"
#include "support/EventWait.h"
#include "support/FileOpenWatch.h"
#include "support/LogRecorder.h"
#include "support/MarkerProgram.h"
#include "support/PinnedDesktopFolders.h"
#include "support/RecordingLauncher.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace PlayerApplications;

class PlayerApplicationsTest : public FakePlayerFixture
{
};

TEST_F(PlayerApplicationsTest, MapsEachPlayerToABusNameAndAnApplication)
{
    const struct {
        MusicPlayerBundleID identifier;
        MusicPlayerType type;
        QString serviceKey;
        QString applicationKey;
        QString defaultService;
        QString defaultApplication;
    } cases[] = {
        {MusicPlayerBundleID::iTunes, MusicPlayerType::iTunes, kITunesServiceKey, kITunesApplicationKey,
         QString(), QString()},
        {MusicPlayerBundleID::Spotify, MusicPlayerType::Spotify, kSpotifyServiceKey, kSpotifyApplicationKey,
         QStringLiteral("org.mpris.MediaPlayer2.spotify"), QStringLiteral("spotify")},
        {MusicPlayerBundleID::Rdio, MusicPlayerType::Rdio, kRdioServiceKey, kRdioApplicationKey, QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(serviceName(c.identifier), c.defaultService);
        // Without a bus name, the local-library player is the local player in use.
        EXPECT_EQ(followsLocalPlayerChoice(c.identifier), c.identifier == MusicPlayerBundleID::iTunes);
        EXPECT_EQ(applicationName(c.type), c.defaultApplication);
        UserDefaults::standard().setString(c.serviceKey, QStringLiteral("org.mpris.MediaPlayer2.chosen"));
        UserDefaults::standard().setString(c.applicationKey, QStringLiteral("chosen"));
        EXPECT_EQ(serviceName(c.identifier), QStringLiteral("org.mpris.MediaPlayer2.chosen"));
        EXPECT_EQ(applicationName(c.type), QStringLiteral("chosen"));
        EXPECT_FALSE(followsLocalPlayerChoice(c.identifier));
        // An empty setting means the default again.
        UserDefaults::standard().setString(c.serviceKey, QStringLiteral("  "));
        EXPECT_EQ(serviceName(c.identifier), c.defaultService);
    }
    EXPECT_TRUE(applicationName(MusicPlayerType::Pandora).isEmpty());
    EXPECT_TRUE(applicationName(MusicPlayerType::Remote).isEmpty());
}

// A bus name is shown to the user as the player it names, by the one rule of instance names
// that finds its instances (Mpris::isInstanceName): the same player whichever way it numbers
// them, and a name that is no instance name shown whole.
TEST_F(PlayerApplicationsTest, ABusNameIsShownAsThePlayerItsInstanceNameIsOf)
{
    const struct {
        const char *busName;
        const char *shown;
    } cases[] = {
        {"org.mpris.MediaPlayer2.vlc", "vlc"},
        {"org.mpris.MediaPlayer2.vlc.instance7389", "vlc"},
        {"org.mpris.MediaPlayer2.firefox.instance_1_84", "firefox"},
        {"org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid.instance-1", "io.github.celluloid_player.Celluloid"},
        {"org.mpris.MediaPlayer2.mpv.instance", "mpv.instance"},
        {"org.mpris.MediaPlayer2.mpv.instance12a", "mpv.instance12a"},
    };
    for (const auto &c : cases) {
        const QString busName = QString::fromLatin1(c.busName);
        const QString shown = busNameShown(busName);
        EXPECT_EQ(shown.toStdString(), c.shown) << c.busName;
        EXPECT_TRUE(Mpris::isInstanceName(busName, Mpris::kServicePrefix + shown)) << c.busName;
    }
}

TEST_F(PlayerApplicationsTest, CallTimeOutIsBounded)
{
    const struct {
        QVariant setting;
        int timeoutMs;
    } cases[] = {{QVariant(), 500}, {QVariant(qint64(300)), 300}, {QVariant(qint64(5)), 50},
                 {QVariant(qint64(999999)), 10000}, {QVariant(qint64(-1)), 500}, {QVariant(QStringLiteral("x")), 500}};
    for (const auto &c : cases) {
        UserDefaults::standard().setValue(kCallTimeoutKey, c.setting);
        EXPECT_EQ(callTimeoutMs(), c.timeoutMs) << qPrintable(c.setting.toString());
    }
}

TEST_F(PlayerApplicationsTest, ARunningPlayerIsTheOwnerOfItsBusName)
{
    aimAtAbsentPlayer(kSpotifyServiceKey);
    EXPECT_FALSE(isRunning(MusicPlayerBundleID::Spotify));
    EXPECT_TRUE(runningProcessIDs(MusicPlayerBundleID::Spotify).isEmpty());

    auto fake = startPlayer(kSpotifyServiceKey);
    ASSERT_TRUE(fake->isReady());
    EXPECT_TRUE(isRunning(MusicPlayerBundleID::Spotify));
    EXPECT_EQ(runningProcessIDs(MusicPlayerBundleID::Spotify), QList<qint32>{qint32(fake->processId())});
}

TEST_F(PlayerApplicationsTest, ABackendMadeWhileItsPlayerWasAbsentRunsAsNoProcess)
{
    // A backend made while its player is absent is bound to no process, and its process id
    // reads 0; the process check must see it as gone whether or not the player runs now.
    aimAtAbsentPlayer(kITunesServiceKey);
    aimAtAbsentPlayer(kSpotifyServiceKey);
    for (const MusicPlayerBundleID identifier :
         {MusicPlayerBundleID::iTunes, MusicPlayerBundleID::Spotify, MusicPlayerBundleID::Rdio})
        EXPECT_FALSE(runsAsProcess(identifier, 0)) << qPrintable(MusicPlayerBundleIDs::rawValue(identifier));

    auto fake = startPlayer(kSpotifyServiceKey);
    ASSERT_TRUE(fake->isReady());
    EXPECT_TRUE(runsAsProcess(MusicPlayerBundleID::Spotify, qint32(fake->processId())));
    EXPECT_FALSE(runsAsProcess(MusicPlayerBundleID::Spotify, 0));
    EXPECT_FALSE(runsAsProcess(MusicPlayerBundleID::Spotify, -1));
}

TEST_F(PlayerApplicationsTest, InstalledMeansADesktopEntryOrAnExecutable)
{
    TemporaryXdgFolders folders;
    ASSERT_FALSE(folders.writeDesktopEntry(QStringLiteral("trovine-test-player"), QStringLiteral("Test Player"),
                                           QStringLiteral("true"))
                     .isEmpty());
    // An entry that cannot run (its TryExec program is missing) is not installed.
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::userApplications() + QStringLiteral("/trovine-cannot-run.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=X\nExec=true\nTryExec=trovine-no-such-player\n"));

    const struct {
        QString name;
        bool installed;
    } cases[] = {
        {QStringLiteral("trovine-test-player"), true}, // desktop entry only
        {QStringLiteral("sh"), true},                  // executable on PATH
        {QStringLiteral("/bin/sh"), true},
        {QStringLiteral("trovine-no-such-player"), false},
        {QStringLiteral("trovine-cannot-run"), false},
        {QStringLiteral("../applications/trovine-test-player"), false},
        {QStringLiteral("sh -c 'touch /tmp/x'"), false},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().setString(kITunesApplicationKey, c.name);
        EXPECT_EQ(isInstalled(MusicPlayerType::iTunes), c.installed) << qPrintable(c.name);
    }
    EXPECT_FALSE(isInstalled(MusicPlayerType::Rdio));
}

TEST_F(PlayerApplicationsTest, LaunchStartsASetProgramWithoutAShellOrItsDesktopEntry)
{
    TemporaryXdgFolders folders;
    RecordingLauncher launcher;

    UserDefaults::standard().setString(kSpotifyApplicationKey, QStringLiteral("sh"));
    EXPECT_TRUE(launch(MusicPlayerType::Spotify, &launcher));
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches.at(0).first, ApplicationFinder::executablePath(QStringLiteral("sh")));
    EXPECT_TRUE(launcher.launches.at(0).second.isEmpty());

    // A name with shell syntax is only ever a name to look up.
    UserDefaults::standard().setString(kSpotifyApplicationKey, QStringLiteral("sh -c 'touch /tmp/x'"));
    EXPECT_FALSE(launch(MusicPlayerType::Spotify, &launcher));
    EXPECT_FALSE(launch(MusicPlayerType::Rdio, &launcher));
    EXPECT_EQ(launcher.launches.size(), 1);

    // A desktop entry of the name: the desktop starts it as the entry says.
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_FALSE(folders.writeDesktopEntry(QStringLiteral("trovine-test-player"), QStringLiteral("Test Player"),
                                           program.path() + QStringLiteral(" --set %U"))
                     .isEmpty());
    UserDefaults::standard().setString(kSpotifyApplicationKey, QStringLiteral("trovine-test-player"));
    EXPECT_TRUE(launch(MusicPlayerType::Spotify, &launcher));
    ASSERT_TRUE(program.waitForRun());
    EXPECT_EQ(program.arguments(), QStringList{QStringLiteral("--set")});
    EXPECT_EQ(launcher.launches.size(), 1) << "a desktop entry is the desktop's to start";
}

TEST_F(PlayerApplicationsTest, WithoutASetApplicationTheDesktopsDefaultMusicPlayerIsStarted)
{
    TemporaryXdgFolders folders;
    RecordingLauncher launcher;

    // No default application: nothing is installed and nothing starts.
    EXPECT_FALSE(isInstalled(MusicPlayerType::iTunes));
    EXPECT_FALSE(launch(MusicPlayerType::iTunes, &launcher));

    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    const QString entry = folders.writeDesktopEntry(QStringLiteral("trovine-test-player"), QStringLiteral("Test Player"),
                                                    program.path() + QStringLiteral(" --player %U"));
    ASSERT_FALSE(entry.isEmpty());
    ASSERT_TRUE(folders.setDefaultMusicPlayer(QStringLiteral("trovine-test-player")));

    EXPECT_EQ(defaultApplicationEntry(MusicPlayerType::iTunes), entry);
    EXPECT_TRUE(defaultApplicationEntry(MusicPlayerType::Spotify).isEmpty());
    EXPECT_TRUE(isInstalled(MusicPlayerType::iTunes));
    EXPECT_TRUE(launch(MusicPlayerType::iTunes, &launcher));
    ASSERT_TRUE(program.waitForRun());
    EXPECT_EQ(program.arguments(), QStringList{QStringLiteral("--player")});
    EXPECT_TRUE(launcher.launches.isEmpty());

    // A set application comes first.
    UserDefaults::standard().setString(kITunesApplicationKey, QStringLiteral("true"));
    EXPECT_TRUE(defaultApplicationEntry(MusicPlayerType::iTunes).isEmpty());
    EXPECT_TRUE(launch(MusicPlayerType::iTunes, &launcher));
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches.at(0).first, ApplicationFinder::executablePath(QStringLiteral("true")));
}

// What the desktop refuses to start is said on the console, with its reason, and the start
// counts as failed.
TEST_F(PlayerApplicationsTest, AStartTheDesktopRefusesIsReported)
{
    TemporaryXdgFolders folders;
    RecordingLauncher launcher;
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::userApplications() + QStringLiteral("/trovine-test-player.desktop"),
                                         "[Desktop Entry]\nType=Application\nName=Test Player\nTerminal=true\nExec="
                                             + program.path().toUtf8() + "\n"));
    ASSERT_TRUE(folders.setDefaultMusicPlayer(QStringLiteral("trovine-test-player")));
    QTemporaryDir noTerminals;
    ASSERT_TRUE(noTerminals.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(noTerminals.path()));

    LogRecorder log("trovine.players", LogRecorder::Lowest::Info);
    EXPECT_FALSE(launch(MusicPlayerType::iTunes, &launcher));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.constFirst().startsWith(QStringLiteral("could not start trovine-test-player.desktop - ")))
        << lines.constFirst().toStdString();
    EXPECT_GT(lines.constFirst().size(), QStringLiteral("could not start trovine-test-player.desktop - ").size());
    EXPECT_FALSE(program.hasRun());
    EXPECT_TRUE(launcher.launches.isEmpty());
}

// The local player is named as the user knows it: by the name it gives itself while it runs,
// else by the desktop entry that would be started, else neutrally. The other players keep
// their own names.
TEST_F(PlayerApplicationsTest, TheLocalPlayerIsNamedAsItNamesItself)
{
    TemporaryXdgFolders folders;
    ASSERT_TRUE(folders.isValid());
    for (const auto &[id, name] : {std::pair{"trovine-default-player", "Default Player"},
                                   std::pair{"trovine-set-player", "Set Player"},
                                   std::pair{"trovine-nameless-player", " "}}) {
        ASSERT_FALSE(folders.writeDesktopEntry(QLatin1String(id), QLatin1String(name), QStringLiteral("true")).isEmpty());
    }
    const auto setDefaultPlayer = [&](bool set) {
        ASSERT_TRUE(folders.setDefaultMusicPlayer(set ? QStringLiteral("trovine-default-player") : QString()));
    };

    auto fake = startPlayer(kITunesServiceKey);
    ASSERT_TRUE(fake->isReady());
    const QString running = fake->busName();
    const QString absent = FakeMprisPlayer::uniqueBusName(QStringLiteral("absent"));

    struct Row {
        const char *name;
        QString busName;          // "iTunes MPRIS Service"
        QString identity;         // the running fake's Identity
        QString application;      // "iTunes Application"
        bool defaultPlayer;       // the desktop names a default music player
        QString expected;
        QString atStart;
    };
    const Row rows[] = {
        {"a bound player, by its Identity", running, QStringLiteral("Strawberry"), QString(), true,
         QStringLiteral("Strawberry"), QStringLiteral("Strawberry")},
        {"an Identity in lower case stays so", running, QStringLiteral("mpv"), QString(), false,
         QStringLiteral("mpv"), QStringLiteral("mpv")},
        {"a bound player without an Identity: the entry", running, QString(), QString(), true,
         QStringLiteral("Default Player"), QStringLiteral("Default Player")},
        {"none bound: the default music player's entry", absent, QString(), QString(), true,
         QStringLiteral("Default Player"), QStringLiteral("Default Player")},
        {"none bound: the set application's entry", absent, QString(), QStringLiteral("trovine-set-player"), true,
         QStringLiteral("Set Player"), QStringLiteral("Set Player")},
        {"a set program without an entry", absent, QString(), QStringLiteral("true"), true,
         QStringLiteral("a music player"), QStringLiteral("A music player")},
        {"an entry without a name", absent, QString(), QStringLiteral("trovine-nameless-player"), false,
         QStringLiteral("a music player"), QStringLiteral("A music player")},
        {"nothing at all", absent, QString(), QString(), false, QStringLiteral("a music player"),
         QStringLiteral("A music player")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        UserDefaults::standard().setString(kITunesServiceKey, row.busName);
        UserDefaults::standard().setString(kITunesApplicationKey, row.application);
        ASSERT_NO_FATAL_FAILURE(setDefaultPlayer(row.defaultPlayer));
        ASSERT_TRUE(fake->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), row.identity));
        // The name follows the player's own announcement.
        EXPECT_TRUE(EventWait::until([&] { return displayName(MusicPlayerType::iTunes) == row.expected; }))
            << displayName(MusicPlayerType::iTunes).toStdString();
        EXPECT_EQ(atSentenceStart(displayName(MusicPlayerType::iTunes)), row.atStart);
        EXPECT_EQ(displayName(MusicPlayerType::Spotify), QStringLiteral("Spotify"));
        EXPECT_EQ(displayName(MusicPlayerType::Rdio), QStringLiteral("Rdio"));
    }
}

// Drawn for every song row while no player runs, the name is worked out once: no file is
// read again until the desktop's applications, the user defaults naming the player, or the
// player in use change; after each, the new name.
TEST_F(PlayerApplicationsTest, TheNameIsWorkedOutOnceAndAgainOnlyAfterAChange)
{
    TemporaryXdgFolders folders;
    for (const auto &[id, name] : {std::pair{"trovine-default-player", "Default Player"},
                                   std::pair{"trovine-other-player", "Other Player"},
                                   std::pair{"trovine-set-player", "Set Player"}}) {
        ASSERT_FALSE(folders.writeDesktopEntry(QLatin1String(id), QLatin1String(name), QStringLiteral("true")).isEmpty());
    }
    ASSERT_TRUE(folders.setDefaultMusicPlayer(QStringLiteral("trovine-default-player")));
    aimAtAbsentPlayer(kITunesServiceKey);
    FileOpenWatch opens({PinnedDesktopFolders::userApplications(), PinnedDesktopFolders::configHome(),
                         PinnedDesktopFolders::systemApplications(), PinnedDesktopFolders::systemConfigDir()});
    ASSERT_TRUE(opens.isValid());
    const QString applications = PinnedDesktopFolders::userApplications();
    // The name of every row of a long list, and no file read for them.
    const auto drawRows = [&](const QString &expected) {
        for (int row = 0; row < 200; ++row)
            ASSERT_EQ(displayName(MusicPlayerType::iTunes), expected);
        EXPECT_EQ(opens.takeOpened(), QStringList());
    };

    EXPECT_EQ(displayName(MusicPlayerType::iTunes), QStringLiteral("Default Player"));
    opens.takeOpened();
    ASSERT_NO_FATAL_FAILURE(drawRows(QStringLiteral("Default Player")));

    // Another default, set while running: the name follows once GIO's monitor has told.
    QObject receiver;
    int changes = 0;
    QObject::connect(&DesktopApplications::standard(), &DesktopApplications::changed, &receiver, [&] { ++changes; });
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::configHome() + QStringLiteral("/mimeapps.list"),
                                         "[Default Applications]\naudio/mpeg=trovine-other-player.desktop\n"));
    ASSERT_TRUE(EventWait::until([&] { return changes > 0; }));
    EXPECT_EQ(displayName(MusicPlayerType::iTunes), QStringLiteral("Other Player"));
    EXPECT_TRUE(opens.takeOpened().contains(applications + QStringLiteral("/trovine-other-player.desktop")));
    ASSERT_NO_FATAL_FAILURE(drawRows(QStringLiteral("Other Player")));

    // The user names an application.
    UserDefaults::standard().setString(kITunesApplicationKey, QStringLiteral("trovine-set-player"));
    EXPECT_EQ(displayName(MusicPlayerType::iTunes), QStringLiteral("Set Player"));
    EXPECT_TRUE(opens.takeOpened().contains(applications + QStringLiteral("/trovine-set-player.desktop")));
    ASSERT_NO_FATAL_FAILURE(drawRows(QStringLiteral("Set Player")));

    // The user names a player's bus name, then another player's: each by the name it gives
    // itself, which LocalPlayerChoice holds from the bus.
    auto strawberry = startPlayer(kITunesServiceKey);
    ASSERT_TRUE(strawberry->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Strawberry")));
    EXPECT_TRUE(EventWait::until([&] { return displayName(MusicPlayerType::iTunes) == QStringLiteral("Strawberry"); }));
    auto clementine = startPlayer(kITunesServiceKey);
    ASSERT_TRUE(clementine->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Clementine")));
    EXPECT_TRUE(EventWait::until([&] { return displayName(MusicPlayerType::iTunes) == QStringLiteral("Clementine"); }));
    ASSERT_NO_FATAL_FAILURE(drawRows(QStringLiteral("Clementine")));
    // None bound any more: the set application's name, known already.
    aimAtAbsentPlayer(kITunesServiceKey);
    ASSERT_NO_FATAL_FAILURE(drawRows(QStringLiteral("Set Player")));
}

} // namespace
