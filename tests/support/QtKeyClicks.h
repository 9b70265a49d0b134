#pragma once

#include <QString>
#include <QtGlobal>

class QWindow;

// Key presses fed into Qt's input path as a platform plugin feeds them (the window-system
// interface, delivered at once): Qt offers each press to its shortcuts (ShortcutOverride)
// before it delivers the KeyPress to the window and its focus widget. The native scan code is
// the XKB keycode, as on X11 and Wayland.
namespace QtKeyClicks {

// Press and release. Returns whether the press was accepted (by a widget, a shortcut or a
// filter that consumed it).
bool click(QWindow *window, quint32 nativeScanCode, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString &text = QString());

} // namespace QtKeyClicks
