#pragma once

#include "model/ItemSourceType.h"
#include "platform/LinkClient.h"
#include "remote/RemotePlayRequests.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class Album;
class PandoraItem;
class Track;
struct UserNotification;

// Everything the remote action dispatcher calls outside itself, in one place: the playback
// controller's mirroring handlers, commands and play operations, the Pandora controller's
// station list, the link's broadcast and the shell's user notifications. The application
// installs the one that reaches the shared instances (SharedRemoteActionTargets); tests and
// the fuzz target install recording stand-ins. Calls come on the main thread, with values
// already checked and bounded by the dispatcher.
//
// A requester handle is the connection a request came in on; an empty one means that the
// request named no address, so whatever it causes is shown on this Mac. A null client name
// means none was given.
class RemoteActionTargets
{
public:
    virtual ~RemoteActionTargets() = default;

    // A linked server's state, mirrored on a client (the payload as received).
    virtual void remoteStateChange(const QVariantMap &payload) = 0;
    virtual void remoteAlbumArtChanged(const QVariantMap &payload) = 0;
    virtual void remotePlayBackStateChanged(const QVariantMap &payload) = 0;
    virtual void remotePlayerPositionUpdate(const QVariantMap &payload) = 0;
    virtual void remoteSourceChanged(const QVariantMap &payload) = 0;
    // "setVolume": `fromServer` true when it came from the server this Mac controls (mirror
    // it), false when from an approved client of our server (set the local volume).
    virtual void remoteVolumeChanged(const QVariantMap &payload, bool fromServer) = 0;

    // A client's commands, carried out on the server.
    virtual void playPause() = 0; // as a linked client's toggle
    virtual void previousTrack() = 0;
    virtual void nextTrack() = 0;
    virtual void setPandoraThumbsUp() = 0;
    virtual void setPandoraThumbsDown() = 0;
    virtual void setiTunesRating(int rating) = 0; // 0 to 100
    // Null: no station name.
    virtual void setPandoraStationName(const QString &name) = 0;

    // The full-state answer to one client: the playback state (sent in a later turn), then
    // the station list (sent at once).
    virtual void broadcastAllStates(const LinkClient &client) = 0;
    virtual void broadcastPandoraStations(const LinkClient &client) = 0;
    // A server's station list, on a client.
    virtual void updateRemoteStations(const QVariantList &stations) = 0;

    // Play requests: the record's service (iTunes, Spotify or Rdio) names the playback
    // controller's playiTunesTrack / playSpotifyTrack / playRdioTrack (and the album ones);
    // the item is RemotePlayRequests::makeTrack / makeAlbum of the record.
    virtual void playTrack(const RemoteTrackRecord &track, const LinkClient &requester, const QString &clientName) = 0;
    virtual void playAlbum(const RemoteAlbumRecord &album, const LinkClient &requester, const QString &clientName) = 0;
    // findAndPlayTrack / findAndPlayAlbum with `remote` true.
    virtual void findAndPlayTrack(const RemoteTrackRecord &track, const QString &clientName) = 0;
    virtual void findAndPlayAlbum(const RemoteAlbumRecord &album, const QString &clientName) = 0;
    virtual void playPandoraItem(const PandoraItem &item, const LinkClient &requester,
                                 const QString &clientName) = 0;
    virtual void playPandoraStation(const PandoraItem &item, const LinkClient &requester,
                                    const QString &clientName) = 0;

    // "action" with `payload` to every client of our server.
    virtual void broadcastToClients(const QString &action, const QVariantMap &payload) = 0;

    // Hands a user notification to the shell.
    virtual void processUserNotification(const UserNotification &notification) = 0;

    // Search over the link (the search controller's side). On a server: a client's search,
    // answered later on `requester` alone. On a client: whether a server's answer for `term`
    // is still awaited (asked before anything of the answer is built), then the answer's items,
    // term and source set.
    virtual void remoteSearchForTerm(const QString &term, const LinkClient &requester) = 0;
    virtual bool awaitsRemoteSearchResults(const QString &term) = 0;
    virtual void processRemoteSearchResults(const QList<std::shared_ptr<Track>> &tracks,
                                            const QList<std::shared_ptr<Album>> &albums, const QString &term,
                                            ItemSourceType sources) = 0;
};
