#include "players/SelfStartingPlayers.h"

namespace {

// Quirk: Celluloid 0.20 (with mpv 0.35) plays what it is asked to open (OpenUri) or is handed
// through its desktop entry, whether it played, was paused or had nothing open before, and for
// a few hundred milliseconds after its answer to OpenUri reports the new song with
// PlaybackStatus "Paused" while its position moves on; its Play toggles as PlayPause does, so a
// Play in that moment pauses the song it has just started.
const QString kCelluloidBusName = QStringLiteral("org.mpris.MediaPlayer2.io.github.celluloid_player.Celluloid");
// Celluloid 0.20 owns only instance names, "<bus name>.instance-1" and on: not the digits alone
// that Mpris::isInstanceName takes.
const QString kCelluloidInstancePrefix = kCelluloidBusName + QStringLiteral(".instance");

} // namespace

bool SelfStartingPlayers::startsWhatItOpens(const QString &busName)
{
    return busName == kCelluloidBusName || busName.startsWith(kCelluloidInstancePrefix);
}
