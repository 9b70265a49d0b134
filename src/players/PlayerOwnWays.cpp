#include "players/PlayerOwnWays.h"

#include "platform/Mpris.h"
#include "players/LollypopAlbumPlay.h"
#include "players/QuodLibetCommandLine.h"

namespace {

const QString kDesktopEntrySuffix = QStringLiteral(".desktop");

// Every player with a way of its own, one entry each.
const QList<PlayerOwnWays::Way> &ways()
{
    static const QList<PlayerOwnWays::Way> known{
        // Quod Libet 4.5 opens the album's playlist file (OpenUri) as its first song alone and
        // stops after it; a song opened alone is followed by its browser's songs.
        {QStringLiteral("io.github.quodlibet.QuodLibet.desktop"), QStringLiteral("org.mpris.MediaPlayer2.quodlibet"),
         [](PlayerOwnWay::Request request) { return std::make_unique<QuodLibetCommandLine>(std::move(request)); }},
        // Lollypop 1.4.37 plays an album's files handed to it in an order of its own (3, 1, 2).
        {QStringLiteral("org.gnome.Lollypop.desktop"), QStringLiteral("org.mpris.MediaPlayer2.Lollypop"),
         [](PlayerOwnWay::Request request) { return std::make_unique<LollypopAlbumPlay>(std::move(request)); }},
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
