#pragma once

#include <QList>
#include <QVariantMap>
#include <memory>

class Track;

// Asks the linked server for the iTunes play keys of tracks: a client has no library of its
// own to play from, iTunes plays on the server, so a favourite gets its key from there.
//
// There is no request identifier. The fetcher keeps the tracks waiting for an answer, oldest
// first, and gives an answer to the first waiting track it fits (track equality). The list
// holds its tracks weakly: a row the favourites view dropped is not kept alive by a request
// the server never answers.
//
// Main thread: the pending list is read and changed only there. searchForTrack() may be
// called from another thread; it then hands itself to the main thread.
class RemoteiTunesKeyFetcher
{
public:
    // The single fetcher, created on first use and kept for the whole run.
    static RemoteiTunesKeyFetcher &sharedFetcher();

    // Keeps the track as a pending request and sends the linked server
    // "remoteSearchiTunesForTrack" with {"trackDictionary": the track's dictionary}. Tests
    // nothing first: a track asked for twice is pending twice, and a request made while not
    // linked goes nowhere (SocketController drops it) while its entry waits.
    void searchForTrack(Track &track);

    // The answer "processRemoteiTunesSearchTrack", as its payload arrives: the track
    // dictionary under "trackDictionary". Anything else is dropped.
    void processRemoteiTunesSearchTrack(const QVariantMap &payload);

    // Applies one answer: a track dictionary with "id", "iTunesPlayKey", "trackName",
    // "albumName", "artistName" (strings), "duration", "number" (numbers) and "explicit"
    // (Boolean or number). A missing or mistyped value drops the whole answer. Otherwise the
    // oldest pending track that equals the answer and lacks the iTunes service gets its key
    // and the iTunes service and leaves the list. Pending tracks found on the way that
    // already hold the iTunes service (a second request for one served earlier) leave the
    // list too; so do tracks released since they were asked for.
    void processTrackDictionary(const QVariantMap &trackDictionary);

    // Forgets every pending request; answers to them then find nothing. For the link
    // controller, when a link is made or lost.
    void removeAllReferences();

    // The pending entries, released tracks included until the next request or answer.
    qsizetype pendingTrackCount() const { return m_tracks.size(); }

private:
    RemoteiTunesKeyFetcher() = default;
    void addPendingTrack(const std::shared_ptr<Track> &track);

    QList<std::weak_ptr<Track>> m_tracks;
};
