// The user's commands: transport, volume and mute.
//
// Link messages (server to clients):
//   "playBackStateChanged"  {"state": currentPlayState, "trackDuration", "playerPosition":
//                            whole seconds, only when the player gives both}
//   "setVolume"             {"volume": currentVolume}

#include "playback/PlayerController.h"

#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "players/iTunesPlayer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

bool isOfKind(const std::shared_ptr<MusicPlayer> &player, MusicPlayerType kind)
{
    return player && player->type() == kind;
}

} // namespace

// ---- Transport ------------------------------------------------------------------------------
//
// Every command first drops a local song still waiting for the library: the user has moved on
// from it, and started later it would undo the pause, or play over the track skipped to.

void PlayerController::previousTrack()
{
    iTunesPlayer::dropWaitingPlay();
    if (m_activePlayer)
        m_activePlayer->previousTrack();
}

void PlayerController::nextTrack()
{
    iTunesPlayer::dropWaitingPlay();
    if (m_activePlayer)
        m_activePlayer->nextTrack();
}

void PlayerController::playPause(bool fromRemote)
{
    iTunesPlayer::dropWaitingPlay();
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (!player)
        return;
    // A player that has not told its state yet is toggled all the same (it knows its state);
    // the state shown stays until it tells.
    const bool known = player->stateKnown();
    const quint32 before = player->getPlayState();
    player->playpause();
    // The inverse of what the player said before the command, not of the stored state.
    if (known)
        setCurrentPlayState(before == MusicPlayer::kPlayStatePlaying ? 1 : 0);

    if (fromRemote) {
        // The client hears of its toggle once, a moment later, whatever the player did.
        runLater(kRemoteToggleAnnouncementDelayMs, [this] { updatePlayState(true); });
        return;
    }
    killForceSyncTimer();
    startForceSyncTimer();
    QVariantMap payload{{QStringLiteral("state"), m_currentPlayState}};
    addPosition(payload, *player);
    broadcast(RemoteAction::playBackStateChanged, payload);
    updatePlayState(true);
}

void PlayerController::forceSyncState()
{
    if (!m_activePlayer)
        return;
    const qint64 state = m_activePlayer->getPlayState();
    if (state == m_currentPlayState)
        return;
    setCurrentPlayState(state);
    updatePlayState(true);
}

void PlayerController::startForceSyncTimer()
{
    armTimer(m_forceSyncTimer, int(kForceSyncTime * 1000), false, [this] { forceSyncState(); });
}

void PlayerController::killForceSyncTimer()
{
    stopTimer(m_forceSyncTimer);
}

// ---- Volume and mute ------------------------------------------------------------------------

void PlayerController::setVolume(int volume)
{
    changeVolume(volume, true);
}

void PlayerController::changeVolume(int volume, bool writeToPlayer)
{
    // The player's own changes are not followed until the poll comes back (restartLater()).
    m_volumeFollower.stop();
    // Players take 0 to 100; a value outside is not stored, announced or sent as it is.
    setCurrentVolume(std::clamp(volume, 0, 100));
    // The player's own, or the user's: known from now on.
    m_volumeKnown = true;
    if (m_currentVolume == 0 && m_oldVolume == 0)
        m_oldVolume = kDefaultPlayerVolume;
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (player && writeToPlayer) {
        // Whether the player announces what is written is seen when the poll comes back.
        m_volumeFollower.aboutToWrite(m_currentVolume);
        player->setSoundVolume(m_currentVolume);
    }
    // Writes Spotify's shuffle setting back unchanged, as every volume change did for it.
    if (isOfKind(player, MusicPlayerType::Spotify))
        player->toggleShuffling(false);
    updateVolume();
    broadcastVolume();
    if (!isOfKind(player, MusicPlayerType::Remote))
        m_volumeFollower.restartLater();
}

