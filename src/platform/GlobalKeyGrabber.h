#pragma once

#include "platform/KeyDown.h"

#include <QList>
#include <QObject>

#include <memory>

// The system-wide key-down monitor of an X11 session: it takes chosen key combinations from
// every other program (passive grabs on the root window) and reports each press of one.
//
// Unlike a monitor that only watches, a grab keeps the key from the program that has the
// focus, Trovine's own windows included; the owner holds grabs only while it wants the
// combinations to act everywhere.
//
// Wayland has no such facility, and Wayland's X11 compatibility server only sees the keys
// typed into X11 windows; no grabber is made there.
//
// Main thread only. keyPressed is emitted on the main thread, from the event loop, never from
// inside a call to the grabber.
class GlobalKeyGrabber : public QObject
{
    Q_OBJECT

public:
    struct Combination {
        quint16 keyCode = 0;
        quint64 modifierFlags = 0; // KeyModifierFlags: Shift, Ctrl, Alt and Super only
        friend bool operator==(const Combination &, const Combination &) = default;
    };

    // Whether a session lets this program take a key from all others: Qt shows the program's
    // windows on X11 ("xcb"), a display is named, and the session is no Wayland session
    // (neither WAYLAND_DISPLAY nor XDG_SESSION_TYPE "wayland"). Under any other Qt platform
    // (Wayland, offscreen) no grab would concern the program's windows.
    static bool sessionAllowsGrabs(const QString &qtPlatform, const QByteArray &display,
                                   const QByteArray &waylandDisplay, const QByteArray &sessionType);
    // The same for this process: its Qt platform and its environment.
    static bool sessionAllowsGrabs();
    // The grabber of this session, connected to $DISPLAY; null when the session allows no
    // grabs or the display cannot be reached.
    static std::unique_ptr<GlobalKeyGrabber> create();

    using QObject::QObject;

    // Holds grabs of exactly these combinations from now on, whatever Caps Lock and Num Lock
    // are, and releases every other grab. A combination another program holds is left out
    // (and logged once); one that cannot be grabbed at all (a key code beyond the server's
    // range, a modifier the keyboard lacks) is left out silently. When this returns, the
    // server holds and has released what it says.
    virtual void setCombinations(const QList<Combination> &combinations) = 0;
    // The combinations held now.
    virtual QList<Combination> heldCombinations() const = 0;
    // Reports every key press the server sent before this call (a round trip to the server).
    virtual void synchronize() = 0;

Q_SIGNALS:
    // A press of a held combination. The flags are the whole modifier state of the press,
    // Caps Lock included.
    void keyPressed(const KeyDown &keyDown);
};
