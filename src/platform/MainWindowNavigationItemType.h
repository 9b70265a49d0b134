#pragma once

#include <optional>

// The views of the main window, by their position in its navigation list. TrackList (an
// album's track list) has no row of its own.
enum class MainWindowNavigationItemType : int {
    Search = 0,
    Discover = 1,
    NewReleases = 2,
    TopAlbums = 3,
    MyLikes = 4,
    Pandora = 5,
    TrackList = 6,
};

// The view of raw value `rawValue` (0 to 6); none for any other number.
inline std::optional<MainWindowNavigationItemType> mainWindowNavigationItemType(int rawValue)
{
    if (rawValue < static_cast<int>(MainWindowNavigationItemType::Search)
        || rawValue > static_cast<int>(MainWindowNavigationItemType::TrackList))
        return std::nullopt;
    return static_cast<MainWindowNavigationItemType>(rawValue);
}
