// The desktop's applications and its default applications, found through GIO in the folders
// pinned for the test program (PinnedDesktopFolders).

#include "platform/DesktopApplications.h"
#include "support/ChildTestRun.h"
#include "support/EventWait.h"
#include "support/FileOpenWatch.h"
#include "support/PinnedDesktopFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QAbstractEventDispatcher>

#include <gtest/gtest.h>

namespace {

using Application = DesktopApplications::Application;

const QString kMusic = QStringLiteral("audio/mpeg");

DesktopApplications &desktop()
{
    return DesktopApplications::standard();
}

QByteArray application(const QByteArray &name, const QByteArray &more = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + more;
}

QString defaultPath()
{
    const std::optional<Application> found = desktop().defaultForType(kMusic);
    return found ? found->filePath : QString();
}

// Each list in its place, in the precedence the freedesktop.org rules give them: the user's
// config folder, the system's, then the applications folders, each folder's lists for the
// current desktops before its plain one; defaults before added associations before the
// folders' caches. XDG_CURRENT_DESKTOP is read once per process: this runs in a child.
TEST(DesktopApplicationsTest, TheDefaultFollowsTheListsInPrecedenceOrder)
{
    if (!ChildTestRun::inChild()) {
        QString output;
        EXPECT_TRUE(ChildTestRun::runCurrentTest({{"XDG_CURRENT_DESKTOP", "Work:GNOME"}}, &output))
            << output.toStdString();
        return;
    }
    TemporaryXdgFolders folders;
    const QString home = PinnedDesktopFolders::configHome();
    const QString configDir = PinnedDesktopFolders::systemConfigDir();
    const QString userApps = PinnedDesktopFolders::userApplications();
    const QString systemApps = PinnedDesktopFolders::systemApplications();
    for (const char *id : {"alpha", "beta", "gamma", "delta"})
        ASSERT_TRUE(folders.writeDesktopFile(systemApps + QLatin1Char('/') + QLatin1String(id) + QStringLiteral(".desktop"),
                                             application(id)));
    ASSERT_TRUE(folders.writeDesktopFile(systemApps + QStringLiteral("/kde/epsilon.desktop"), application("epsilon")));
    EXPECT_TRUE(defaultPath().isEmpty()) << "nothing names a default";

    const struct {
        const char *step;
        QString file;
        QByteArray contents;
        QString expected;
    } steps[] = {
        {"the entries that claim the type, from a folder's cache", systemApps + QStringLiteral("/mimeinfo.cache"),
         "[MIME Cache]\naudio/mpeg=missing.desktop;delta.desktop;\n", systemApps + QStringLiteral("/delta.desktop")},
        {"added associations before the caches", configDir + QStringLiteral("/mimeapps.list"),
         "[Added Associations]\naudio/mpeg=gamma.desktop;\n", systemApps + QStringLiteral("/gamma.desktop")},
        {"removed by a higher list", home + QStringLiteral("/mimeapps.list"),
         "[Removed Associations]\naudio/mpeg=gamma.desktop;\n", systemApps + QStringLiteral("/delta.desktop")},
        {"a default before the associations; an entry in a subfolder", systemApps + QStringLiteral("/mimeapps.list"),
         "[Default Applications]\naudio/mpeg=kde-epsilon.desktop\n", systemApps + QStringLiteral("/kde/epsilon.desktop")},
        {"a higher list's default; a missing entry passed over", home + QStringLiteral("/mimeapps.list"),
         "[Default Applications]\naudio/mpeg=missing.desktop;beta.desktop;\ntext/plain=alpha.desktop\n",
         systemApps + QStringLiteral("/beta.desktop")},
        {"the desktop's own list first", home + QStringLiteral("/gnome-mimeapps.list"),
         "[Default Applications]\naudio/mpeg=alpha.desktop\n", systemApps + QStringLiteral("/alpha.desktop")},
        {"the first desktop's list before the second's", home + QStringLiteral("/work-mimeapps.list"),
         "[Default Applications]\naudio/mpeg=gamma.desktop\n", systemApps + QStringLiteral("/gamma.desktop")},
        {"the user's own entry of an id before the system's", userApps + QStringLiteral("/gamma.desktop"),
         application("gamma"), userApps + QStringLiteral("/gamma.desktop")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_TRUE(folders.writeDesktopFile(step.file, step.contents));
        EXPECT_TRUE(EventWait::until([&] { return defaultPath() == step.expected; })) << defaultPath().toStdString();
    }
    EXPECT_FALSE(desktop().defaultForType(QStringLiteral("video/x-none")));
}

// An application opens audio files when its entry names an audio type and its command line
// takes files or addresses: a music player's does; a browser's, a video player's, or one that
// takes no file, does not.
TEST(DesktopApplicationsTest, AnApplicationOpensAudioFilesWhenItNamesAudioAndTakesFiles)
{
    TemporaryXdgFolders folders;
    const struct {
        const char *id;
        QByteArray lines;
        bool opensAudio;
    } rows[] = {
        {"player-addresses", "Exec=true %U\nMimeType=audio/mpeg;audio/flac;\n", true},
        {"player-files", "Exec=true %F\nMimeType=application/ogg;audio/x-vorbis+ogg;\n", true},
        {"player-one-file", "Exec=true %f\nMimeType=audio/mpeg;\n", true},
        {"browser", "Exec=true %u\nMimeType=text/html;x-scheme-handler/https;\n", false},
        {"video-player", "Exec=true %U\nMimeType=video/mp4;\n", false},
        {"takes-nothing", "Exec=true\nMimeType=audio/mpeg;\n", false},
        {"names-no-type", "Exec=true %U\n", false},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(folders.writeDesktopFile(
            PinnedDesktopFolders::userApplications() + QLatin1Char('/') + QLatin1String(row.id) + QStringLiteral(".desktop"),
            "[Desktop Entry]\nType=Application\nName=" + QByteArray(row.id) + '\n' + row.lines));
    }
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        std::optional<Application> found;
        ASSERT_TRUE(EventWait::until([&] {
            found = desktop().application(QLatin1String(row.id) + QStringLiteral(".desktop"));
            return found.has_value();
        }));
        EXPECT_EQ(found->opensAudioFiles, row.opensAudio);
    }
}

// GLib counts an entry as installed only when it can run: not Hidden (deleted by the user),
// its TryExec and Exec programs found, an application. One that cannot run is never the
// default either, though a list names it first.
TEST(DesktopApplicationsTest, OnlyEntriesThatCanRunAreInstalled)
{
    TemporaryXdgFolders folders;
    const struct {
        const char *id;
        QByteArray contents;
        bool installed;
        QString name;
    } rows[] = {
        {"hidden", application("Hidden", "Hidden=true\n"), false, {}},
        {"tryexec-missing", application("Try", "TryExec=trovine-no-such-program\n"), false, {}},
        {"tryexec-found", application("Try Found", "TryExec=sh\n"), true, QStringLiteral("Try Found")},
        {"exec-missing", "[Desktop Entry]\nType=Application\nName=X\nExec=trovine-no-such-program %U\n", false, {}},
        {"link", "[Desktop Entry]\nType=Link\nName=L\nURL=file:///\n", false, {}},
        {"no-group", "Type=Application\nName=N\nExec=true\n", false, {}},
        {"nameless", "[Desktop Entry]\nType=Application\nExec=true\n", true, QString()},
        {"escaped", "# a comment\n[Desktop Entry]\nType=Application\nName=Player\\sOne\nExec=true\nActions=new;\n"
                    "[Desktop Action new]\nName=New\nExec=other\n",
         true, QStringLiteral("Player One")},
        // Written last: once it shows, the desktop has read every row.
        {"plain", application("Plain"), true, QStringLiteral("Plain")},
    };
    for (const auto &row : rows) {
        ASSERT_TRUE(folders.writeDesktopFile(
            PinnedDesktopFolders::userApplications() + QLatin1Char('/') + QLatin1String(row.id) + QStringLiteral(".desktop"),
            row.contents));
    }
    ASSERT_TRUE(EventWait::until([] { return desktop().application(QStringLiteral("plain.desktop")).has_value(); }));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        const QString id = QLatin1String(row.id) + QStringLiteral(".desktop");
        const std::optional<Application> found = desktop().application(id);
        ASSERT_EQ(found.has_value(), row.installed);
        if (!found)
            continue;
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->name, row.name);
        EXPECT_EQ(found->filePath, PinnedDesktopFolders::userApplications() + QLatin1Char('/') + id);
    }
    EXPECT_FALSE(desktop().application(QStringLiteral("trovine-missing.desktop")));
    EXPECT_FALSE(desktop().application(QStringLiteral("../applications/plain.desktop")));

    // Named first by the user's list, passed over: the next in the list, or what else is
    // associated with the type.
    const QString plain = PinnedDesktopFolders::userApplications() + QStringLiteral("/plain.desktop");
    const QString found = PinnedDesktopFolders::userApplications() + QStringLiteral("/tryexec-found.desktop");
    for (const auto &[list, expected] :
         {std::pair{QByteArray("[Default Applications]\naudio/mpeg=tryexec-missing.desktop;exec-missing.desktop;plain.desktop\n"), plain},
          std::pair{QByteArray("[Default Applications]\naudio/mpeg=hidden.desktop\n[Added Associations]\naudio/mpeg=tryexec-found.desktop\n"),
                    found}}) {
        SCOPED_TRACE(list.constData());
        ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::configHome() + QStringLiteral("/mimeapps.list"), list));
        EXPECT_TRUE(EventWait::until([&] { return defaultPath() == expected; })) << defaultPath().toStdString();
    }
}

