// Playing an item in a chosen service, launching its player, and find and play.
// Not built yet: every request does nothing.

#include "playback/PlayerController.h"

void PlayerController::playiTunesTrack(const std::shared_ptr<Track> &, const QString &, const QString &) {}
void PlayerController::playRdioTrack(const std::shared_ptr<Track> &, const QString &, const QString &) {}
void PlayerController::playSpotifyTrack(const std::shared_ptr<Track> &, const QString &, const QString &) {}
void PlayerController::playiTunesAlbum(const std::shared_ptr<Album> &, const QString &, const QString &) {}
void PlayerController::playRdioAlbum(const std::shared_ptr<Album> &, const QString &, const QString &) {}
void PlayerController::playSpotifyAlbum(const std::shared_ptr<Album> &, const QString &, const QString &) {}
void PlayerController::openPlayerAndPlayMusicItem(MusicItemSourceType, const std::shared_ptr<MusicItem> &,
                                                  const QString &, const QString &)
{
}
void PlayerController::playAlbum(const std::shared_ptr<Album> &) {}
void PlayerController::playTrack(const std::shared_ptr<Track> &) {}
void PlayerController::findAndPlayTrack(const std::shared_ptr<Track> &, bool, const QString &) {}
void PlayerController::findAndPlayAlbum(const std::shared_ptr<Album> &, bool, const QString &) {}
