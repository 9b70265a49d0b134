// Backend access, the start-up choice of the active player, switching the active player and
// the remote player's coming and going with the link client's server name.

#include "playback/PlayerController.h"

#include "model/MusicItem.h"
#include "players/PandoraController.h"
#include "players/PandoraPlayer.h"
#include "players/PlayerApplications.h"
#include "players/RdioPlayer.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"
#include "remote/RemotePlayer.h"

#include <vector>

namespace {

// A scripted player is available when it is installed and running. On Linux it runs when its
// configured MPRIS bus name has an owner, and a running player counts as installed even when
// no application entry names it (a player configured only by its bus name), so running
// settles both.
template<class Backend>
std::shared_ptr<Backend> availableBackend(MusicPlayerBundleID identifier)
{
    if (!PlayerApplications::isRunning(identifier))
        return nullptr;
    return std::make_shared<Backend>();
}

// The players paused, in this order, when `kind` takes control.
std::vector<MusicPlayerType> pausedWhenSwitchingTo(MusicPlayerType kind)
{
    using Kind = MusicPlayerType;
    switch (kind) {
    case Kind::iTunes:
        return {Kind::Rdio, Kind::Spotify, Kind::Pandora};
    case Kind::Spotify:
        return {Kind::Rdio, Kind::iTunes, Kind::Pandora};
    case Kind::Rdio:
        return {Kind::iTunes, Kind::Spotify, Kind::Pandora};
    case Kind::Pandora:
        return {Kind::iTunes, Kind::Spotify, Kind::Rdio};
    case Kind::Remote:
        return {Kind::iTunes, Kind::Spotify, Kind::Pandora, Kind::Rdio};
    }
    return {};
}

// One player: none both, or both of one kind bound to one process.
bool samePlayer(const std::shared_ptr<MusicPlayer> &a, const std::shared_ptr<MusicPlayer> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->type() == b->type() && a->processID() == b->processID();
}

} // namespace

// ---- Backend access -------------------------------------------------------------------------

std::shared_ptr<iTunesPlayer> PlayerController::itunesPlayer() const
{
    return availableBackend<iTunesPlayer>(MusicPlayerBundleID::iTunes);
}

std::shared_ptr<SpotifyPlayer> PlayerController::spotifyPlayer() const
{
    return availableBackend<SpotifyPlayer>(MusicPlayerBundleID::Spotify);
}

std::shared_ptr<RdioPlayer> PlayerController::rdioPlayer() const
{
    return availableBackend<RdioPlayer>(MusicPlayerBundleID::Rdio);
}

std::shared_ptr<PandoraPlayer> PlayerController::pandoraPlayer()
{
    PandoraController *bridge = pandoraBridge();
    if (!bridge || !bridge->pandoraReady())
        return nullptr;
    if (!m_pandoraPlayer)
        m_pandoraPlayer = std::make_shared<PandoraPlayer>(*bridge);
    return m_pandoraPlayer;
}

std::shared_ptr<MusicPlayer> PlayerController::playerOfKind(MusicPlayerType kind)
{
    switch (kind) {
    case MusicPlayerType::iTunes:
        return itunesPlayer();
    case MusicPlayerType::Spotify:
        return spotifyPlayer();
    case MusicPlayerType::Rdio:
        return rdioPlayer();
    case MusicPlayerType::Remote:
        return remotePlayer();
    case MusicPlayerType::Pandora:
        return pandoraPlayer();
    }
    return nullptr;
}

// ---- Start-up choice ------------------------------------------------------------------------

void PlayerController::setupMusicPlayers()
{
    // 1. A playing player, in this order; each accessor is asked once and its backend kept.
    for (const MusicPlayerType kind : {MusicPlayerType::iTunes, MusicPlayerType::Spotify, MusicPlayerType::Rdio}) {
        if (std::shared_ptr<MusicPlayer> player = playerOfKind(kind); player && player->isPlaying()) {
            makeActiveAndQueueRefresh(std::move(player));
            return;
        }
    }
    // 2. The scripted player used last, playing or not, when it is still available.
    if (m_lastActivePlayerType && *m_lastActivePlayerType != MusicPlayerType::Remote
        && *m_lastActivePlayerType != MusicPlayerType::Pandora) {
        if (std::shared_ptr<MusicPlayer> player = playerOfKind(*m_lastActivePlayerType)) {
            makeActiveAndQueueRefresh(std::move(player));
            return;
        }
    }
    // 3. Any available player, unless one is active already.
    if (m_activePlayer)
        return;
    for (const MusicPlayerType kind : {MusicPlayerType::Spotify, MusicPlayerType::iTunes, MusicPlayerType::Rdio}) {
        if (std::shared_ptr<MusicPlayer> player = playerOfKind(kind)) {
            makeActiveAndQueueRefresh(std::move(player));
            return;
        }
    }
}

void PlayerController::makeActiveAndQueueRefresh(std::shared_ptr<MusicPlayer> player)
{
    setActivePlayer(std::move(player));
    // After the current work on the main thread: from init(), after the controller is made.
    runLater(0, [this] { updateAll(); });
}

// ---- Switching ------------------------------------------------------------------------------