void PlayerController::updateVolume()
{
    NotificationCenter::defaultCenter().post(QLatin1String(kNewVolumeInfoAvailableNotification),
                                             {{QLatin1String(kVolumeKey), m_currentVolume}});
}

void PlayerController::broadcastVolume()
{
    broadcast(RemoteAction::setVolume, {{QStringLiteral("volume"), qint64(m_currentVolume)}});
}

// A step, a mute or an unmute starts from the volume shown: while that is not the player's
// (it has not told it yet, or gave none), nothing is written, for it would set a volume nobody
// chose (a step from the 50 shown before an mpv at 25 % answered doubled its loudness; one from
// the 0 a Totem that gave -1 was shown at left it at 1 %).

bool PlayerController::volumeToStepFrom()
{
    if (m_volumeKnown)
        return true;
    // A player that gave no volume may give one now, and tells no change of it by itself.
    if (const std::shared_ptr<MusicPlayer> player = m_activePlayer)
        player->askSoundVolume();
    return false;
}

bool PlayerController::forgetVolume()
{
    m_muted = false;
    return std::exchange(m_volumeKnown, false);
}

void PlayerController::increaseVolume()
{
    if (!volumeToStepFrom())
        return;
    setVolume(std::clamp(m_currentVolume + kHotkeyVolumeIncreaseDecreaseValue, 0, 100));
}

void PlayerController::decreaseVolume()
{
    if (!volumeToStepFrom())
        return;
    setVolume(std::clamp(m_currentVolume - kHotkeyVolumeIncreaseDecreaseValue, 0, 100));
}

void PlayerController::toggleMute(int volume)
{
    if (!volumeToStepFrom())
        return;
    // The argument decides, not `muted`.
    if (volume != 0) {
        m_oldVolume = std::clamp(volume, 0, 100);
        setCurrentVolume(0);
    } else {
        setCurrentVolume(m_oldVolume);
        m_oldVolume = 0;
    }
    setVolume(m_currentVolume);
}

void PlayerController::toggleMuteHotkey()
{
    if (!volumeToStepFrom())
        return;
    toggleMute(m_currentVolume);
    post(kNewVolumeInfoAvailableNotification);
}

void PlayerController::volumeAnnounced()
{
    m_volumeFollower.announced(m_volumeKnown);
}

void PlayerController::adoptActivePlayerVolume()
{
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (!player)
        return;
    // Only what the player says. An MPRIS player that has not said it shows its volume as not
    // known; any other player without an answer leaves the volume shown as it was.
    const std::optional<int> volume = player->answeredSoundVolume();
    if (!volume) {
        if (scriptedPlayerActive() && forgetVolume())
            updateVolume();
        return;
    }
    const bool wasKnown = std::exchange(m_volumeKnown, true);
    if (*volume == m_currentVolume && wasKnown)
        return;
    setCurrentVolume(*volume);
    if (m_currentVolume == 0 && m_oldVolume == 0)
        m_oldVolume = kDefaultPlayerVolume;
    // The linked clients get it with the whole state that a change of player sends.
    updateVolume();
}

void PlayerController::checkActivePlayerVolume()
{
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (!player)
        return;
    // An MPRIS player's volume only as it gave it: a read without an answer changes nothing
    // (it is no volume of 0).
    std::optional<int> answered;
    if (scriptedPlayerActive()) {
        answered = player->answeredSoundVolume();
        if (!answered)
            return;
    }
    const int volume = answered ? *answered : player->getSoundVolume();
    switch (player->type()) {
    case MusicPlayerType::Remote:
        // The server's volume arrives in its own messages.
        m_volumeFollower.stop();
        return;
    case MusicPlayerType::Spotify:
        // Spotify rounds: the volume it answers may be one off the one it was given, which
        // is no change.
        if (std::abs(volume - m_currentVolume) >= 2 || !m_volumeKnown)
            changeVolume(volume, false);
        return;
    default:
        if (volume != m_currentVolume || !m_volumeKnown)
            changeVolume(volume, false);
        return;
    }
}
