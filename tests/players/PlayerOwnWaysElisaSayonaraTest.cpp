// Which way Elisa and Sayonara are handed songs, found by their MPRIS bus name or their
// desktop entry.

#include "players/ElisaPlaylistEntry.h"
#include "players/PlayerOwnWays.h"
#include "players/SayonaraReplay.h"

#include <gtest/gtest.h>

namespace {

// The kind of object a lookup leads to. None stands both for a player without a way of its own and
// for a way that makes something else.
enum class Made { None, Elisa, Sayonara };

// Looks the player up and has the way it finds build its object from an empty request. The object
// is not started; only its type is read, and it is destroyed on return.
Made made(const QString &busName, const QString &desktopEntry)
{
    const std::optional<PlayerOwnWays::Way> way = PlayerOwnWays::of(busName, desktopEntry);
    if (!way)
        return Made::None;
    const std::unique_ptr<PlayerOwnWay> made = way->make(PlayerOwnWay::Request{});
    if (dynamic_cast<ElisaPlaylistEntry *>(made.get()))
        return Made::Elisa;
    if (dynamic_cast<SayonaraReplay *>(made.get()))
        return Made::Sayonara;
    return Made::None;
}

TEST(PlayerOwnWaysElisaSayonaraTest, EachPlayerIsKnownByItsBusNameOrItsDesktopEntry)
{
    // Most rows fill only one of the two names, so a match has to come from that one. The row with
    // both names set to different players shows that the bus name decides. "elisa.instance123"
    // counts while "elisa2" does not, so comparing the beginning of the name is not enough.
    const struct {
        const char *name;
        QString busName;
        QString desktopEntry;
        Made expected;
    } rows[] = {
        {"Elisa's bus name", QStringLiteral("org.mpris.MediaPlayer2.elisa"), {}, Made::Elisa},
        {"an instance of Elisa", QStringLiteral("org.mpris.MediaPlayer2.elisa.instance123"), {}, Made::Elisa},
        {"Elisa's entry", {}, QStringLiteral("org.kde.elisa.desktop"), Made::Elisa},
        {"Elisa's entry without its ending", {}, QStringLiteral("org.kde.elisa"), Made::Elisa},
        {"Sayonara's bus name", QStringLiteral("org.mpris.MediaPlayer2.sayonara"), {}, Made::Sayonara},
        {"an instance of Sayonara", QStringLiteral("org.mpris.MediaPlayer2.sayonara.instance123"), {}, Made::Sayonara},
        {"Sayonara's entry", {}, QStringLiteral("com.sayonara-player.Sayonara.desktop"), Made::Sayonara},
        {"Sayonara's entry without its ending", {}, QStringLiteral("com.sayonara-player.Sayonara"), Made::Sayonara},
        {"the bus name before the entry", QStringLiteral("org.mpris.MediaPlayer2.sayonara"),
         QStringLiteral("org.kde.elisa.desktop"), Made::Sayonara},
        {"a name that only begins like Elisa's", QStringLiteral("org.mpris.MediaPlayer2.elisa2"), {}, Made::None},
        {"another player", QStringLiteral("org.mpris.MediaPlayer2.mpv"), QStringLiteral("mpv.desktop"), Made::None},
        {"nothing", {}, {}, Made::None},
    };
    for (const auto &row : rows) {
        // Names the row in a failure message; the EXPECT below lets the remaining rows run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(made(row.busName, row.desktopEntry), row.expected);
    }
}

} // namespace
