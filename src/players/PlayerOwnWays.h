#pragma once

#include "players/PlayerOwnWay.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The players that are handed songs their own way (PlayerOwnWay), and nowhere else: every
// other player goes the MPRIS way of SongHandOver. Each entry names its player and the version
// its way was found with; the player's names and the quirk its way answers are said in the
// way's class.
namespace PlayerOwnWays {

struct Way {
    // The player's desktop entry id (".desktop" included) and its MPRIS bus name (an instance
    // name of it counts too, Mpris::isInstanceName).
    QString desktopEntry;
    QString busName;
    std::function<std::unique_ptr<PlayerOwnWay>(PlayerOwnWay::Request)> make;
};

// The way of the player known by the MPRIS bus name `busName` (or one of its instance names),
// else by the desktop entry id `desktopEntry` (with or without ".desktop"; for a player that
// does not run yet); none for a player that goes the MPRIS way. Either may be empty.
std::optional<Way> of(const QString &busName, const QString &desktopEntry);

} // namespace PlayerOwnWays
