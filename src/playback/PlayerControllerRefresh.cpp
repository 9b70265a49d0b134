// The now-playing refresh: the current track and the play state, read from the active player
// and announced on every refresh, changed or not.
//
// Link messages (server to clients):
//   "trackChanged"          {"trackDictionary": the track's dictionary form,
//                            "trackDuration", "playerPosition": whole seconds, only when the
//                            player gives both,
//                            "iTunesAvailable", "SpotifyAvailable", "RdioAvailable",
//                            "PandoraAvailable": the "Enable ..." settings (missing: false),
//                            "source": the active player's kind ("iTunes", "Spotify", "Rdio",
//                            "Pandora"; none for the remote player), "AppleMusic" for an
//                            Apple Music track}
//                           Without a player or a track: the empty-track dictionary (exactly
//                           six keys, below), "source" "", "trackDuration" and
//                           "playerPosition" 0, and the four flags.
//   "playBackStateChanged"  {"state": currentPlayState, "trackDuration", "playerPosition"
//                            as above}

#include "playback/PlayerController.h"

#include "model/Album.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/ApplicationShell.h"
#include "platform/UserDefaults.h"
#include "playback/PlaybackLogging.h"
#include "players/iTunesPlayer.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"

namespace {

const QString kSourceKey = QStringLiteral("source");

bool isRemote(const std::shared_ptr<MusicPlayer> &player)
{
    return player && player->type() == MusicPlayerType::Remote;
}

void addAvailability(QVariantMap &payload)
{
    const UserDefaults &defaults = UserDefaults::standard();
    payload.insert(QStringLiteral("iTunesAvailable"), defaults.boolForKey(QLatin1String(SettingsKeys::kEnableITunesKey)));
    payload.insert(QStringLiteral("SpotifyAvailable"),
                   defaults.boolForKey(QLatin1String(SettingsKeys::kEnableSpotifyKey)));
    payload.insert(QStringLiteral("RdioAvailable"), defaults.boolForKey(QLatin1String(SettingsKeys::kEnableRdioKey)));
    payload.insert(QStringLiteral("PandoraAvailable"),
                   defaults.boolForKey(QLatin1String(SettingsKeys::kEnablePandoraKey)));
}

// What clients are told when no track plays: no id, no disc number, no play key.
QVariantMap emptyTrackDictionary()
{
    return {
        {QStringLiteral("trackName"), QStringLiteral("")},
        {QStringLiteral("albumName"), QStringLiteral("")},
        {QStringLiteral("artistName"), QStringLiteral("")},
        {QStringLiteral("duration"), qint64(0)},
        {QStringLiteral("explicit"), false},
        {QStringLiteral("number"), qint64(1)},
    };
}

} // namespace

void PlayerController::updateAll()
{
    updateTrackInfo();
    updateAlbumArt(false);
    updateVolume();
    updatePlayState(false);
}

void PlayerController::updateTrackInfo()
{
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    const std::shared_ptr<Track> track = player ? player->getCurrentTrack() : nullptr;
    if (!player)
        qCInfo(lcPlayback, "active player is nil");
    if (!track) {
        qCInfo(lcPlayback, "current track is nil");
        // Whatever plays next is announced, the song played before included.
        m_lastOfferedSong.reset();
    }

    if (player && track) {
        // A Spotify advertisement is no track: the refresh ends without a trace.
        if (playingSpotifyAdvertisement())
            return;
        setCurrentTrack(track);
        SearchController::sharedController().refreshRelatedArtists(false);
    }
    // Without a player or a track, `currentTrack` stays: only clearCurrentTrackData() forgets it.
    broadcast(RemoteAction::trackChanged, trackChangedPayload(player, track, false));
    post(kNewTrackInfoAvailableNotification);
    // The status item recomputes its width for the text set with the track.
    post(kUpdateStatusItemFrameNotification);
}

QVariantMap PlayerController::trackChangedPayload(const std::shared_ptr<MusicPlayer> &player,
                                                  const std::shared_ptr<Track> &track, bool fullState) const
{
    if (!player || !track) {
        QVariantMap payload{
            {QStringLiteral("trackDictionary"), emptyTrackDictionary()},
            {kSourceKey, QStringLiteral("")},
            {QStringLiteral("trackDuration"), qint64(0)},
            {QStringLiteral("playerPosition"), qint64(0)},
        };
        addAvailability(payload);
        return payload;
    }
    QVariantMap payload{{QStringLiteral("trackDictionary"), track->trackToDictionary()}};
    addPosition(payload, *player);
    if (!isRemote(player))
        payload.insert(kSourceKey, MusicPlayerTypes::rawValue(player->type()));
    // The song's station goes with the whole state only: every song of a station would
    // otherwise repeat it.
    if (fullState && player->type() == MusicPlayerType::Pandora && !m_pandoraStationName.isNull())
        payload.insert(QStringLiteral("pandoraStationName"), m_pandoraStationName);
    if (track->isTrackType(ItemSourceType::AppleMusic))
        payload.insert(kSourceKey, MusicItemSource::rawValue(MusicItemSourceType::AppleMusic));
    addAvailability(payload);
    if (fullState && player->type() == MusicPlayerType::iTunes) {
        if (const auto itunes = std::dynamic_pointer_cast<iTunesPlayer>(player))
            payload.insert(QStringLiteral("iTunesRating"), qint64(itunes->currentRating()));
    }
    return payload;
}

void PlayerController::updatePlayState(bool keepState)
{
    if (!keepState)
        setCurrentPlayState(m_activePlayer ? qint64(m_activePlayer->getPlayState()) : 1);
    post(kNewPlayStateAvailableNotification);
    QVariantMap payload{{QStringLiteral("state"), m_currentPlayState}};
    if (m_activePlayer)
        addPosition(payload, *m_activePlayer);
    broadcast(RemoteAction::playBackStateChanged, payload);
    // Each track or state change sets the local position clock right.
    followLocalPosition(true);
}

void PlayerController::clearCurrentTrackData()
{
    setCurrentTrack(nullptr);
    setCurrentPlayState(1);
    setCurrentVolume(kDefaultPlayerVolume);
    updateAll();
    if (ApplicationShell *shell = appDelegate())
        shell->updateStatusItemText(QStringLiteral(""));
    post(kUpdateStatusItemFrameNotification);
}

void PlayerController::setCurrentTrack(std::shared_ptr<Track> track)
{
    if (track) {
        // A track playing on a linked server is reported there, not again here.
        if (m_activePlayer && !isRemote(m_activePlayer)) {
            if (const std::optional<qint64> position = m_activePlayer->playerPosition();
                position && m_activePlayer->isPlaying())
                DataReporter::sharedReporter().reportStartedTrack(track, *position);
        }
        // Tracks are the same only as the same object.
        if (m_currentTrack != track) {
            updateStatusItemString(track);
            postPlayingNotification(track);
        }
    }
    m_currentTrack = std::move(track);
    if (!m_currentTrack) {
        m_lastOfferedSong.reset();
        forgetAlbumArtDetails();
        m_currentAlbum = nullptr;
    }
}

void PlayerController::setCurrentPlayState(qint64 state)
{
    m_currentPlayState = state;
    if (state == 1) {
        killPlayerPositionTimer();
        killPlayerPositionBroadcastTimer();
    }
}
