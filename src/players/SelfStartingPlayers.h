#pragma once

#include <QString>

// The players that start by themselves the song or playlist file they are asked to open
// (OpenUri) and must not be asked for play after it: their Play pauses the song they have just
// started. A hand-over (SongHandOver) watches such a player for the first song without asking
// it to play (FirstSongWatch's asksForPlay). Which player is one is said here only, with the
// version it was found with.
namespace SelfStartingPlayers {

// Whether the player known by the MPRIS bus name `busName` (or one of its instance names) is one.
bool startsWhatItOpens(const QString &busName);

} // namespace SelfStartingPlayers
