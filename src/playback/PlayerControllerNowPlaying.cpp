// Now-playing details: album art, Pandora control, the track position and the iTunes rating.

#include "playback/PlayerController.h"

// ---- Album art (not built yet: the refresh and the look-ups' answers do nothing) -----------

void PlayerController::updateAlbumArt(bool) {}
void PlayerController::replaceAlbumArt(const QImage &, const QString &, const QString &, const QString &) {}

// ---- Pandora (not built yet: the poll's tick and the requests do nothing) ------------------

void PlayerController::checkPandoraState() {}
void PlayerController::playPandoraItem(const PandoraItem &, const LinkClient &, const QString &) {}
void PlayerController::playPandoraStation(const PandoraItem &, const LinkClient &, const QString &) {}
void PlayerController::setPandoraThumbsUp() {}
void PlayerController::setPandoraThumbsDown() {}
void PlayerController::updatePandoraThumbs() {}

// ---- Track position -------------------------------------------------------------------------

void PlayerController::killPlayerPositionTimer()
{
    stopTimer(m_playerPositionTimer);
}

void PlayerController::killPlayerPositionBroadcastTimer()
{
    stopTimer(m_playerPositionBroadcastTimer);
}

// Not built yet: nothing starts the position timers, the step and the text are not kept.
void PlayerController::startPlayerPositionTimer() {}
void PlayerController::startPlayerPositionBroadcastTimer() {}
void PlayerController::localUpdatePlayerPosition() {}
void PlayerController::togglePlayerPositionType() {}
void PlayerController::checkPlayerPosition() {}

QString PlayerController::currentPlayerPositionString() const
{
    return QString();
}

// ---- iTunes rating (not built yet: no rating is read or set) --------------------------------

std::optional<int> PlayerController::getiTunesRating()
{
    return std::nullopt;
}

void PlayerController::setiTunesRating(int) {}