TEST(DesktopApplicationsTest, TheNameIsTheOneForTheUsersLanguage)
{
    TemporaryXdgFolders folders;
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Player\nName[de]=Spieler\nName[fr_FR]=Lecteur\nExec=true\n";
    const struct {
        const char *id;
        QByteArray language;
        QString name;
    } rows[] = {
        {"in-german", "de_DE.UTF-8", QStringLiteral("Spieler")},
        {"in-french", "fr_FR", QStringLiteral("Lecteur")},
        {"in-french-of-canada", "fr_CA", QStringLiteral("Player")},
        {"untranslated", "C", QStringLiteral("Player")},
    };
    // One entry per language: an answer is kept for the run (the language does not change in one).
    for (const auto &row : rows) {
        ASSERT_TRUE(folders.writeDesktopFile(
            PinnedDesktopFolders::userApplications() + QLatin1Char('/') + QLatin1String(row.id) + QStringLiteral(".desktop"),
            entry));
    }
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        ScopedEnvironment environment;
        environment.set("LANGUAGE", row.language);
        const QString id = QLatin1String(row.id) + QStringLiteral(".desktop");
        ASSERT_TRUE(EventWait::until([&] { return desktop().application(id).has_value(); }));
        EXPECT_EQ(desktop().application(id)->name, row.name);
    }
}

