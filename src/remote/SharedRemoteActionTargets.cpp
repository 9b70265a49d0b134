/*
 * Passes each decoded remote action on to the shared controller that carries it out, and keeps no
 * state of its own between calls. Playback actions go to the playback controller, station lists to
 * the Pandora bridge, searches to the search controller, outgoing messages to the link controller
 * and notifications to the application shell. Play requests arrive as plain records and are first
 * turned into model objects, then routed by the service named in the record. Where a target may
 * not exist, as with the bridge or the shell, the method checks for it before calling.
 */
#include "remote/SharedRemoteActionTargets.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/ApplicationShell.h"
#include "playback/PlayerController.h"
#include "players/PandoraController.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"


namespace {

// Looked up on every call and not held in a member, so making the targets object does not by
// itself touch the playback controller.
PlayerController &player()
{
    return PlayerController::sharedController();
}

} // namespace

SharedRemoteActionTargets &SharedRemoteActionTargets::instance()
{
    // A function-local static is built when control first reaches it, and later calls return the
    // same object. Callers get a reference and must not delete it.
    static SharedRemoteActionTargets targets;
    return targets;
}

void SharedRemoteActionTargets::remoteStateChange(const QVariantMap &payload)
{
    player().remoteStateChange(payload);
}

void SharedRemoteActionTargets::remoteAlbumArtChanged(const QVariantMap &payload)
{
    player().remoteAlbumArtChanged(payload);
}

void SharedRemoteActionTargets::remotePlayBackStateChanged(const QVariantMap &payload)
{
    player().remotePlayBackStateChanged(payload);
}

void SharedRemoteActionTargets::remotePlayerPositionUpdate(const QVariantMap &payload)
{
    player().remotePlayerPositionUpdate(payload);
}

void SharedRemoteActionTargets::remoteSourceChanged(const QVariantMap &payload)
{
    player().remoteSourceChanged(payload);
}

void SharedRemoteActionTargets::remoteVolumeChanged(const QVariantMap &payload, bool fromServer)
{
    // The dispatcher has made sure that a server's volume came from our current server and a
    // client's from an allowed client.
    player().remoteVolumeChanged(payload, fromServer);
}

void SharedRemoteActionTargets::playPause()
{
    player().playPause(true);
}

// The skip and thumbs actions carry no payload or client, so they act on whatever the playback
// controller has current when the call arrives.
void SharedRemoteActionTargets::previousTrack()
{
    player().previousTrack();
}

void SharedRemoteActionTargets::nextTrack()
{
    player().nextTrack();
}

void SharedRemoteActionTargets::setPandoraThumbsUp()
{
    player().setPandoraThumbsUp();
}

void SharedRemoteActionTargets::setPandoraThumbsDown()
{
    player().setPandoraThumbsDown();
}

// The rating is handed over as received: no range is checked or clamped here.
void SharedRemoteActionTargets::setiTunesRating(int rating)
{
    player().setiTunesRating(rating);
}

void SharedRemoteActionTargets::setPandoraStationName(const QString &name)
{
    player().setPandoraStationName(name);
}

void SharedRemoteActionTargets::broadcastAllStates(const LinkClient &client)
{
    // A connection that went meanwhile gets nothing.
    player().broadcastAllStates(client);
}

void SharedRemoteActionTargets::broadcastPandoraStations(const LinkClient &client)
{
    // The report alone is no reason to bring up the web engine: a run without the bridge has
    // no stations to report.
    if (PandoraController *bridge = PandoraController::sharedControllerIfMade())
        bridge->broadcastPandoraStations(client);
    else
        PandoraController::broadcastStations({}, client);
}

void SharedRemoteActionTargets::updateRemoteStations(const QVariantList &stations)
{
    // An empty list (every host's answer while it has no stations) changes nothing for a run
    // without the bridge, which has none either. A bridge made here only holds the list: it
    // brings up no web engine until its page is needed.
    PandoraController *bridge = PandoraController::sharedControllerIfMade();
    // Both conditions are needed. With no bridge, an empty list returns here, while a list of two
    // stations goes on and makes the bridge. With a bridge already made, an empty list is still
    // passed on, so the bridge hears that the host now has no stations.
    if (!bridge && stations.isEmpty())
        return;
    (bridge ? *bridge : PandoraController::sharedController()).updateRemoteStations(stations);
}

