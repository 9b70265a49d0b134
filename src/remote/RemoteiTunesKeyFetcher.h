#pragma once

#include "platform/LinkClient.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Album;
class LibrarySongList;
class OperationQueue;
class Track;

// The iTunes play keys of a client's items, from its server's library: a client has no library
// of its own to play from, iTunes plays on the server, so a favourite gets its key (and an
// album the iTunes source) from there. Both ends live here.
//
// Client: there is no request identifier. The fetcher keeps the items waiting for an answer,
// oldest first, and gives an answer to the first waiting item it fits (item equality). The
// lists hold their items weakly: a row the favourites view dropped is not kept alive by a
// request the server never answers.
//
// Server: a request is rebuilt into an item of its own, looked for in this Mac's library on a
// small pool of worker threads (never the main thread), and answered only on the connection it
// came in on; nothing is answered when nothing matches. At most kMaxWaitingPerConnection
// requests of one connection wait; more are dropped like an unmatched request.
//
// Main thread: the pending lists are read and changed only there. searchForTrack() may be
// called from another thread; it then hands itself to the main thread.
class RemoteiTunesKeyFetcher
{
public:
    static constexpr int kMaxWaitingPerConnection = 256;
    // The most tracks one album answer merges; the rest is ignored.
    static constexpr int kMaxAnswerTracks = 200;

    // The single fetcher, created on first use and kept for the whole run.
    static RemoteiTunesKeyFetcher &sharedFetcher();

    // ---- Client -------------------------------------------------------------------------
    // Keeps the track as a pending request and sends the linked server
    // "remoteSearchiTunesForTrack" with {"trackDictionary": the track's dictionary}. Tests
    // nothing first: a track asked for twice is pending twice, and a request made while not
    // linked goes nowhere (SocketController drops it) while its entry waits.
    void searchForTrack(Track &track);
    // The same for an album: "remoteSearchiTunesForAlbum" with {"albumDictionary": its
    // dictionary without tracks}. Main thread.
    void searchForAlbum(Album &album);

    // The answers as their payloads arrive: the dictionary under "trackDictionary" /
    // "albumDictionary". Anything else is dropped.
    void processRemoteiTunesSearchTrack(const QVariantMap &payload);
    void processRemoteiTunesSearchAlbum(const QVariantMap &payload);

    // Applies one answer: a track dictionary with "id", "iTunesPlayKey" (16 upper-case
    // hexadecimal digits), "trackName", "albumName", "artistName" (strings), "duration",
    // "number" (numbers) and "explicit" (Boolean or number). A missing or mistyped value drops
    // the whole answer. Otherwise the oldest pending track that equals the answer and lacks the
    // iTunes service gets its key and the iTunes service and leaves the list. Pending tracks
    // found on the way that already hold the iTunes service (a second request for one served
    // earlier) leave the list too; so do tracks released since they were asked for.
    void processTrackDictionary(const QVariantMap &trackDictionary);
    // Applies an album answer: "id", "iTunesPlayKey" (present, not kept: the source marker),
    // "albumName", "artistName" (strings), and "tracks" (up to kMaxAnswerTracks track
    // dictionaries read as above; a bad one is skipped). The oldest equal pending album
    // without the iTunes service loses any iTunes key, gains the iTunes service and merges the
    // answer's tracks when there are any; scanned as the tracks are.
    void processAlbumDictionary(const QVariantMap &albumDictionary);

    // The iTunes track of a link track dictionary by the rules of processTrackDictionary (the
    // search answers' tracks are read the same way); null when a value is missing or
    // mistyped. Durations and track numbers are clamped to 0..2,147,483,647.
    static std::shared_ptr<Track> iTunesTrack(const QVariantMap &dictionary);

    // Forgets every pending request; answers to them then find nothing. For the link
    // controller, when a link is made or lost.
    void removeAllReferences();

    // The pending entries, released items included until the next request or answer.
    qsizetype pendingTrackCount() const { return m_tracks.size(); }
    qsizetype pendingAlbumCount() const { return m_albums.size(); }

    // ---- Server -------------------------------------------------------------------------
    // The two requests, as their payloads arrive from `from` (an approved client): the
    // item's dictionary under "trackDictionary" / "albumDictionary" and a text "ClientAddress"
    // (required, not used for routing). A malformed request is dropped.
    void remoteSearchiTunesForTrack(const QVariantMap &payload, const LinkClient &from);
    void remoteSearchiTunesForAlbum(const QVariantMap &payload, const LinkClient &from);

    // Looks for the rebuilt track (no source, no keys) in the library and, on the first song
    // whose title, artist (or album artist) and album title equal the track's ignoring case,
    // answers "processRemoteiTunesSearchTrack" to `client` with the track now holding that
    // song's key ("%016llX" of its persistent id) and the iTunes service.
    void handleRemoteSearchForTrack(const std::shared_ptr<Track> &track, const LinkClient &client);
    // The same for an album (song titles not compared); the answer carries the iTunes
    // marker and no tracks.
    void handleRemoteSearchForAlbum(const std::shared_ptr<Album> &album, const LinkClient &client);

    // Where the server's searches read the library: the search controller's song list unless
    // tests set another source. Called on a worker thread.
    using SongListSource = std::function<std::shared_ptr<const LibrarySongList>()>;
    void setSongListSource(SongListSource source);
    // The searches queued or running; for tests.
    OperationQueue &searchQueue();
    int waitingCount(const LinkClient &client) const;

private:
    RemoteiTunesKeyFetcher();
    void addPendingTrack(const std::shared_ptr<Track> &track);
    // Counts a request of `client` in; false when it already has the most waiting.
    bool admit(const LinkClient &client);
    void release(const LinkClient &client);
    std::shared_ptr<const LibrarySongList> songList() const;

    QList<std::weak_ptr<Track>> m_tracks;
    QList<std::weak_ptr<Album>> m_albums;
    std::vector<std::pair<LinkClient, int>> m_waiting;
    SongListSource m_songListSource;
    std::unique_ptr<OperationQueue> m_searchQueue;
};
