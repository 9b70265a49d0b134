#include "players/SelfStartingPlayers.h"

#include "platform/Mpris.h"

namespace {

// Quirk: Celluloid 0.20 (with mpv 0.35) plays what it is asked to open (OpenUri) or is handed
// through its desktop entry, whether it played, was paused or had nothing open before, and for
// a few hundred milliseconds after its answer to OpenUri reports the new song with
// PlaybackStatus "Paused" while its position moves on; its Play toggles as PlayPause does, so a
// Play in that moment pauses the song it has just started.
// Celluloid 0.20 owns only instance names of it, "<bus name>.instance-1" and on.
const QString kCelluloidBusName = QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid");

} // namespace

bool SelfStartingPlayers::startsWhatItOpens(const QString &busName)
{
    return Mpris::isInstanceName(busName, kCelluloidBusName);
}
