/*
 * Checks three steps between a desktop entry on disk and a command to run: reading the entry file,
 * splitting its Exec into arguments, and choosing the default entry for a type. The first two
 * tests run tables of cases, one on an entry filled in by hand, one on files it writes. The last
 * builds up folders step by step and asks for the default after each change. Its files stay in
 * place, so each expected path depends on those written before it and the steps can't be
 * reordered.
 */
#include "platform/DefaultApplications.h"
#include "platform/DesktopEntry.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders, then replaces what the file held. The file closes on return,
// so buffered bytes are written out before the caller has the path read.
bool writeFile(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

TEST(DesktopEntryTest, ExecIsSplitAndItsFieldCodesExpandedWithoutAShell)
{
    DesktopEntry entry;
    // These three fields are what the codes %c, %i and %k expand to below; %i gives two arguments,
    // --icon and the icon's name.
    entry.name = QStringLiteral("Music Player");
    entry.icon = QStringLiteral("player-icon");
    entry.path = QStringLiteral("/usr/share/applications/player.desktop");
    const struct {
        const char *exec;
        // An empty list stands for a refused command line. An empty argument is not a refusal:
        // player "" must give two arguments, the second empty. File codes such as %U vanish, since
        // no file is passed.
        QStringList arguments;
    } cases[] = {
        {"player %U", {QStringLiteral("player")}},
        {"player --new %f", {QStringLiteral("player"), QStringLiteral("--new")}},
        {"/opt/Player/bin/player %F --x", {QStringLiteral("/opt/Player/bin/player"), QStringLiteral("--x")}},
        {"player %i %c", {QStringLiteral("player"), QStringLiteral("--icon"), QStringLiteral("player-icon"),
                          QStringLiteral("Music Player")}},
        {"player --from=%k 100%%", {QStringLiteral("player"),
                                   QStringLiteral("--from=/usr/share/applications/player.desktop"),
                                   QStringLiteral("100%")}},
        {"\"/opt/My Player/player\" \"a \\\"q\\\" \\$HOME\"", {QStringLiteral("/opt/My Player/player"),
                                                             QStringLiteral("a \"q\" $HOME")}},
        {"player \"\"", {QStringLiteral("player"), QString()}},
        // Refused: what only a shell would make sense of, an open quote, an unknown code.
        {"player; rm -rf ~", {}},
        {"sh -c $HOME", {}},
        {"player `id`", {}},
        {"player \"open", {}},
        {"player %z", {}},
        {"player %", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        entry.exec = QString::fromUtf8(c.exec);
        // A refused line must give no arguments at all, not the part before the fault: "player %z"
        // may not yield "player".
        EXPECT_EQ(entry.execArguments(), c.arguments) << c.exec;
    }
}

TEST(DesktopEntryTest, OnlyAnApplicationEntryThatIsNotHiddenIsRead)
{
    TemporaryXdgFolders folders;
    ASSERT_TRUE(folders.isValid());
    const QString path = folders.root() + QStringLiteral("/entry.desktop");
    const struct {
        const char *text;
        // The name and exec of a row are compared only when this is true.
        bool read;
        const char *name;
        // Exec is expected as written, %U included; field codes are expanded later, by
        // execArguments().
        const char *exec;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Player\\sOne\nName[de]=Spieler\nExec=player %U\n", true,
         "Player One", "player %U"},
        {"# comment\n[Desktop Action new]\nExec=other\n[Desktop Entry]\nType=Application\nName=P\nExec=p\n", true,
         "P", "p"},
        {"[Desktop Entry]\nType=Link\nName=P\nURL=x\n", false, "", ""},
        {"[Desktop Entry]\nType=Application\nName=P\nExec=p\nHidden=true\n", false, "", ""},
        {"Type=Application\nName=P\nExec=p\n", false, "", ""},
    };
    for (const auto &c : cases) {
        // Every row overwrites the same path, so an answer remembered by path would fail from the
        // second row on.
        ASSERT_TRUE(writeFile(path, c.text));
        const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
        // Stops the test on a mismatch, so the fields below are read only from an entry that
        // exists.
        ASSERT_EQ(entry.has_value(), c.read) << c.text;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
        EXPECT_EQ(entry->exec, QString::fromUtf8(c.exec));
    }
    EXPECT_FALSE(DesktopEntry::read(folders.root() + QStringLiteral("/missing.desktop")));
}

TEST(DesktopEntryTest, TheDefaultApplicationFollowsTheListsInPrecedenceOrder)
{
    TemporaryXdgFolders folders;
    ASSERT_TRUE(folders.isValid());
    ScopedEnvironment environment;
    const QString configDir = folders.root() + QStringLiteral("/etc-xdg");
    const QString dataDir = folders.root() + QStringLiteral("/usr-share");
    // With one system folder of each kind, both under the temporary root, the full list of files
    // can be compared exactly.
    environment.set("XDG_CONFIG_DIRS", QFile::encodeName(configDir));
    environment.set("XDG_DATA_DIRS", QFile::encodeName(dataDir));
    environment.set("XDG_CURRENT_DESKTOP", "Work:GNOME");

    const QString home = folders.configHome();
    const QString userApps = folders.dataHome() + QStringLiteral("/applications");
    const QString systemApps = dataDir + QStringLiteral("/applications");
    // Four folders with three names each give twelve paths. "Work:GNOME" becomes the lower-case
    // prefixes work- and gnome-, in that order, before the plain name. The paths are expected
    // before the test has written any of these lists.
    EXPECT_EQ(DefaultApplications::listFiles(),
              (QStringList{home + QStringLiteral("/work-mimeapps.list"), home + QStringLiteral("/gnome-mimeapps.list"),
                           home + QStringLiteral("/mimeapps.list"), configDir + QStringLiteral("/work-mimeapps.list"),
                           configDir + QStringLiteral("/gnome-mimeapps.list"), configDir + QStringLiteral("/mimeapps.list"),
                           userApps + QStringLiteral("/work-mimeapps.list"), userApps + QStringLiteral("/gnome-mimeapps.list"),
                           userApps + QStringLiteral("/mimeapps.list"), systemApps + QStringLiteral("/work-mimeapps.list"),
                           systemApps + QStringLiteral("/gnome-mimeapps.list"), systemApps + QStringLiteral("/mimeapps.list")}));

    // One text serves for all entries, because only the path of the chosen one is compared.
    const QByteArray app = "[Desktop Entry]\nType=Application\nName=X\nExec=x\n";
    for (const char *id : {"alpha.desktop", "beta.desktop", "gamma.desktop", "delta.desktop"})
        ASSERT_TRUE(writeFile(systemApps + QLatin1Char('/') + QLatin1String(id), app));
    // An entry in a subfolder has the folder in its id: kde/epsilon.desktop is named
    // kde-epsilon.desktop in the lists.
    ASSERT_TRUE(writeFile(systemApps + QStringLiteral("/kde/epsilon.desktop"), app));
    const QString audio = QStringLiteral("audio/mpeg");

    // Nothing configured: the entries that claim the type, from the folders' caches.
    EXPECT_TRUE(DefaultApplications::defaultEntryPath(audio).isEmpty());
    // The entries alone made no default; the cache has to name one. No file exists for
    // missing.desktop, so the second id is taken.
    ASSERT_TRUE(writeFile(systemApps + QStringLiteral("/mimeinfo.cache"),
                          "[MIME Cache]\naudio/mpeg=missing.desktop;delta.desktop;\n"));
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/delta.desktop"));

    // Added associations come before the caches; defaults before both.
    ASSERT_TRUE(writeFile(configDir + QStringLiteral("/mimeapps.list"),
                          "[Added Associations]\naudio/mpeg=gamma.desktop;\n"));
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/gamma.desktop"));
    // This is the last of the twelve lists, yet its default beats the association added in a
    // higher one: defaults are looked up through all lists before any association counts.
    ASSERT_TRUE(writeFile(systemApps + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\naudio/mpeg=kde-epsilon.desktop\n"));
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/kde/epsilon.desktop"));

    // A higher file wins; a missing entry is passed over; the desktop's own list comes first.
    ASSERT_TRUE(writeFile(home + QStringLiteral("/mimeapps.list"),
                          "[Default Applications]\naudio/mpeg=missing.desktop;beta.desktop;\ntext/plain=alpha.desktop\n"));
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/beta.desktop"));
    ASSERT_TRUE(writeFile(home + QStringLiteral("/gnome-mimeapps.list"),
                          "[Default Applications]\naudio/mpeg=alpha.desktop\n"));
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/alpha.desktop"));

    // Removed by the same or a higher file: not the default even when a lower file says so.
    ASSERT_TRUE(writeFile(home + QStringLiteral("/work-mimeapps.list"),
                          "[Removed Associations]\naudio/mpeg=alpha.desktop;beta.desktop;kde-epsilon.desktop;\n"));
    // The removals rule out the defaults of three lists: alpha, beta and kde-epsilon. What remains
    // is gamma, added in the system's config folder, which comes before delta from the cache.
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), systemApps + QStringLiteral("/gamma.desktop"));
    // A user's own entry of the same id overrides the system's.
    ASSERT_TRUE(writeFile(userApps + QStringLiteral("/gamma.desktop"), app));
    // The id still resolves to gamma; only the folder it is found in changes.
    EXPECT_EQ(DefaultApplications::defaultEntryPath(audio), userApps + QStringLiteral("/gamma.desktop"));
    EXPECT_TRUE(DefaultApplications::defaultEntryPath(QStringLiteral("video/x-none")).isEmpty());
}

} // namespace
