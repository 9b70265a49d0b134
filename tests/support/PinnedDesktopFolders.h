#pragma once

#include <QString>

// The folders where GLib, and so GIO (DesktopApplications), looks for the desktop's
// applications and their lists, for the whole test program.
//
// GLib reads XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CONFIG_DIRS and XDG_DATA_DIRS once, at its
// first use in a process, and keeps them; the tests' own XDG folders (TemporaryXdgFolders)
// change with every test. So the test main points GLib, before anything uses it, at folders
// of the run that nothing else writes in, and puts the variables back as they were: Qt
// (QStandardPaths) still reads them afresh and sees each test's folders. GLib sees none of
// the machine's own applications. Tests write there through TemporaryXdgFolders, which
// removes what it wrote; a test that needs GLib to see other folders (or another
// XDG_CURRENT_DESKTOP, also read once) runs in a child process (ChildTestRun).
namespace PinnedDesktopFolders {

// Points GLib at <root>/config, <root>/data (with its applications folder),
// <root>/system-config and <root>/system-data (with its applications folder), made here.
// Fatal when GLib had read its folders already. Main thread, before any other thread runs.
void pin(const QString &root);
bool isPinned();

QString configHome();
QString dataHome();
QString systemConfigDir();
QString systemDataDir();
// <dataHome>/applications and <systemDataDir>/applications.
QString userApplications();
QString systemApplications();

} // namespace PinnedDesktopFolders
