#pragma once

class LaunchLink;
class MusicPlayer;
class UserDefaults;

// The rule that decides, each time the launch's host discovery reports its end, whether this
// Mac serves, links to its last server or does neither. Every setting is read anew at each run
// and must have its type:
//   1. "Control Mac" or "Want Server" missing or not a Boolean: nothing at all happens.
//   2. Either of them true: the server starts.
//   3. Otherwise, "Auto Connect" must hold true,
//   4. nothing may be playing here (no active player, or one that is not playing), and
//   5. "Last Host Name" must hold a text: then this Mac links to that server.
// `activePlayer`: the playback controller's active player at that moment, or null.
namespace LaunchConnectionRule {

inline constexpr char kLastHostNameKey[] = "Last Host Name";

void run(LaunchLink &link, const UserDefaults &defaults, MusicPlayer *activePlayer);

} // namespace LaunchConnectionRule
