#pragma once

#include "model/SpotifyWebAPI.h"
#include "platform/OperationQueue.h"

class PendingLookUps;

// What a search run hands each of its catalogue stages besides its term and lists.
struct CatalogueStageContext {
    // Asked at the stage's test points and, while a request waits, by the request itself
    // (which is then abandoned); once it reports itself cancelled the stage ends the run.
    // Null: never cancelled.
    const Operation *operation = nullptr;
    // Where the play-key look-ups and art downloads of the items the stage makes are noted
    // for the publication; null: none.
    PendingLookUps *lookUps = nullptr;

    bool cancelled() const { return operation && operation->isCancelled(); }

    // A catalogue request of the run: only a 2xx reply counts, and it is abandoned once the
    // run is cancelled.
    SpotifyWebAPI::FetchOptions fetchOptions(int timeoutMs) const
    {
        SpotifyWebAPI::FetchOptions options;
        options.timeoutMs = timeoutMs;
        options.successOnly = true;
        if (const Operation *run = operation)
            options.isCancelled = [run] { return run->isCancelled(); };
        return options;
    }
};
