#pragma once

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "search/PendingLookUps.h"

#include <QList>
#include <QString>
#include <optional>

class Operation;

// The completion of a linked server's answer on this Mac (the client): the Spotify catalogue
// and the Pandora stations for the term, added to the server's library items.
//
// The server's items are main-thread objects (their look-ups already run), so the body never
// touches them: it searches the catalogue into lists of its own, and the publication on the
// main thread merges those into the server's items (mergeInto). Made on the main thread when
// the run is queued, filled by the body on the search queue's thread, read on the main thread
// once the body has returned.
struct RemoteSearchRun {
    // --- fixed when the run is queued.
    QString term;
    QList<TrackPtr> serverTracks;
    QList<AlbumPtr> serverAlbums;
    // The server's sources decide the Spotify stage, this Mac's settings the Pandora step.
    bool spotifyEnabled = false;
    bool pandoraEnabled = false;
    QString countryCode;
    ItemSourceType preferredService;
    int topPickLimit = 0;
    quint64 generation = 0;
    // Seconds from sending the request to taking the answer.
    double libraryTime = 0;

    // --- written by the body.
    QList<TrackPtr> catalogueTracks;
    QList<AlbumPtr> catalogueAlbums;
    QList<PandoraItemPtr> pandora;
    PendingLookUps lookUps;
    std::optional<double> spotifyTime;
    std::optional<double> totalTime;
    bool finished = false;

    // The body: the Spotify stage (when enabled), the Pandora step (when enabled), the end
    // test. Returns at the first cancellation test that fires, with nothing kept.
    void run(const Operation &operation);

    // The published lists: the server's items in the server's order, then the catalogue's
    // that are not among them; a catalogue item equal to a server item gives that one its
    // Spotify play key and source and is dropped with its look-ups. Main thread.
    void mergeInto(QList<TrackPtr> &tracks, QList<AlbumPtr> &albums);

private:
    void abandon();
};
