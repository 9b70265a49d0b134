#pragma once

#include "platform/KeyDown.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class Hotkey;
// Records are shared by the lists and the recording state and never change after creation.
using HotkeyPtr = std::shared_ptr<const Hotkey>;

// One keyboard shortcut: the key combination and the command it runs.
//
// Stored form (an entry of the lists in the user default "Hotkeys" and in the bundled
// "Defaults.plist"), a dictionary of four values:
//   "text"     string   the shortcut as the user sees it: "Ctrl+Alt+M"
//   "keyCode"  integer  the physical key, an XKB keycode 0 to 65535 (KeyDown)
//   "flags"    integer  the modifier bits, normalised (normalizedFlags); an unsigned 64-bit
//                       value, written bit for bit as a signed one, so a value beyond the
//                       signed range reads back unchanged
//   "type"     integer  the raw value of the command's HotkeyType; not checked here
class Hotkey
{
public:
    static constexpr char kTextKey[] = "text";
    static constexpr char kKeyCodeKey[] = "keyCode";
    static constexpr char kFlagsKey[] = "flags";
    static constexpr char kTypeKey[] = "type";

    // The modifier bits every comparison keeps: Shift, Ctrl, Alt, Super, Help and bits 24 to
    // 31. Caps Lock, the numeric keypad and function bits never count, so a shortcut acts
    // whatever the Caps Lock state and a keypad key matches its entry.
    static constexpr quint64 kNormalizedFlagsMask = KeyModifierFlags::kShift | KeyModifierFlags::kControl
                                                   | KeyModifierFlags::kAlt | KeyModifierFlags::kSuper
                                                   | KeyModifierFlags::kHelp | 0xFF000000;

    Hotkey(const QString &text, quint16 keyCode, quint64 flagsRawValue, qint64 typeRawValue);

    const QString &text() const { return m_text; }
    quint16 keyCode() const { return m_keyCode; }
    quint64 flags() const { return m_flags; }
    qint64 type() const { return m_type; }

    // The same key combination, whatever the text and the command.
    friend bool operator==(const Hotkey &a, const Hotkey &b)
    {
        return a.m_keyCode == b.m_keyCode && a.m_flags == b.m_flags;
    }

    QVariantMap dictionary() const;
    // The record of a stored entry; null when the entry is no dictionary, a value is missing
    // or of another kind (text not a string, a number not an integer or real), or the key
    // code lies outside 0 to 65535.
    static HotkeyPtr fromDictionary(const QVariant &entry);

    static quint64 normalizedFlags(quint64 flags) { return flags & kNormalizedFlagsMask; }
    // The display text of a combination: the modifiers in the order Shift, Ctrl, Alt, Super,
    // each followed by "+", then a letter in capitals or a named key as the key table spells it
    // ("Shift+Alt+Super+F", "Ctrl+Space", "F").
    static QString displayText(quint64 normalizedFlags, const QString &keyName);

private:
    QString m_text;
    quint16 m_keyCode;
    quint64 m_flags;
    qint64 m_type;
};
