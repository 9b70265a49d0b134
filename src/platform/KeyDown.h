#pragma once

#include <QtGlobal>

// One key-down as the key monitors (LocalKeyMonitor, GlobalKeyGrabber) hand it on.
//
// Key codes name physical keys: XKB keycodes, the kernel's evdev code + 8, which is what
// QKeyEvent::nativeScanCode() gives on X11 and on Wayland and what X key grabs take (Escape
// is 9, the A key 38). The code stays the same whatever the keyboard layout makes of the key.
//
// The modifier state is written in the program's flag bits (KeyModifierFlags below), the
// form in which the shortcut lists are stored. A modifier key pressed alone is no key-down:
// the monitors never report one.
struct KeyDown {
    quint16 keyCode = 0;
    quint64 modifierFlags = 0;
    // X server time of the press, for a press that came from an X server; 0 otherwise.
    quint32 timestamp = 0;
};

// The modifier bits of KeyDown::modifierFlags and of every stored shortcut. The values are
// fixed by the stored shortcut lists and must never change.
namespace KeyModifierFlags {

inline constexpr quint64 kCapsLock = 0x10000;
inline constexpr quint64 kShift = 0x20000;
inline constexpr quint64 kControl = 0x40000;
inline constexpr quint64 kAlt = 0x80000;
inline constexpr quint64 kSuper = 0x100000;
// A key of the numeric keypad.
inline constexpr quint64 kNumericPad = 0x200000;
// Never produced here; stored lists may hold it, and it then takes part in comparisons.
inline constexpr quint64 kHelp = 0x400000;
inline constexpr quint64 kFunction = 0x800000;

} // namespace KeyModifierFlags
