/*
 * Replaces the shared dispatcher's targets and turns each call into a Call record instead of
 * acting on it. The overrides go through record(), which appends an entry with the operation's
 * name and payload; those with further arguments then fill in the entry's other fields. Tests read
 * the entries in call order through calls(), or just the names through operations(). Only
 * awaitsRemoteSearchResults() gives the dispatcher an answer, which the test can set.
 */
#include "support/RecordingRemoteActionTargets.h"

#include "model/PandoraItem.h"
#include "remote/RemoteActionController.h"

namespace {

// The service's raw value becomes part of an operation name, so a change to those values changes
// the names that tests compare.
QString serviceName(MusicItemSourceType service)
{
    return MusicItemSource::rawValue(service);
}

} // namespace

// The targets found are read in the initializer list, before setTargets() replaces them; the other
// way round, m_previous would point to this object.
RecordingRemoteActionTargets::RecordingRemoteActionTargets()
    : m_previous(RemoteActionController::sharedController().targets())
{
    RemoteActionController::sharedController().setTargets(this);
}

// Puts the earlier targets back only if these are still installed, so targets set later are not
// displaced.
RecordingRemoteActionTargets::~RecordingRemoteActionTargets()
{
    if (RemoteActionController::sharedController().targets() == this)
        RemoteActionController::sharedController().setTargets(m_previous);
}

// Questions count as well: awaitsRemoteSearchResults appears in the list beside the commands.
QStringList RecordingRemoteActionTargets::operations() const
{
    QStringList names;
    for (const Call &call : m_calls)
        names.append(call.operation);
    return names;
}

// The reference points into the vector, so it holds only until the next record() or clear().
// Callers fill in their fields at once and do not keep it.
RecordingRemoteActionTargets::Call &RecordingRemoteActionTargets::record(const QString &operation,
                                                                         const QVariantMap &payload)
{
    // The values follow the order of Call's fields: a field added or moved there must be matched
    // here.
    m_calls.push_back({operation, payload, {}, {}, {}, {}, {}, {}, {}, {}});
    return m_calls.back();
}

void RecordingRemoteActionTargets::remoteStateChange(const QVariantMap &payload)
{
    record(QStringLiteral("remoteStateChange"), payload);
}

void RecordingRemoteActionTargets::remoteAlbumArtChanged(const QVariantMap &payload)
{
    record(QStringLiteral("remoteAlbumArtChanged"), payload);
}

void RecordingRemoteActionTargets::remotePlayBackStateChanged(const QVariantMap &payload)
{
    record(QStringLiteral("remotePlayBackStateChanged"), payload);
}

void RecordingRemoteActionTargets::remotePlayerPositionUpdate(const QVariantMap &payload)
{
    record(QStringLiteral("remotePlayerPositionUpdate"), payload);
}

void RecordingRemoteActionTargets::remoteSourceChanged(const QVariantMap &payload)
{
    record(QStringLiteral("remoteSourceChanged"), payload);
}

void RecordingRemoteActionTargets::remoteVolumeChanged(const QVariantMap &payload, bool fromServer)
{
    // The flag is kept in the name, not in the payload: true gives "remoteVolumeChanged(server)",
    // false "remoteVolumeChanged(client)".
    record(fromServer ? QStringLiteral("remoteVolumeChanged(server)") : QStringLiteral("remoteVolumeChanged(client)"),
           payload);
}

void RecordingRemoteActionTargets::playPause()
{
    // The recorded name includes "(true)", and tests must compare with that whole text.
    record(QStringLiteral("playPause(true)"));
}

void RecordingRemoteActionTargets::previousTrack()
{
    record(QStringLiteral("previousTrack"));
}

void RecordingRemoteActionTargets::nextTrack()
{
    record(QStringLiteral("nextTrack"));
}

void RecordingRemoteActionTargets::setPandoraThumbsUp()
{
    record(QStringLiteral("setPandoraThumbsUp"));
}

void RecordingRemoteActionTargets::setPandoraThumbsDown()
{
    record(QStringLiteral("setPandoraThumbsDown"));
}

void RecordingRemoteActionTargets::setiTunesRating(int rating)
{
    // A plain argument is wrapped in a map under its own key, so a rating of 80 is read back as
    // payload["rating"] == 80.
    record(QStringLiteral("setiTunesRating"), {{QStringLiteral("rating"), rating}});
}

void RecordingRemoteActionTargets::setPandoraStationName(const QString &name)
{
    // The station name goes into clientName, and the payload stays empty.
    Call &call = record(QStringLiteral("setPandoraStationName"));
    call.clientName = name;
}

