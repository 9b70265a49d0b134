// How the volume changes a player makes itself are followed, by what the player has shown of
// itself and what is on screen: the decision alone, each case a player met in the field. The
// controller's tests (SilentVolumeTest, VolumeTest) follow the same players through the bus.

#include "playback/VolumeFollower.h"

#include <gtest/gtest.h>

#include <ostream>

using Way = VolumeFollower::Way;

void PrintTo(Way way, std::ostream *out)
{
    switch (way) {
    case Way::Announcements:
        *out << "its announcements alone";
        return;
    case Way::Poll:
        *out << "the poll's own timer";
        return;
    case Way::ClockTicks:
        *out << "the local clock's ticks";
        return;
    }
}

namespace {

TEST(VolumeFollowerTest, APlayerIsAskedOnAClockOnlyWhenItMayChangeItsVolumeUnseenAndItWouldShow)
{
    const struct {
        const char *label;
        VolumeFollower::Situation situation;
        Way way;
    } cases[] = {
        // A backend that announces nothing (Pandora's page, a linked server) has only the poll.
        {"announces nothing, out of sight", {.announces = false}, Way::Poll},
        {"announces nothing, shown while playing",
         {.announces = false, .heard = false, .inSight = true, .clockRuns = true}, Way::Poll},
        // An mpv at rest announces only its changes: never heard, it wakes nothing unseen.
        {"never heard, out of sight", {.announces = true}, Way::Announcements},
        {"never heard, out of sight, playing", {.announces = true, .clockRuns = true}, Way::Announcements},
        // Never heard with its volume on screen: it may be Totem 43, which never announces.
        {"never heard, shown, paused", {.announces = true, .inSight = true}, Way::Poll},
        {"never heard, shown, playing", {.announces = true, .inSight = true, .clockRuns = true}, Way::ClockTicks},
        // Its first word of a volume: its announcements are enough from then on.
        {"heard, shown, paused", {.announces = true, .heard = true, .inSight = true}, Way::Announcements},
        {"heard, shown, playing",
         {.announces = true, .heard = true, .inSight = true, .clockRuns = true}, Way::Announcements},
        // Found to change its volume without a word: polled while in control, on its own timer
        // also while the clock runs, in sight or not, whatever it announced before.
        {"found silent, out of sight", {.announces = true, .foundSilent = true}, Way::Poll},
        {"found silent, heard, out of sight", {.announces = true, .foundSilent = true, .heard = true}, Way::Poll},
        {"found silent, shown, playing",
         {.announces = true, .foundSilent = true, .inSight = true, .clockRuns = true}, Way::Poll},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VolumeFollower::wayOf(c.situation), c.way);
    }
}

} // namespace
