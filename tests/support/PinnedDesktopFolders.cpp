/*
 * Makes GLib fix its config and data folders to ones under a single root, by setting the XDG
 * variables briefly and calling GLib's getters while they hold. The root is the one piece of
 * shared state: each path is built from it, so paths are empty until pin() has run, and it can be
 * set once per process.
 */
#include "support/PinnedDesktopFolders.h"

#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>

#include <glib.h>

namespace PinnedDesktopFolders {

namespace {

QString g_root;

QString underRoot(const char *name)
{
    return g_root.isEmpty() ? QString() : g_root + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

void pin(const QString &root)
{
    if (!g_root.isEmpty())
        qFatal("PinnedDesktopFolders: GLib's folders are pinned already");
    // Set before the loop, because the folder functions below build their paths from it.
    g_root = root;
    // Making the two applications folders also makes their parents, the data and system data
    // folders, so those are not listed.
    for (const QString &folder : {userApplications(), systemApplications(), configHome(), systemConfigDir()}) {
        if (!QDir().mkpath(folder))
            qFatal("PinnedDesktopFolders: cannot make %s", qPrintable(folder));
    }
    {
        // Only for as long as GLib reads them.
        ScopedEnvironment environment;
        environment.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
        environment.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        environment.set("XDG_CONFIG_DIRS", QFile::encodeName(systemConfigDir()));
        environment.set("XDG_DATA_DIRS", QFile::encodeName(systemDataDir()));
        const auto only = [](const gchar *const *folders, const QString &folder) {
            return folders && folders[0] && QFile::decodeName(folders[0]) == folder && !folders[1];
        };
        // These calls are what makes GLib read the variables, so they must stay inside this block.
        // Values cached by an earlier read would differ from ours and end the program.
        if (QFile::decodeName(g_get_user_config_dir()) != configHome()
            || QFile::decodeName(g_get_user_data_dir()) != dataHome()
            || !only(g_get_system_config_dirs(), systemConfigDir()) || !only(g_get_system_data_dirs(), systemDataDir()))
            qFatal("PinnedDesktopFolders: GLib read its XDG folders before the test program pinned them");
    }
}

bool isPinned()
{
    return !g_root.isEmpty();
}

QString configHome()
{
    return underRoot("config");
}

QString dataHome()
{
    return underRoot("data");
}

QString systemConfigDir()
{
    return underRoot("system-config");
}

QString systemDataDir()
{
    return underRoot("system-data");
}

QString userApplications()
{
    return isPinned() ? dataHome() + QStringLiteral("/applications") : QString();
}

QString systemApplications()
{
    return isPinned() ? systemDataDir() + QStringLiteral("/applications") : QString();
}

} // namespace PinnedDesktopFolders
