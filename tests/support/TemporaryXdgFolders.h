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

private:
    void point(const char *name, const QString &folder);

    QTemporaryDir m_root;
    bool m_runtimeRedirected = false;
    ScopedEnvironment m_environment;
};
