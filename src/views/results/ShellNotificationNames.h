#pragma once

// Notifications that pass between the result views and the shell above them. The views own
// the names, so that they observe and post them without knowing the shell's classes; the
// shell's classes name them too (PanelViewController, SettingsViewController).
namespace ShellNotificationNames {

// Posted by the panel's "See more" buttons: the main window shows the search page at the
// songs, albums or Pandora section.
inline constexpr char kDisplaySearchTracks[] = "Display Search Tracks";
inline constexpr char kDisplaySearchAlbums[] = "Display Search Albums";
inline constexpr char kDisplaySearchPandora[] = "Display Search Pandora";

// Posted by the Pandora results when the user asks to sign in: the settings window opens at
// the Pandora pane's sign-in.
inline constexpr char kShowPandoraSettingsLogIn[] = "ShowPandoraSettingsLogIn";

} // namespace ShellNotificationNames
