/*
 * Gives a player that does nothing and answers with fixed neutral values, so that a backend
 * replaces only the operations it supports. The commands are empty, the readings are constants,
 * and no state changes here after construction.
 */
#include "players/MusicPlayer.h"

#include "model/Album.h"
#include "model/Track.h"

MusicPlayer::MusicPlayer(MusicPlayerType type)
    : m_type(type)
{
}

MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::play() {}
void MusicPlayer::playpause() {}
void MusicPlayer::previousTrack() {}
void MusicPlayer::nextTrack() {}
void MusicPlayer::toggleRepeating(bool) {}
void MusicPlayer::toggleShuffling(bool) {}

std::shared_ptr<Track> MusicPlayer::getCurrentTrack()
{
    return Track::create(ItemSourceType::iTunes, QString(), QString(), QString(), QString(), 1, false, 1);
}

int MusicPlayer::getSoundVolume()
{
    return 50;
}

std::optional<int> MusicPlayer::answeredSoundVolume()
{
    // Unlike getSoundVolume(), whose 50 is a mere placeholder, this must not invent a number.
    return std::nullopt;
}

void MusicPlayer::askSoundVolume() {}

int MusicPlayer::volumeAnnouncements()
{
    return 0;
}

bool MusicPlayer::volumeChangedUnannounced()
{
    return false;
}
void MusicPlayer::setSoundVolume(int) {}

quint32 MusicPlayer::getPlayState()
{
    return kPlayStateNotPlaying;
}

std::optional<qint64> MusicPlayer::playerPosition()
{
    return 0;
}

std::optional<qint64> MusicPlayer::trackDuration()
{
    return 0;
}

void MusicPlayer::pause() {}
void MusicPlayer::setPlayerPosition(qint64) {}
void MusicPlayer::playAlbum(const std::shared_ptr<Album> &) {}
void MusicPlayer::playTrack(const std::shared_ptr<Track> &) {}

void MusicPlayer::getAlbumArt(const AlbumArtCompletion &completion)
{
    // Calling an empty std::function would throw, so a caller may pass none. The completion runs
    // inside this call, so callers must be ready for it before they ask.
    if (completion)
        completion(std::nullopt);
}

std::optional<QString> MusicPlayer::currentArtAddress()
{
    return std::nullopt;
}

std::optional<QString> MusicPlayer::currentTrackAddress()
{
    return std::nullopt;
}

bool MusicPlayer::isPlaying()
{
    return false;
}

bool MusicPlayer::stateKnown()
{
    return true;
}

bool MusicPlayer::announceChanges(const Announcements &)
{
    return false;
}
