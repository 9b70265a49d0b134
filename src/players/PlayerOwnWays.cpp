#include "players/PlayerOwnWays.h"

#include "platform/DesktopApplications.h"
#include "platform/Mpris.h"
#include "players/DesktopEntrySongs.h"
#include "players/ElisaPlaylistEntry.h"
#include "players/LollypopAlbumPlay.h"
#include "players/QuodLibetCommandLine.h"
#include "players/RhythmboxPlayQueue.h"
#include "players/SayonaraReplay.h"

namespace {

// Every player with a way of its own, one entry each.
const QList<PlayerOwnWays::Way> &ways()
{
    // The quirk each way answers is said with the way.
    static const QList<PlayerOwnWays::Way> known{
        // Rhythmbox 3.4.6: its play queue.
        {RhythmboxPlayQueue::kDesktopEntry, RhythmboxPlayQueue::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<RhythmboxPlayQueue>(std::move(request)); }},
        // Quod Libet 4.5: its command line.
        {QuodLibetCommandLine::kDesktopEntry, QuodLibetCommandLine::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<QuodLibetCommandLine>(std::move(request)); }},
        // Lollypop 1.4.37: its own album, found through its search provider.
        {LollypopAlbumPlay::kDesktopEntry, LollypopAlbumPlay::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<LollypopAlbumPlay>(std::move(request)); }},
        // Elisa 22.12.3: a playlist file through its desktop entry.
        {ElisaPlaylistEntry::kDesktopEntry, ElisaPlaylistEntry::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<ElisaPlaylistEntry>(std::move(request)); }},
        // Sayonara 1.8.0-beta1: its command line, then Stop and Play.
        {SayonaraReplay::kDesktopEntry, SayonaraReplay::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<SayonaraReplay>(std::move(request)); }},
        // Totem 43: every song through its desktop entry.
        {DesktopEntrySongs::kTotemDesktopEntry, DesktopEntrySongs::kTotemBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<DesktopEntrySongs>(std::move(request)); }},
    };
    return known;
}

} // namespace

std::optional<PlayerOwnWays::Way> PlayerOwnWays::of(const QString &busName, const QString &desktopEntry)
{
    const QString entry = DesktopApplications::entryId(desktopEntry);
    // The bus name first: it names the player that runs, whatever entry it was started from.
    for (const Way &way : ways()) {
        if (!busName.isEmpty() && Mpris::isInstanceName(busName, way.busName))
            return way;
    }
    for (const Way &way : ways()) {
        if (!entry.isEmpty() && entry == way.desktopEntry)
            return way;
    }
    return std::nullopt;
}
