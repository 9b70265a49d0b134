#pragma once

// The views of the main window, by their position in its navigation list.
enum class MainWindowNavigationItemType : int {
    Search = 0,
    Discover = 1,
    NewReleases = 2,
    TopAlbums = 3,
    MyLikes = 4,
    Pandora = 5,
    TrackList = 6,
};
