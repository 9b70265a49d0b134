#pragma once

// The user-default keys the settings panes write. They are defined here, once, and every
// reader uses these names; the texts are the keys in the user's settings file and must never
// change. Constants only, no Qt Widgets: core code includes this header too.
//
// Keys that belong to another owner live with it: "Host Name" with the link controller
// (SocketController), the players' service mapping in PlayerApplications, the library path
// in MusicLibrary.
namespace SettingsKeys {

inline constexpr char kStartupLaunchKey[] = "Startup Launch";
inline constexpr char kArtistSongMenuBarKey[] = "Artist/Song Menu Bar";
inline constexpr char kPlayingNotificationsKey[] = "Playing Notifications";
inline constexpr char kFavoriteNotificationsKey[] = "Favorite Notifications";
inline constexpr char kShowDockIconKey[] = "Show Dock Icon";
inline constexpr char kDataCollectionKey[] = "Data Collection";

inline constexpr char kEnableITunesKey[] = "Enable iTunes";
inline constexpr char kEnableSpotifyKey[] = "Enable Spotify";
inline constexpr char kEnableRdioKey[] = "Enable Rdio";
inline constexpr char kEnablePandoraKey[] = "Enable Pandora";

inline constexpr char kControlMacKey[] = "Control Mac";
inline constexpr char kWantServerKey[] = "Want Server";
inline constexpr char kAutoConnectKey[] = "Auto Connect";
inline constexpr char kShowRemoteActivityKey[] = "Show Remote Activity";

inline constexpr char kHotkeysEnabledKey[] = "Hotkeys Enabled";
inline constexpr char kLastFMScrobbleEnabledKey[] = "LastFMScrobbleEnabled";

} // namespace SettingsKeys
