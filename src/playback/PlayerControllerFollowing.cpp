// Following the players (their notices, their processes) and telling the user what plays
// (status text, now-playing notification).

#include "playback/PlayerController.h"

// ---- Player notices (not built yet: the handlers do nothing) --------------------------------

void PlayerController::applicationBecameActive() {}
void PlayerController::iTunesStateChanged(const Notification &) {}
void PlayerController::spotifyStateChanged(const Notification &) {}
void PlayerController::rdioStateChanged(const Notification &) {}
void PlayerController::stateChanged(const Notification &) {}
void PlayerController::launchedApp(const Notification &) {}

// ---- Process check --------------------------------------------------------------------------

void PlayerController::startProcessIDPolling()
{
    startPoll(m_processIDTimer, kProcessIDPollIntervalMs, [this] { checkProcessID(); });
}

void PlayerController::stopProcessIDPolling()
{
    stopTimer(m_processIDTimer);
}

// Not built yet: the tick does nothing.
void PlayerController::checkProcessID() {}

// ---- Status text and now-playing notification (not built yet: nothing is shown) -------------

void PlayerController::updateStatusItemString(const std::shared_ptr<Track> &) {}
void PlayerController::postPlayingNotification(const std::shared_ptr<Track> &) {}
