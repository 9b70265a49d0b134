#include "players/PlayerOwnWays.h"

#include "platform/Mpris.h"
#include "players/RhythmboxPlayQueue.h"

namespace {

const QString kDesktopEntrySuffix = QStringLiteral(".desktop");

// Every player with a way of its own, one entry each.
const QList<PlayerOwnWays::Way> &ways()
{
    static const QList<PlayerOwnWays::Way> known{
        // Rhythmbox 3.4.6 plays the last song of an album's playlist file opened through MPRIS
        // OpenUri, and stops after it: its play queue is filled and played instead.
        {RhythmboxPlayQueue::kDesktopEntry, RhythmboxPlayQueue::kBusName,
         [](PlayerOwnWay::Request request) { return std::make_unique<RhythmboxPlayQueue>(std::move(request)); }},
    };
    return known;
}

} // namespace

std::optional<PlayerOwnWays::Way> PlayerOwnWays::of(const QString &busName, const QString &desktopEntry)
{
    const QString entry =
        desktopEntry.isEmpty() || desktopEntry.endsWith(kDesktopEntrySuffix) ? desktopEntry : desktopEntry + kDesktopEntrySuffix;
    for (const Way &way : ways()) {
        if ((!busName.isEmpty() && Mpris::isInstanceName(busName, way.busName))
            || (!entry.isEmpty() && entry == way.desktopEntry))
            return way;
    }
    return std::nullopt;
}
