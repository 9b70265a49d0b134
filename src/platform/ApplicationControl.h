#pragma once

#include <QtGlobal>

// What the keyboard shortcuts do to the application as a whole: ask whether it is in front,
// bring it forward, put its windows away, quit. Main thread only.
class ApplicationControl
{
public:
    virtual ~ApplicationControl() = default;

    // One of the application's windows has the keyboard focus.
    virtual bool isActive() const = 0;
    // Prepares the application to come forward for a key press made in another program:
    // the windows it shows or raises next count as answering that press. `userTime` is the
    // X server time of the press (0: none known); window managers give the focus only to a
    // window whose activation is newer than the user's last action elsewhere. Shows and
    // raises no window by itself.
    virtual void activateIgnoringOtherApps(quint32 userTime) = 0;
    // Hides every window of the application (the tray icon stays).
    virtual void hide() = 0;
    // Quits cleanly: the application's termination steps run as for its own Quit command.
    virtual void terminate() = 0;

    // The running application's (QtApplicationControl), made on first use.
    static ApplicationControl &standard();
};
