/*
 * Binds the abstract set of remote actions to the live application, so code written against
 * RemoteActionTargets can run without naming the controllers behind it. Calls go straight through
 * on the caller's thread, with nothing queued or stored in between. The class has no data members,
 * so whatever state an action changes lives in the controller it reaches.
 */
#pragma once

#include "remote/RemoteActionTargets.h"

// The dispatcher's targets in the running application: the shared playback controller,
// Pandora controller and link controller, and the installed application shell. Made once,
// on first use; main thread.
class SharedRemoteActionTargets : public RemoteActionTargets
{
public:
    // The one shared object, reached by reference and alive until the program's static objects are
    // destroyed.
    static SharedRemoteActionTargets &instance();

    void remoteStateChange(const QVariantMap &payload) override;
    void remoteAlbumArtChanged(const QVariantMap &payload) override;
    void remotePlayBackStateChanged(const QVariantMap &payload) override;
    void remotePlayerPositionUpdate(const QVariantMap &payload) override;
    void remoteSourceChanged(const QVariantMap &payload) override;
    // `fromServer` tells a volume sent by the server we are linked to from one sent by a client.
    void remoteVolumeChanged(const QVariantMap &payload, bool fromServer) override;
    void playPause() override;
    void previousTrack() override;
    void nextTrack() override;
    void setPandoraThumbsUp() override;
    void setPandoraThumbsDown() override;
    void setiTunesRating(int rating) override;
    void setPandoraStationName(const QString &name) override;
    void broadcastAllStates(const LinkClient &client) override;
    // Answers with an empty list when no Pandora bridge has been made, and does not make one for
    // it.
    void broadcastPandoraStations(const LinkClient &client) override;
    // May make the Pandora bridge, but only for a list that is not empty.
    void updateRemoteStations(const QVariantList &stations) override;
    // Plays iTunes, Spotify and Rdio records; a record of another service is ignored without an
    // error.
    void playTrack(const RemoteTrackRecord &track, const LinkClient &requester, const QString &clientName) override;
    void playAlbum(const RemoteAlbumRecord &album, const LinkClient &requester, const QString &clientName) override;
    void findAndPlayTrack(const RemoteTrackRecord &track, const QString &clientName) override;
    void findAndPlayAlbum(const RemoteAlbumRecord &album, const QString &clientName) override;
    void playPandoraItem(const PandoraItem &item, const LinkClient &requester, const QString &clientName) override;
    void playPandoraStation(const PandoraItem &item, const LinkClient &requester,
                            const QString &clientName) override;
    void broadcastToClients(const QString &action, const QVariantMap &payload) override;
    void processUserNotification(const UserNotification &notification) override;
    void remoteSearchForTerm(const QString &term, const LinkClient &requester) override;
    // The one action here that returns an answer; the others give the caller no sign of whether
    // they took effect.
    bool awaitsRemoteSearchResults(const QString &term) override;
    void processRemoteSearchResults(const QList<std::shared_ptr<Track>> &tracks, const QList<std::shared_ptr<Album>> &albums,
                                    const QString &term, ItemSourceType sources) override;
};
