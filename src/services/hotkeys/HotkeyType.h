#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

// The commands a keyboard shortcut can run. The raw values are stored in the user's shortcut
// lists ("type") and must never change.
enum class HotkeyType : qint64 {
    Play = 1,        // play or pause
    PreviousTrack = 2,
    NextTrack = 3,
    VolumeUp = 4,
    VolumeDown = 5,
    ToggleMute = 6,
    ToggleFavorite = 7, // mark or unmark the playing track as a favourite
    ShowSearchField = 8,
    OpenPreferences = 9,
    Quit = 10,
    GlobalOpen = 11, // bring Trovine forward from anywhere, put it away from within
};

constexpr qint64 rawValue(HotkeyType type)
{
    return qint64(type);
}

// The command of a raw value; none outside 1 to 11.
constexpr std::optional<HotkeyType> hotkeyTypeFromRawValue(qint64 value)
{
    if (value < rawValue(HotkeyType::Play) || value > rawValue(HotkeyType::GlobalOpen))
        return std::nullopt;
    return HotkeyType(value);
}

// The commands the local list must cover, one entry each, in raw-value order.
inline constexpr std::array<HotkeyType, 11> kLocalHotKeyTypes{
    HotkeyType::Play,           HotkeyType::PreviousTrack,   HotkeyType::NextTrack, HotkeyType::VolumeUp,
    HotkeyType::VolumeDown,     HotkeyType::ToggleMute,      HotkeyType::ToggleFavorite,
    HotkeyType::ShowSearchField, HotkeyType::OpenPreferences, HotkeyType::Quit,      HotkeyType::GlobalOpen,
};

// The commands of the global list: its one entry.
inline constexpr std::array<HotkeyType, 1> kGlobalHotKeyTypes{HotkeyType::GlobalOpen};
