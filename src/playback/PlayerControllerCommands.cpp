// The user's commands: transport, volume and mute.

#include "playback/PlayerController.h"

// ---- Transport (not built yet: the commands do nothing) -------------------------------------

void PlayerController::previousTrack() {}
void PlayerController::nextTrack() {}
void PlayerController::playPause(bool) {}
void PlayerController::forceSyncState() {}
void PlayerController::startForceSyncTimer() {}

void PlayerController::killForceSyncTimer()
{
    stopTimer(m_forceSyncTimer);
}

// ---- Volume and mute ------------------------------------------------------------------------

void PlayerController::startVolumePolling()
{
    startPoll(m_volumeTimer, kVolumePollIntervalMs, [this] { checkActivePlayerVolume(); });
}

void PlayerController::stopVolumePolling()
{
    stopTimer(m_volumeTimer);
}

// Not built yet: the poll's tick, the setting and the announcements do nothing.
void PlayerController::checkActivePlayerVolume() {}
void PlayerController::setVolume(int) {}
void PlayerController::updateVolume() {}
void PlayerController::broadcastVolume() {}
void PlayerController::increaseVolume() {}
void PlayerController::decreaseVolume() {}
void PlayerController::toggleMuteHotkey() {}
void PlayerController::toggleMute(int) {}
