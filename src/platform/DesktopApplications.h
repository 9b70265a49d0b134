#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The applications installed on the desktop, as their desktop entries (".desktop" files in
// the applications folders of the XDG data folders) describe them, and the desktop's default
// application for a MIME type (the "mimeapps.list" files of the XDG config and applications
// folders, then each applications folder's "mimeinfo.cache"). The freedesktop.org rules are
// the desktop's own library's to follow (GIO: GioDesktopApplications), among them those a
// hand-written reader tends to leave out: an entry whose TryExec program is missing, that is
// Hidden, or whose Exec program is missing is not installed; a Terminal=true application is
// started in a terminal; a DBusActivatable one is activated over the session bus; the name
// shown is the one translated for the user's language (Name[xx]).
//
// Entry ids are file names with their ".desktop" ending ("org.example.Player.desktop"); an
// entry in a subfolder is named with dashes ("kde-player.desktop" for "kde/player.desktop").
//
// Answers are kept: an id or a type is looked up once, and again only after `changed`, so a
// caller may ask for every row it draws without a file being read. Main thread.
class DesktopApplications : public QObject
{
    Q_OBJECT
public:
    struct Application {
        QString id;
        // As the desktop shows it to the user, for the user's language; empty when the entry
        // gives no name.
        QString name;
        QString filePath;
        // Whether it opens audio files: its entry names an audio MIME type ("audio/...") and
        // its Exec line takes files or addresses (%f, %F, %u, %U). A browser's entry names web
        // types only; a settings panel's takes nothing.
        bool opensAudioFiles = false;
    };

    using QObject::QObject;

    // The desktop's default application for `mimeType`: the first installed entry the lists
    // name for it, in their precedence. None when no installed entry is named.
    virtual std::optional<Application> defaultForType(const QString &mimeType) = 0;
    // The installed application of entry `id`; none when no such entry is installed.
    virtual std::optional<Application> application(const QString &id) = 0;
    // Starts the application of entry `id` as its entry says, opening no file, detached: the
    // caller never waits for it and it outlives the caller (its standard input is /dev/null,
    // and it runs in a session of its own, apart from the caller's terminal).
    // The entry is read afresh. False, with the desktop's reason in `error`, when it cannot
    // be started: it is not installed, it names no command, it needs a terminal and none is
    // found. A D-Bus activation is asked without waiting for the answer, as a program is
    // started without waiting for it to come up: one that never comes is not seen here.
    virtual bool launch(const QString &id, QString *error = nullptr) = 0;
    // Opens the file addresses `addresses` ("file:///...") with the application of entry
    // `id`, as a file manager's "Open With" does: started as launch() starts it, with the
    // addresses where its Exec line takes files (%U, %F and their single forms; a
    // D-Bus-activatable application is asked to Open them). False, with the desktop's reason
    // in `error`, as for launch().
    virtual bool open(const QString &id, const QStringList &addresses, QString *error = nullptr) = 0;

    // The desktop's applications through GIO, made on first use.
    static DesktopApplications &standard();

    // The entry id of `name`, given with or without its ".desktop" ending (an MPRIS
    // DesktopEntry names it without); empty for an empty name.
    static QString entryId(const QString &name);
    // The entry's name without its ".desktop" ending: the name a GApplication owns on the session
    // bus, for an id that is one.
    static QString entryName(const QString &id);

Q_SIGNALS:
    // The installed applications or the lists changed on disk (GIO's file monitors saw it):
    // the kept answers are dropped before this comes.
    void changed();
};