void RecordingRemoteActionTargets::broadcastAllStates(const LinkClient &client)
{
    record(QStringLiteral("broadcastAllStates")).client = client;
}

void RecordingRemoteActionTargets::broadcastPandoraStations(const LinkClient &client)
{
    record(QStringLiteral("broadcastPandoraStations")).client = client;
}

void RecordingRemoteActionTargets::updateRemoteStations(const QVariantList &stations)
{
    record(QStringLiteral("updateRemoteStations"), {{QStringLiteral("stations"), stations}});
}

void RecordingRemoteActionTargets::playTrack(const RemoteTrackRecord &track, const LinkClient &requester,
                                             const QString &clientName)
{
    // The name is put together from the track's service: a raw value of "Spotify" gives
    // "playSpotifyTrack". The whole record is kept in `track`, and the payload stays empty.
    Call &call = record(QStringLiteral("play") + serviceName(track.service) + QStringLiteral("Track"));
    call.track = track;
    call.client = requester;
    call.clientName = clientName;
}

void RecordingRemoteActionTargets::playAlbum(const RemoteAlbumRecord &album, const LinkClient &requester,
                                             const QString &clientName)
{
    // Named like playTrack(), with "Album" at the end and the record in `album`; `track` stays
    // unset.
    Call &call = record(QStringLiteral("play") + serviceName(album.service) + QStringLiteral("Album"));
    call.album = album;
    call.client = requester;
    call.clientName = clientName;
}

// Unlike playTrack(), the name carries no service, which is read from the recorded track, and with
// no requester given `client` keeps its default value.
void RecordingRemoteActionTargets::findAndPlayTrack(const RemoteTrackRecord &track, const QString &clientName)
{
    Call &call = record(QStringLiteral("findAndPlayTrack"));
    call.track = track;
    call.clientName = clientName;
}

void RecordingRemoteActionTargets::findAndPlayAlbum(const RemoteAlbumRecord &album, const QString &clientName)
{
    Call &call = record(QStringLiteral("findAndPlayAlbum"));
    call.album = album;
    call.clientName = clientName;
}

void RecordingRemoteActionTargets::playPandoraItem(const PandoraItem &item, const LinkClient &requester,
                                                   const QString &clientName)
{
    // Call has no field for a PandoraItem, so the item is recorded as its dictionary, in the
    // payload.
    Call &call = record(QStringLiteral("playPandoraItem"), item.itemToDictionary());
    call.client = requester;
    call.clientName = clientName;
}

void RecordingRemoteActionTargets::playPandoraStation(const PandoraItem &item, const LinkClient &requester,
                                                      const QString &clientName)
{
    // Same layout as playPandoraItem(): only the operation's name tells the two apart.
    Call &call = record(QStringLiteral("playPandoraStation"), item.itemToDictionary());
    call.client = requester;
    call.clientName = clientName;
}

void RecordingRemoteActionTargets::broadcastToClients(const QString &action, const QVariantMap &payload)
{
    // The action follows the colon without a space: an action "stop" is recorded as
    // "broadcastToClients:stop".
    record(QStringLiteral("broadcastToClients:") + action, payload);
}

void RecordingRemoteActionTargets::processUserNotification(const UserNotification &notification)
{
    record(QStringLiteral("processUserNotification")).notification = notification;
}

void RecordingRemoteActionTargets::remoteSearchForTerm(const QString &term, const LinkClient &requester)
{
    record(QStringLiteral("remoteSearchForTerm"), {{QStringLiteral("searchTerm"), term}}).client = requester;
}

// Records the question before answering it, so a test can see that it was asked even when the
// answer is false.
bool RecordingRemoteActionTargets::awaitsRemoteSearchResults(const QString &term)
{
    record(QStringLiteral("awaitsRemoteSearchResults"), {{QStringLiteral("searchTerm"), term}});
    return m_awaits;
}

void RecordingRemoteActionTargets::processRemoteSearchResults(const QList<std::shared_ptr<Track>> &tracks,
                                                              const QList<std::shared_ptr<Album>> &albums,
                                                              const QString &term, ItemSourceType sources)
{
    // The lists hold shared pointers, so the entry keeps the tracks and albums alive until
    // clear(), and a later change to one of them shows in the record too.
    Call &call = record(QStringLiteral("processRemoteSearchResults"), {{QStringLiteral("searchTerm"), term}});
    call.tracks = tracks;
    call.albums = albums;
    call.sources = sources;
}
