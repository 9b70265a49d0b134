#pragma once

#include <QString>

// The players that start by themselves the song or playlist file they are asked to open
// (OpenUri, or their desktop entry) and must not be asked for play after it: their Play pauses
// the song they have just started. A hand-over watches such a player for the first song
// without asking it to play, whichever way the songs went to it: FirstSongWatch asks no player
// that it looks at by one of these names to play, and a hand-over that watches one by its
// unique name says so (FirstSongWatch's asksForPlay). Which player is one is said here only,
// with the version it was found with.
namespace SelfStartingPlayers {

// Whether the player known by the MPRIS bus name `busName` (or one of its instance names) is one.
bool startsWhatItOpens(const QString &busName);

} // namespace SelfStartingPlayers
