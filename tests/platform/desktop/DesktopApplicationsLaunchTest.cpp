// Starting the desktop's applications through GIO, for real: programs of the test write down
// that they ran, a stand-in terminal lies on PATH, a stand-in application owns its name on the
// session bus of the run.

#include "platform/DesktopApplications.h"
#include "support/EventWait.h"
#include "support/FakeDesktopApplication.h"
#include "support/MarkerProgram.h"
#include "support/PinnedDesktopFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryXdgFolders.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

DesktopApplications &desktop()
{
    return DesktopApplications::standard();
}

class DesktopApplicationsLaunchTest : public ::testing::Test
{
protected:
    // Writes applications/<id>.desktop and waits until the desktop shows it.
    void install(const QString &id, const QByteArray &entry)
    {
        ASSERT_TRUE(m_folders.writeDesktopFile(
            PinnedDesktopFolders::userApplications() + QLatin1Char('/') + id + QStringLiteral(".desktop"), entry));
        ASSERT_TRUE(EventWait::until([&] { return desktop().application(id + QStringLiteral(".desktop")).has_value(); }));
    }

    static QByteArray entry(const QString &exec, const QByteArray &more = {})
    {
        return "[Desktop Entry]\nType=Application\nName=Player\nExec=" + exec.toUtf8() + "\n" + more;
    }

    TemporaryXdgFolders m_folders;
};

TEST_F(DesktopApplicationsLaunchTest, AnEntryIsStartedAsItsExecSaysOpeningNoFile)
{
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("trovine-started"),
                                    entry(program.path() + QStringLiteral(" --from-entry \"two words\" %U"))));

    QString error;
    EXPECT_TRUE(desktop().launch(QStringLiteral("trovine-started.desktop"), &error)) << error.toStdString();
    ASSERT_TRUE(program.waitForRun());
    EXPECT_EQ(program.arguments(), (QStringList{QStringLiteral("--from-entry"), QStringLiteral("two words")}));
    EXPECT_EQ(program.input(), QStringLiteral("/dev/null"));
    // On its own: a Ctrl+C to our terminal reaches our process group and session only.
    ASSERT_GT(program.processGroup(), 0);
    EXPECT_NE(program.processGroup(), qint64(getpgrp()));
    EXPECT_NE(program.session(), qint64(getsid(0)));
}

// GLib 2.74 looks for a terminal by name on PATH, gnome-terminal first, and hands it the
// command after "--".
TEST_F(DesktopApplicationsLaunchTest, ATerminalEntryIsStartedInATerminal)
{
    MarkerProgram terminal(QStringLiteral("gnome-terminal"), MarkerProgram::Then::RunTheRest);
    MarkerProgram program;
    ASSERT_TRUE(terminal.isValid() && program.isValid());
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(terminal.folder()) + ':' + qgetenv("PATH"));
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("trovine-in-terminal"),
                                    entry(program.path() + QStringLiteral(" --inside"), "Terminal=true\n")));

    QString error;
    EXPECT_TRUE(desktop().launch(QStringLiteral("trovine-in-terminal.desktop"), &error)) << error.toStdString();
    ASSERT_TRUE(terminal.waitForRun());
    EXPECT_EQ(terminal.arguments(), (QStringList{QStringLiteral("--"), program.path(), QStringLiteral("--inside")}));
    ASSERT_TRUE(program.waitForRun());
    EXPECT_EQ(program.arguments(), QStringList{QStringLiteral("--inside")});
}

// An entry whose id is its application's bus name and that says DBusActivatable=true is
// activated over the session bus (org.freedesktop.Application.Activate); its Exec is not run.
TEST_F(DesktopApplicationsLaunchTest, ADBusActivatableEntryIsActivatedOverTheSessionBus)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
    FakeDesktopApplication application;
    ASSERT_TRUE(application.isReady());
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_NO_FATAL_FAILURE(install(application.busName(), entry(program.path(), "DBusActivatable=true\n")));

    QString error;
    EXPECT_TRUE(desktop().launch(application.busName() + QStringLiteral(".desktop"), &error)) << error.toStdString();
    ASSERT_TRUE(EventWait::until([&] { return !application.calls().isEmpty(); }));
    EXPECT_EQ(application.calls(), QStringList{QStringLiteral("Activate")});
    EXPECT_FALSE(program.hasRun());
}

TEST_F(DesktopApplicationsLaunchTest, WhatCannotStartIsRefusedWithTheReason)
{
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    QTemporaryDir noTerminals;
    ASSERT_TRUE(noTerminals.isValid());
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("trovine-needs-terminal"), entry(program.path(), "Terminal=true\n")));
    ASSERT_NO_FATAL_FAILURE(install(QStringLiteral("trovine-no-command"), "[Desktop Entry]\nType=Application\nName=Player\n"));

    const struct {
        const char *name;
        QString id;
        QString reasonNames; // a word the reason holds
    } rows[] = {
        {"no such entry", QStringLiteral("trovine-missing.desktop"), QStringLiteral("trovine-missing.desktop")},
        {"no terminal on PATH", QStringLiteral("trovine-needs-terminal.desktop"), QStringLiteral("terminal")},
        {"no command", QStringLiteral("trovine-no-command.desktop"), QStringLiteral("Exec")},
    };
    ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(noTerminals.path()));
    environment.set("LANGUAGE", "C");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(desktop().launch(row.id, &error));
        EXPECT_TRUE(error.contains(row.reasonNames)) << error.toStdString();
    }
    EXPECT_FALSE(program.hasRun());
}

} // namespace
