#pragma once

#include "search/LoadedLibrarySongs.h"
#include "support/EventWait.h"

// Waits until the installed library (LoadedLibrary) has answered every song look-up asked so
// far and the main thread has acted on the answers (a local play request's songs sent to the
// player, or its alert shown): the look-ups run on their own queue and answer through the
// main thread's event queue. False when the queue did not finish in time.
inline bool awaitLibraryAnswers()
{
    const bool idle = EventWait::untilQueueIdle(QLatin1String(LoadedLibrarySongs::kLookUpQueueName));
    EventWait::drainPosted();
    return idle;
}
