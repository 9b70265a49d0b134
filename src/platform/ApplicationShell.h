#pragma once

// The platform floor: one small interface per desktop service (tray, notifications, MPRIS,
// logind, Avahi, keychain, web pages, store, defaults, folders, music library), each with its
// Linux implementation, and the threading and HTTP kit the floors above share.

#include <QString>

struct UserNotification;

// What core code asks of the application shell (the application delegate), which owns the
// status item and the delivery of user notifications. Core code reaches the shell through
// this interface only, so that it needs nothing of the shell's widgets.
class ApplicationShell
{
public:
    virtual ~ApplicationShell() = default;

    // Gives `text` to the status item as its artist-and-song text (empty: no track text).
    // Main thread.
    virtual void updateStatusItemText(const QString &text) = 0;

    // Shows `notification` to the user unless the shell's settings hold it back (see the
    // shell's own rules). Main thread.
    virtual void processUserNotification(const UserNotification &notification) = 0;

    // The user asked to quit (the tray menu, the panel's ×, the Quit shortcut): the shell's
    // quit check runs (the last save of the favourites, and the question when it fails), and
    // the application quits unless the user chose to stay. A shell without a check quits at
    // once. Main thread.
    virtual void terminate();

    // The shell of the running application, or null before the application installed one
    // (as in most tests: then nothing is shown). Readable from any thread.
    static ApplicationShell *application();
    // Installed by the application delegate when it is made; null removes it.
    static void setApplication(ApplicationShell *shell);
};
