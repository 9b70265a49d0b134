/*
 * Turns the generic player calls into MPRIS requests on one RdioApp, which holds the bus
 * connection's side of the work: transport, volume, position and art calls go straight to it.
 * Reading the current song builds a Track from the player's metadata, and playing an item goes the
 * other way, from its Rdio key to OpenUri.
 */
#include "players/RdioPlayer.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Mpris.h"

RdioPlayer::RdioPlayer()
    : MusicPlayer(MusicPlayerType::Rdio)
{
    // m_app is constructed before this body runs, so it already has its player when the process ID
    // is read. The ID is taken once here.
    setProcessID(m_app.processID());
}

void RdioPlayer::playpause() { m_app.command(Mpris::kPlayPauseMethod); }
void RdioPlayer::previousTrack() { m_app.command(Mpris::kPreviousMethod); }
void RdioPlayer::nextTrack() { m_app.command(Mpris::kNextMethod); }
void RdioPlayer::pause() { m_app.command(Mpris::kPauseMethod); }

std::shared_ptr<Track> RdioPlayer::getCurrentTrack()
{
    // All fields come from this one map, so title, artist and length describe the same song even
    // if the player moves on meanwhile.
    const std::optional<QVariantMap> track = m_app.currentTrack();
    if (!track)
        return nullptr;
    const std::optional<QString> key = Mpris::trackId(*track);
    const std::optional<QString> name = Mpris::text(*track, Mpris::kTitleKey);
    const std::optional<QString> album = Mpris::text(*track, Mpris::kAlbumKey);
    const std::optional<QString> artist = Mpris::artists(*track);
    if (!key || !name || !album || !artist)
        return nullptr;
    return Track::RdioTrack(*key, *key, *name, *album, *artist, ScriptedApplication::lengthSeconds(*track), false, 1);
}

int RdioPlayer::getSoundVolume() { return m_app.soundVolume(); }
std::optional<int> RdioPlayer::answeredSoundVolume() { return m_app.answeredSoundVolume(); }
void RdioPlayer::askSoundVolume() { m_app.askSoundVolume(); }
int RdioPlayer::volumeAnnouncements() { return m_app.volumeAnnouncements(); }
bool RdioPlayer::volumeChangedUnannounced() { return m_app.volumeChangedUnannounced(); }
void RdioPlayer::setSoundVolume(int volume) { m_app.setSoundVolume(volume); }

quint32 RdioPlayer::getPlayState()
{
    // Two states only: whatever isPlaying() does not count as playing is reported as not playing.
    return m_app.isPlaying() ? kPlayStatePlaying : kPlayStateNotPlaying;
}

bool RdioPlayer::isPlaying()
{
    return getPlayState() == kPlayStatePlaying;
}

std::optional<qint64> RdioPlayer::playerPosition() { return m_app.positionSeconds(); }
std::optional<qint64> RdioPlayer::trackDuration() { return m_app.trackLengthSeconds(); }
void RdioPlayer::setPlayerPosition(qint64 seconds) { m_app.setPositionSeconds(seconds); }

void RdioPlayer::playAlbum(const std::shared_ptr<Album> &album)
{
    if (!album)
        return;
    if (const std::optional<QString> key = album->rdioPlayKey())
        m_app.playKey(*key);
}

void RdioPlayer::playTrack(const std::shared_ptr<Track> &track)
{
    if (!track)
        return;
    if (const std::optional<QString> key = track->rdioPlayKey())
        m_app.playKey(*key);
}

void RdioPlayer::getAlbumArt(const AlbumArtCompletion &completion)
{
    const std::optional<QImage> art = m_app.albumArt();
    // Called before getAlbumArt returns, and also without an image, so a caller waiting for the
    // result gets one. The test is needed because calling an empty std::function throws.
    if (completion)
        completion(art);
}

std::optional<QString> RdioPlayer::currentArtAddress()
{
    return m_app.artAddress();
}

bool RdioPlayer::stateKnown()
{
    return m_app.stateKnown();
}

bool RdioPlayer::announceChanges(const Announcements &handlers)
{
    return m_app.announceChanges(handlers);
}
