// The controller on the remote link: its whole state sent to linked clients, and a linked
// server's state mirrored on a client. Not built yet: nothing is sent and every message is
// ignored.

#include "playback/PlayerController.h"

void PlayerController::broadcastAllStates(const std::optional<LinkClient> &) {}
void PlayerController::broadcastAlbumArt(const std::optional<LinkClient> &) {}
void PlayerController::remotePlayerPositionUpdate(const QVariantMap &) {}
void PlayerController::remoteStateChange(const QVariantMap &) {}
void PlayerController::remoteVolumeChanged(const QVariantMap &) {}
void PlayerController::remoteAlbumArtChanged(const QVariantMap &) {}
void PlayerController::remotePlayBackStateChanged(const QVariantMap &) {}
void PlayerController::remoteSourceChanged(const QVariantMap &) {}

ItemSourceType PlayerController::availableSources() const
{
    return ItemSourceType::None;
}