// Asked for every row drawn, the desktop reads no file until its applications change.
TEST(DesktopApplicationsTest, AnswersAreKeptUntilTheApplicationsChange)
{
    TemporaryXdgFolders folders;
    ASSERT_FALSE(folders.writeDesktopEntry(QStringLiteral("trovine-kept"), QStringLiteral("First"), QStringLiteral("true")).isEmpty());
    ASSERT_TRUE(folders.setDefaultMusicPlayer(QStringLiteral("trovine-kept")));
    FileOpenWatch opens({PinnedDesktopFolders::userApplications(), PinnedDesktopFolders::configHome(),
                         PinnedDesktopFolders::systemApplications(), PinnedDesktopFolders::systemConfigDir()});
    ASSERT_TRUE(opens.isValid());
    QObject receiver;
    int changes = 0;
    QObject::connect(&desktop(), &DesktopApplications::changed, &receiver, [&] { ++changes; });

    // Worked out once (the list's change dropped what was known before it)...
    ASSERT_TRUE(desktop().application(QStringLiteral("trovine-kept.desktop")));
    opens.takeOpened();
    // ...and not again.
    for (int row = 0; row < 100; ++row) {
        ASSERT_EQ(desktop().defaultForType(kMusic)->name, QStringLiteral("First"));
        ASSERT_EQ(desktop().application(QStringLiteral("trovine-kept.desktop"))->name, QStringLiteral("First"));
        ASSERT_FALSE(desktop().application(QStringLiteral("trovine-missing.desktop")));
    }
    EXPECT_EQ(opens.takeOpened().join(u' ').toStdString(), "");

    // A new name on disk: GIO's monitor tells, the answers are dropped, the entry read again.
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::userApplications() + QStringLiteral("/trovine-kept.desktop"),
                                         application("Second")));
    ASSERT_TRUE(EventWait::until([&] { return changes > 0; }));
    opens.takeOpened();
    EXPECT_EQ(desktop().defaultForType(kMusic)->name, QStringLiteral("Second"));
    EXPECT_TRUE(opens.takeOpened().contains(PinnedDesktopFolders::userApplications() + QStringLiteral("/trovine-kept.desktop")));
}

// Without Qt's GLib event dispatcher nothing would run GLib's main context, where GIO's
// change monitor calls: a change is still seen. Qt chooses its dispatcher once per process.
TEST(DesktopApplicationsTest, ChangesAreSeenWhenQtDoesNotRunGlib)
{
    if (!ChildTestRun::inChild()) {
        // The tests' offscreen platform, as the desktop's, runs GLib's main context.
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
        QString output;
        EXPECT_TRUE(ChildTestRun::runCurrentTest({{"QT_NO_GLIB", "1"}}, &output)) << output.toStdString();
        return;
    }
    ASSERT_FALSE(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
    TemporaryXdgFolders folders;
    EXPECT_FALSE(desktop().defaultForType(kMusic));
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::userApplications() + QStringLiteral("/trovine-later.desktop"),
                                         application("Later")));
    ASSERT_TRUE(folders.writeDesktopFile(PinnedDesktopFolders::configHome() + QStringLiteral("/mimeapps.list"),
                                         "[Default Applications]\naudio/mpeg=trovine-later.desktop\n"));
    QObject receiver;
    int changes = 0;
    QObject::connect(&desktop(), &DesktopApplications::changed, &receiver, [&] { ++changes; });
    EXPECT_TRUE(EventWait::until([&] { return changes > 0; }, 10000));
    const std::optional<Application> found = desktop().defaultForType(kMusic);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("Later"));
}

} // namespace