void PlayerController::switchToPlayer(std::shared_ptr<MusicPlayer> player)
{
    if (!m_activePlayer) {
        setActivePlayer(std::move(player));
        return;
    }
    // One kind is one player only while both backends are bound to one process: the local
    // player in use changes from one application to another, and that is a switch too.
    if (!player
        || (m_activePlayer->type() == player->type() && m_activePlayer->processID() == player->processID()))
        return;

    setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
    // The picture shown was the other player's: the new one's is asked for at its first
    // refresh, also when it plays the same album.
    forgetAlbumArtDetails();
    stopTimer(m_pandoraTimer);

    // The players that lose control are paused, each only when its accessor answers.
    for (const MusicPlayerType kind : pausedWhenSwitchingTo(player->type())) {
        if (const std::shared_ptr<MusicPlayer> other = playerOfKind(kind))
            other->pause();
    }
    // `player` only names the kind: what takes control is what the kind's accessor hands out.
    setActivePlayer(playerOfKind(player->type()));
}

void PlayerController::setActivePlayer(std::shared_ptr<MusicPlayer> player)
{
    std::shared_ptr<MusicPlayer> old = std::exchange(m_activePlayer, std::move(player));
    activePlayerChanged(old);
}

void PlayerController::activePlayerChanged(const std::shared_ptr<MusicPlayer> &old)
{
    // A local song still waiting for the library would start over the player that took
    // control (one the user started, one chosen, or none when the one in control went). A play
    // request that switches does so before it hands over its own item, which then waits.
    if (!samePlayer(old, m_activePlayer))
        iTunesPlayer::dropWaitingPlay();
    // What was seen of the player before (its kept state outlives a change of control) counts.
    m_volumeFollower.playerChanged(m_activePlayer && m_activePlayer->type() != MusicPlayerType::Remote
                                   && followAnnouncements());
    // The clock is the old player's; the new one's starts with its first refresh.
    killPlayerPositionTimer();
    // Another player's song is announced even when it is the one the last player played.
    if (!old || !m_activePlayer || old->type() != m_activePlayer->type()
        || old->processID() != m_activePlayer->processID())
        m_lastOfferedSong.reset();
    // Only an MPRIS player leaves its volume and clock unknown until it answers; the others
    // tell theirs as they always did (a linked server in its messages, Pandora's page when
    // read, no player the defaults, which the views do not show: volumeShown()).
    if (!scriptedPlayerActive()) {
        m_volumeKnown = true;
        m_positionKnown = true;
    }
    if (!m_activePlayer) {
        setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
        m_volumeFollower.stop();
        stopProcessIDPolling();
        clearCurrentTrackData();
        pandoraPollOff();
    } else {
        const MusicPlayerType kind = m_activePlayer->type();
        if (kind == MusicPlayerType::Remote) {
            m_volumeFollower.stop();
            stopProcessIDPolling();
        } else {
            // One step: nothing shown of the player before stays beside the new one's.
            if (scriptedPlayerActive() && !samePlayer(old, m_activePlayer))
                forgetNowPlaying();
            // Read at once, not at the poll's first tick or the player's first announcement
            // (which may never come): until then the volume shown is not the player's.
            adoptActivePlayerVolume();
            m_volumeFollower.start();
            startProcessIDPolling();
        }
        broadcastAllStates(std::nullopt);
        if (kind != MusicPlayerType::Remote)
            m_lastActivePlayerType = kind;
        if (kind == MusicPlayerType::Pandora)
            restartPandoraPoll();
        else
            pandoraPollOff();
    }
    const bool remoteGaveWay = old && old->type() == MusicPlayerType::Remote
        && (!m_activePlayer || m_activePlayer->type() != MusicPlayerType::Remote);
    if (remoteGaveWay)
        post(kAvailableSourcesChangedNotification);
}

bool PlayerController::scriptedPlayerActive() const
{
    return activeIs(MusicPlayerType::iTunes) || activeIs(MusicPlayerType::Spotify) || activeIs(MusicPlayerType::Rdio);
}

void PlayerController::forgetNowPlaying()
{
    // The track is announced by the refresh that reads the new player, and the clock set by
    // it (not known while the player has not answered); the volume is read next
    // (adoptActivePlayerVolume).
    setCurrentTrack(nullptr);
    m_currentTrackDuration = 0;
    setCurrentPlayerPosition(0);
}

void PlayerController::pandoraPollOff()
{
    stopTimer(m_pandoraTimer);
    setPandoraStationName(QString());
}

void PlayerController::restartPandoraPoll()
{
    armTimer(m_pandoraTimer, int(kPandoraPollInterval * 1000), true, [this] { checkPandoraState(); });
}

// ---- The link client's server name ----------------------------------------------------------

void PlayerController::observeValueForKeyPath(const QString &keyPath, QObject *, const QVariantMap &change)
{
    if (keyPath != QLatin1String(kCurrentServerNameKeyPath))
        return;
    const QVariant name = change.value(QLatin1String(kKeyValueChangeNewKey));
    const bool leaving = name.typeId() != QMetaType::QString || name.toString().isEmpty();
    if (leaving) {
        setRemotePlayer(nullptr);
        setActivePlayer(nullptr);
        clearCurrentTrackData();
        setupMusicPlayers();
        return;
    }
    setRemotePlayer(std::make_shared<RemotePlayer>());
    switchToPlayer(remotePlayer());
}
