#pragma once

#include "platform/KeyDown.h"

#include <QObject>

#include <functional>

class QKeyEvent;

// The application's key-down monitor: an event filter on the application object that sees
// every key press of the application's windows before their widgets, and before Qt's own
// shortcuts act on it, and may consume it.
//
// Qt asks the focused object about each key press with a ShortcutOverride event before it
// tries its shortcuts, then delivers the KeyPress itself when no shortcut took it. The
// monitor asks its handler twice: at the ShortcutOverride with Phase::Claim ("would you
// consume this?", changing nothing; a claimed key is kept from Qt's shortcuts), and at the
// KeyPress with Phase::Deliver (act; true consumes the key, no widget sees it). The two
// answers must agree. Each event is looked at once, at the window that receives it first;
// its forwarding to the widgets inside is left alone.
//
// Key presses of modifier keys alone (Shift, Ctrl, Alt, Super, AltGr, Caps Lock, Num Lock)
// and presses without a physical key (text from an input method) are never handed on.
//
// Made, used and destroyed on the main thread. Installed at construction, removed at
// destruction.
class LocalKeyMonitor : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Claim, Deliver };
    using Handler = std::function<bool(const KeyDown &keyDown, Phase phase)>;

    explicit LocalKeyMonitor(Handler handler, QObject *parent = nullptr);
    ~LocalKeyMonitor() override;

    // The key-down of a key event in the program's form, or a key code of 0 when the event
    // names no physical key or only a modifier key.
    static KeyDown keyDownFromEvent(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler m_handler;
};
