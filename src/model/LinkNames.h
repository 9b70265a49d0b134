#pragma once

// Names of the link controller's that the model and the player backends read without reaching
// the link itself: the user default that holds this computer's name on the link, and the
// notification posted when a link to another computer comes or goes. SocketController names
// them too; the texts are stored and posted as they stand and never change.
namespace LinkNames {

inline constexpr char kHostNameKey[] = "Host Name";
inline constexpr char kServerConnectionChangedNotification[] = "ServerConnectionChanged";

} // namespace LinkNames
