#pragma once

#include "support/ScopedEnvironment.h"

#include <QString>
#include <QTemporaryDir>

// Points the XDG base folders at fresh sub-folders of one temporary folder for as long as
// it lives, and puts the previous environment back (set or unset) when it goes:
//   XDG_CONFIG_HOME  <tmp>/config      XDG_DATA_HOME  <tmp>/data
//   XDG_CACHE_HOME   <tmp>/cache       XDG_RUNTIME_DIR  <tmp>/runtime (0700), on request
// QStandardPaths reads these variables on every call, so code under test (the user
// defaults, the store, the art cache) lands in the temporary folder.
//
// XDG_RUNTIME_DIR is left alone unless asked for: the session bus and the display server
// are found through it when their own variables are unset, and a connection made before
// the switch would keep pointing at the old place anyway. Tests of lock files and sockets
// that live there ask for it.
//
// The environment is process-wide: create and destroy this on the main thread, while no
// other thread of the test reads the environment. Usable as a member of a gtest fixture.
class TemporaryXdgFolders
{
public:
    enum class RuntimeDir { Keep, Redirect };

    explicit TemporaryXdgFolders(RuntimeDir runtime = RuntimeDir::Keep);

    TemporaryXdgFolders(const TemporaryXdgFolders &) = delete;
    TemporaryXdgFolders &operator=(const TemporaryXdgFolders &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    // Empty unless RuntimeDir::Redirect was asked for.
    QString runtimeDir() const;

    // The desktop's applications as the test writes them, and nothing of the machine's own:
    // the system's data and config folders (XDG_DATA_DIRS, XDG_CONFIG_DIRS) point at nothing
    // for as long as this lives.
    void hideSystemFolders();
    // Writes applications/<id>.desktop in the data folder: an application called `name` that
    // runs `exec`. Returns its path, empty when it cannot be written.
    QString writeDesktopEntry(const QString &id, const QString &name, const QString &exec) const;
    // Names the entry <id>.desktop the user's default application for audio/mpeg (the desktop's
    // music player); an empty id leaves the user's list without a default. False when the list
    // cannot be written.
    bool setDefaultMusicPlayer(const QString &id) const;

private:
    void point(const char *name, const QString &folder);

    QTemporaryDir m_root;
    bool m_runtimeRedirected = false;
    ScopedEnvironment m_environment;
};
