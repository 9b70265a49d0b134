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
    const quint32 before = player->getPlayState();
    player->playpause();
    // The inverse of what the player said before the command, not of the stored state.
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
    stopVolumePolling();
    // Players take 0 to 100; a value outside is not stored, announced or sent as it is.
    setCurrentVolume(std::clamp(volume, 0, 100));
    if (m_currentVolume == 0 && m_oldVolume == 0)
        m_oldVolume = kDefaultPlayerVolume;
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (player && writeToPlayer)
        player->setSoundVolume(m_currentVolume);
    // Writes Spotify's shuffle setting back unchanged, as every volume change did for it.
    if (isOfKind(player, MusicPlayerType::Spotify))
        player->toggleShuffling(false);
    updateVolume();
    broadcastVolume();
    if (!isOfKind(player, MusicPlayerType::Remote))
        runLater(kVolumePollRestartDelayMs, [this] { startVolumePolling(); });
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

void PlayerController::increaseVolume()
{
    setVolume(std::clamp(m_currentVolume + kHotkeyVolumeIncreaseDecreaseValue, 0, 100));
}

void PlayerController::decreaseVolume()
{
    setVolume(std::clamp(m_currentVolume - kHotkeyVolumeIncreaseDecreaseValue, 0, 100));
}

void PlayerController::toggleMute(int volume)
{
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
    toggleMute(m_currentVolume);
    post(kNewVolumeInfoAvailableNotification);
}

void PlayerController::startVolumePolling()
{
    if (m_stopped || !m_activePlayer || m_volumeTimer)
        return;
    // A player that announces its volume changes is asked only when it announces one: a
    // player at rest wakes nothing here.
    if (m_activeAnnounces) {
        m_followingVolume = true;
        return;
    }
    startPoll(m_volumeTimer, kVolumePollIntervalMs, [this] { checkActivePlayerVolume(); });
}

void PlayerController::stopVolumePolling()
{
    m_followingVolume = false;
    stopTimer(m_volumeTimer);
}

void PlayerController::volumeAnnounced()
{
    // Between a change made here and the poll's return its announcements are not adopted,
    // as the poll's ticks were not.
    if (m_followingVolume)
        checkActivePlayerVolume();
}

void PlayerController::adoptActivePlayerVolume()
{
    const std::shared_ptr<MusicPlayer> player = m_activePlayer;
    if (!player)
        return;
    // Only what the player says: without an answer the volume shown stays as it was.
    const std::optional<int> volume = player->answeredSoundVolume();
    if (!volume || *volume == m_currentVolume)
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
    const int volume = player->getSoundVolume();
    switch (player->type()) {
    case MusicPlayerType::Remote:
        // The server's volume arrives in its own messages.
        stopVolumePolling();
        return;
    case MusicPlayerType::Spotify:
        // Spotify rounds: the volume it answers may be one off the one it was given, which
        // is no change.
        if (std::abs(volume - m_currentVolume) >= 2)
            changeVolume(volume, false);
        return;
    default:
        if (volume != m_currentVolume)
            changeVolume(volume, false);
        return;
    }
}
