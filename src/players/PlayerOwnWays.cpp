#include "players/PlayerOwnWays.h"

#include "platform/Mpris.h"
#include "players/DesktopEntrySongs.h"
#include "players/ElisaPlaylistEntry.h"
#include "players/LollypopAlbumPlay.h"
#include "players/QuodLibetCommandLine.h"
#include "players/RhythmboxPlayQueue.h"
#include "players/SayonaraReplay.h"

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
        // Quod Libet 4.5 opens the album's playlist file (OpenUri) as its first song alone and
        // stops after it; a song opened alone is followed by its browser's songs.
        {QStringLiteral("io.github.quodlibet.QuodLibet.desktop"), QStringLiteral("org.mpris.MediaPlayer2.quodlibet"),
         [](PlayerOwnWay::Request request) { return std::make_unique<QuodLibetCommandLine>(std::move(request)); }},
        // Lollypop 1.4.37 plays an album's files handed to it in an order of its own (3, 1, 2).
        {QStringLiteral("org.gnome.Lollypop.desktop"), QStringLiteral("org.mpris.MediaPlayer2.Lollypop"),
         [](PlayerOwnWay::Request request) { return std::make_unique<LollypopAlbumPlay>(std::move(request)); }},
        // Elisa 22.12.3 answers MPRIS OpenUri and opens nothing; its desktop entry given a song
        // plays on with the song it had.
        {QStringLiteral("org.kde.elisa.desktop"), QStringLiteral("org.mpris.MediaPlayer2.elisa"),
         [](PlayerOwnWay::Request request) { return std::make_unique<ElisaPlaylistEntry>(std::move(request)); }},
        // Sayonara 1.8.0-beta1 puts a song opened over MPRIS in a new playlist it leaves idle.
        {QStringLiteral("com.sayonara-player.Sayonara.desktop"), QStringLiteral("org.mpris.MediaPlayer2.sayonara"),
         [](PlayerOwnWay::Request request) { return std::make_unique<SayonaraReplay>(std::move(request)); }},
        // Totem 43 plays the last song of an album's playlist file opened through MPRIS OpenUri;
        // its desktop entry given the songs plays them from the first, in order, once.
        {QStringLiteral("org.gnome.Totem.desktop"), QStringLiteral("org.mpris.MediaPlayer2.totem"),
         [](PlayerOwnWay::Request request) { return std::make_unique<DesktopEntrySongs>(std::move(request)); }},
    };
    return known;
}

} // namespace

std::optional<PlayerOwnWays::Way> PlayerOwnWays::of(const QString &busName, const QString &desktopEntry)
{
    const QString entry =
        desktopEntry.isEmpty() || desktopEntry.endsWith(kDesktopEntrySuffix) ? desktopEntry : desktopEntry + kDesktopEntrySuffix;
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