void SharedRemoteActionTargets::playTrack(const RemoteTrackRecord &record, const LinkClient &requester,
                                          const QString &clientName)
{
    // Built before the service is looked at, so the three cases share one object. For a record
    // with service Spotify, the track made here goes to playSpotifyTrack together with the
    // requester and client name.
    const std::shared_ptr<Track> track = RemotePlayRequests::makeTrack(record);
    switch (record.service) {
    case MusicItemSourceType::iTunes:
        player().playiTunesTrack(track, requester, clientName);
        return;
    case MusicItemSourceType::Spotify:
        player().playSpotifyTrack(track, requester, clientName);
        return;
    case MusicItemSourceType::Rdio:
        player().playRdioTrack(track, requester, clientName);
        return;
    // A track of any other service is dropped: nothing is played, and no answer goes to the
    // requester from here. A newly supported service needs its own case, as the compiler need not
    // warn about a missing one while a default stands.
    default:
        return;
    }
}

void SharedRemoteActionTargets::playAlbum(const RemoteAlbumRecord &record, const LinkClient &requester,
                                          const QString &clientName)
{
    // Same route as playTrack, with an album: keep the two switches in step when a service is
    // added or removed.
    const std::shared_ptr<Album> album = RemotePlayRequests::makeAlbum(record);
    switch (record.service) {
    case MusicItemSourceType::iTunes:
        player().playiTunesAlbum(album, requester, clientName);
        return;
    case MusicItemSourceType::Spotify:
        player().playSpotifyAlbum(album, requester, clientName);
        return;
    case MusicItemSourceType::Rdio:
        player().playRdioAlbum(album, requester, clientName);
        return;
    default:
        return;
    }
}

// Unlike playTrack, the record's service is not used to choose a player here, and no requester is
// handed on, only the client's name. The choice of where to play is left to the playback
// controller.
void SharedRemoteActionTargets::findAndPlayTrack(const RemoteTrackRecord &track, const QString &clientName)
{
    player().findAndPlayTrack(RemotePlayRequests::makeTrack(track), true, clientName);
}

void SharedRemoteActionTargets::findAndPlayAlbum(const RemoteAlbumRecord &album, const QString &clientName)
{
    player().findAndPlayAlbum(RemotePlayRequests::makeAlbum(album), true, clientName);
}

// Pandora items come as finished model objects, so they need neither a record conversion nor the
// service switch above.
void SharedRemoteActionTargets::playPandoraItem(const PandoraItem &item, const LinkClient &requester,
                                                const QString &clientName)
{
    player().playPandoraItem(item, requester, clientName);
}

void SharedRemoteActionTargets::playPandoraStation(const PandoraItem &item, const LinkClient &requester,
                                                   const QString &clientName)
{
    player().playPandoraStation(item, requester, clientName);
}

void SharedRemoteActionTargets::broadcastToClients(const QString &action, const QVariantMap &payload)
{
    SocketController::sharedController().broadcastMessage(action, payload);
}

void SharedRemoteActionTargets::processUserNotification(const UserNotification &notification)
{
    // The shell pointer can be null, in which case the notification is dropped and not kept for
    // later.
    if (ApplicationShell *shell = ApplicationShell::application())
        shell->processUserNotification(notification);
}

void SharedRemoteActionTargets::remoteSearchForTerm(const QString &term, const LinkClient &requester)
{
    SearchController::sharedController().remoteSearchForTerm(term, requester);
}

bool SharedRemoteActionTargets::awaitsRemoteSearchResults(const QString &term)
{
    return SearchController::sharedController().awaitsRemoteSearchResults(term);
}

// Takes tracks and albums already built as shared model objects. The term goes along with them,
// the same key that awaitsRemoteSearchResults is asked with.
void SharedRemoteActionTargets::processRemoteSearchResults(const QList<std::shared_ptr<Track>> &tracks,
                                                           const QList<std::shared_ptr<Album>> &albums,
                                                           const QString &term, ItemSourceType sources)
{
    SearchController::sharedController().processRemoteSearchResults(tracks, albums, term, sources);
}
