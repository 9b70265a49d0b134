#pragma once

#include "support/ScopedEnvironment.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Points the XDG base folders at fresh sub-folders of one temporary folder for as long as
// it lives, and puts the previous environment back (set or unset) when it goes:
//   XDG_CONFIG_HOME  <tmp>/config      XDG_DATA_HOME  <tmp>/data
//   XDG_CACHE_HOME   <tmp>/cache       XDG_RUNTIME_DIR  <tmp>/runtime (0700), on request
// QStandardPaths reads these variables on every call, so code under test (the user
// defaults, the store, the art cache) lands in the temporary folder. GLib reads them once
// per process: the desktop's applications are written to the folders pinned for it instead
// (below).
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

    ~TemporaryXdgFolders();

    TemporaryXdgFolders(const TemporaryXdgFolders &) = delete;
    TemporaryXdgFolders &operator=(const TemporaryXdgFolders &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    // Empty unless RuntimeDir::Redirect was asked for.
    QString runtimeDir() const;

    // The desktop's applications, as GLib finds them in the folders pinned for the whole
    // program (PinnedDesktopFolders): what is written through these is removed again when
    // this goes, and the desktop (DesktopApplications::standard()) is waited for until it
    // has forgotten it, so the next test starts from an empty desktop.
    //
    // Writes `contents` to `path`, a file in the pinned folders, replacing it at once (never
    // seen half-written). False when it is outside them or cannot be written. The desktop
    // sees it a moment later, once GIO's file monitor has told: wait on what it shows.
    bool writeDesktopFile(const QString &path, const QByteArray &contents);
    // Writes applications/<id>.desktop in the user's pinned data folder: an application
    // called `name` that runs `exec` (a program that exists: GLib counts an entry whose
    // program is missing as not installed) and names the MIME types `mimeTypes`, and waits
    // until the desktop shows it. Returns its path, empty when it cannot be written or the
    // desktop did not show it in time.
    QString writeDesktopEntry(const QString &id, const QString &name, const QString &exec,
                              const QStringList &mimeTypes = {});
    // Names the entry <id>.desktop, which must be installed, the user's default application
    // for audio/mpeg (the desktop's music player) in the pinned mimeapps.list, and waits until
    // the desktop names it; an empty id leaves the list without a default, and waits until
    // the desktop names none. False when the list cannot be written or the desktop did not
    // take it in time.
    bool setDefaultMusicPlayer(const QString &id);

private:
    void point(const char *name, const QString &folder);

    QTemporaryDir m_root;
    bool m_runtimeRedirected = false;
    ScopedEnvironment m_environment;
    QStringList m_desktopFiles; // written in the pinned folders, in order
};
