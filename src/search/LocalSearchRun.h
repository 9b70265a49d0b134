#pragma once

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "search/PendingLookUps.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class LibrarySongList;
class Operation;

// Elapsed seconds of a search and its catalogue stages; absent for a stage that did not run.
struct SearchTimes {
    std::optional<double> iTunes;
    std::optional<double> spotify;
    std::optional<double> rdio; // no Rdio catalogue is searched: always absent
    std::optional<double> total;
};

// The working state of one local search: made on the main thread when the search is queued,
// filled by the body on the search queue's thread, read by the publication on the main
// thread once the body has returned. Nothing touches it while the body runs but the body,
// so it needs no lock.
struct LocalSearchRun {
    // --- fixed when the run is queued; a settings change afterwards does not reach the run.
    QString term;
    bool iTunesEnabled = false;
    bool spotifyEnabled = false;
    bool pandoraEnabled = false;
    QString countryCode;
    ItemSourceType preferredService;
    int topPickLimit = 0;
    // The controller's search generation when the run was queued: a newer search or a
    // cancel starts a new one, and only a run of the current generation is published.
    quint64 generation = 0;
    // Gives the library song list (loading it on first use), on the body's thread.
    std::function<std::shared_ptr<const LibrarySongList>()> songList;

    // --- written by the body.
    std::shared_ptr<const LibrarySongList> songs;
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    QList<PandoraItemPtr> pandora;
    // The look-ups owed to the items above, started by the publication.
    PendingLookUps lookUps;
    SearchTimes times;
    // Set by the end test: the run was not cancelled, and its items are handed over to the
    // main thread.
    bool finished = false;

    // The body: the library stage (when iTunes is enabled), the Spotify stage (when Spotify
    // is), the Pandora step (when Pandora is), the end test, the total time. Returns at the
    // first cancellation test that fires, with nothing kept.
    void run(const Operation &operation);

private:
    void abandon();
};
