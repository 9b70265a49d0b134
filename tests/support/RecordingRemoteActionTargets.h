#pragma once

#include "platform/UserNotification.h"
#include "remote/RemoteActionTargets.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

// Stands in for everything the remote action dispatcher calls: each call is recorded with
// its arguments, in order, and nothing else happens. Installs itself as the shared
// dispatcher's targets while it lives (and puts back the ones it found).
class RecordingRemoteActionTargets : public RemoteActionTargets
{
public:
    struct Call {
        QString operation;        // the called operation's name, e.g. "playSpotifyTrack"
        QVariantMap payload;      // a payload handed on, or the arguments as a dictionary
        LinkClient client;        // a requester or recipient handle
        QString clientName;       // a client name (null: none)
        std::optional<RemoteTrackRecord> track;
        std::optional<RemoteAlbumRecord> album;
        UserNotification notification;
        QList<std::shared_ptr<Track>> tracks; // a search answer's items
        QList<std::shared_ptr<Album>> albums;
        ItemSourceType sources;
    };

    RecordingRemoteActionTargets();
    ~RecordingRemoteActionTargets() override;
    RecordingRemoteActionTargets(const RecordingRemoteActionTargets &) = delete;
    RecordingRemoteActionTargets &operator=(const RecordingRemoteActionTargets &) = delete;

    const std::vector<Call> &calls() const { return m_calls; }
    QStringList operations() const;
    void clear() { m_calls.clear(); }

    void remoteStateChange(const QVariantMap &payload) override;
    void remoteAlbumArtChanged(const QVariantMap &payload) override;
    void remotePlayBackStateChanged(const QVariantMap &payload) override;
    void remotePlayerPositionUpdate(const QVariantMap &payload) override;
    void remoteSourceChanged(const QVariantMap &payload) override;
    void remoteVolumeChanged(const QVariantMap &payload, bool fromServer) override;
    void playPause() override;
    void previousTrack() override;
    void nextTrack() override;
    void setPandoraThumbsUp() override;
    void setPandoraThumbsDown() override;
    void setiTunesRating(int rating) override;
    void setPandoraStationName(const QString &name) override;
    void broadcastAllStates(const LinkClient &client) override;
    void broadcastPandoraStations(const LinkClient &client) override;
    void updateRemoteStations(const QVariantList &stations) override;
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
    // Recorded as "awaitsRemoteSearchResults" with {"searchTerm"}; answers what
    // setAwaitsRemoteSearchResults() said (true at first).
    bool awaitsRemoteSearchResults(const QString &term) override;
    void processRemoteSearchResults(const QList<std::shared_ptr<Track>> &tracks, const QList<std::shared_ptr<Album>> &albums,
                                    const QString &term, ItemSourceType sources) override;
    void setAwaitsRemoteSearchResults(bool awaits) { m_awaits = awaits; }

private:
    Call &record(const QString &operation, const QVariantMap &payload = {});

    std::vector<Call> m_calls;
    bool m_awaits = true;
    RemoteActionTargets *m_previous;
};
