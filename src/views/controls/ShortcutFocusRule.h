#pragma once

#include <Qt>

class HotkeyManager;
class QWidget;

// The keyboard shortcuts watch every key press of the application, so they must be silent
// while the user types. The rule has two steps, and every place that applies it (the text
// fields here, the background views, the application shell and the settings panes) performs
// them through this helper:
//
//   switchOff()  assigns false to HotkeyManager::hotkeysEnabled.
//   restore()    reads the user default "Hotkeys Enabled" and assigns it when it holds a
//                Boolean or a number (zero is false); when it is missing or holds anything
//                else, the switch stays as it is. Then the keyboard focus leaves the text,
//                which ends the editing in that window.
//
// Every assignment, by either step, also ends a running shortcut recording
// ("HotkeyManagerStoppedRecording"). Main thread only.
namespace ShortcutFocusRule {

void switchOff();

// The restore step. The focus goes to `container` when one is given; otherwise the widget of
// `window` that holds the focus gives it up, so the window itself has it. With neither, only
// the switch is restored.
void restore(QWidget *container, QWidget *window = nullptr);

// Whether a text field that took the keyboard focus for `reason` switches the shortcuts
// off on that account: the user moved into it with Tab, Backtab or a label's mnemonic. A
// mouse press switches them off in the press itself. The focus a window hands its first field
// when it is activated, the focus a closing popup gives back and focus set by code do not.
bool switchesOffOnFocus(Qt::FocusReason reason);

// The manager both steps act on: the shared one, unless a test installed another (not owned;
// nullptr puts the shared one back).
void installManager(HotkeyManager *manager);

} // namespace ShortcutFocusRule
