/*
 * Drives Spotify through the common player interface by handing the calls to m_app, and adds what
 * lies between the two: building Track objects, converting milliseconds to seconds and checking
 * for null. Playing an album or track goes through its Spotify play key, which is sent to the
 * client as a URI. State is asked of m_app on each call rather than kept here, so two calls in a
 * row may describe different moments.
 */
#include "players/SpotifyPlayer.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Mpris.h"

SpotifyPlayer::SpotifyPlayer()
    : MusicPlayer(MusicPlayerType::Spotify)
{
    setProcessID(m_app.processID());
}

void SpotifyPlayer::play() { m_app.command(Mpris::kPlayMethod); }
void SpotifyPlayer::playpause() { m_app.command(Mpris::kPlayPauseMethod); }
void SpotifyPlayer::previousTrack() { m_app.command(Mpris::kPreviousMethod); }
void SpotifyPlayer::nextTrack() { m_app.command(Mpris::kNextMethod); }
void SpotifyPlayer::pause() { m_app.command(Mpris::kPauseMethod); }
void SpotifyPlayer::toggleRepeating(bool) { m_app.setRepeating(); }
void SpotifyPlayer::toggleShuffling(bool) { m_app.setShuffling(); }

std::shared_ptr<Track> SpotifyPlayer::getCurrentTrack()
{
    // The metadata is read once and all fields are taken from that one map, so the id, title and
    // artist can't come from two different songs when the track changes meanwhile.
    const std::optional<QVariantMap> track = m_app.currentTrack();
    if (!track)
        return nullptr;
    const std::optional<QString> id = SpotifyApp::spotifyUri(*track);
    const std::optional<QString> name = Mpris::text(*track, Mpris::kTitleKey);
    const std::optional<QString> album = Mpris::text(*track, Mpris::kAlbumKey);
    const std::optional<QString> artist = Mpris::artists(*track);
    // All four are required: an item lacking even one, such as the album, counts as no current
    // track.
    if (!id || !name || !album || !artist)
        return nullptr;
    // The track's length is the duration in whole seconds, the same that trackDuration()
    // gives, handed to the factory as milliseconds.
    return Track::SpotifyTrack(*id, *id, *name, *album, *artist, ScriptedApplication::lengthSeconds(*track) * 1000,
                               false, 1);
}

int SpotifyPlayer::getSoundVolume() { return m_app.soundVolume(); }
std::optional<int> SpotifyPlayer::answeredSoundVolume() { return m_app.answeredSoundVolume(); }
void SpotifyPlayer::askSoundVolume() { m_app.askSoundVolume(); }
int SpotifyPlayer::volumeAnnouncements() { return m_app.volumeAnnouncements(); }
bool SpotifyPlayer::volumeChangedUnannounced() { return m_app.volumeChangedUnannounced(); }
void SpotifyPlayer::setSoundVolume(int volume) { m_app.setSoundVolume(volume); }

quint32 SpotifyPlayer::getPlayState()
{
    return m_app.isPlaying() ? kPlayStatePlaying : kPlayStateNotPlaying;
}

bool SpotifyPlayer::isPlaying()
{
    // Goes through getPlayState() so that both give the same meaning to playing; whatever m_app
    // doesn't report as playing, paused or stopped alike, is kPlayStateNotPlaying.
    return getPlayState() == kPlayStatePlaying;
}

std::optional<qint64> SpotifyPlayer::playerPosition()
{
    const std::optional<qint64> milliseconds = m_app.playerPositionMilliseconds();
    // An unknown position stays nullopt, so callers can tell it from 0, the start of the track.
    if (!milliseconds)
        return std::nullopt;
    return Track::secondsFromMilliseconds(*milliseconds);
}

std::optional<qint64> SpotifyPlayer::trackDuration()
{
    return m_app.trackLengthSeconds();
}

void SpotifyPlayer::setPlayerPosition(qint64 seconds)
{
    m_app.setPositionSeconds(seconds);
}

void SpotifyPlayer::playAlbum(const std::shared_ptr<Album> &album)
{
    if (!album)
        return;
    // An album without a play key sends nothing, and the caller isn't told.
    if (const std::optional<QString> key = album->spotifyPlayKey())
        m_app.playURI(*key);
}

void SpotifyPlayer::playTrack(const std::shared_ptr<Track> &track)
{
    if (!track)
        return;
    if (const std::optional<QString> key = track->spotifyPlayKey())
        m_app.playURI(*key);
}

void SpotifyPlayer::getAlbumArt(const AlbumArtCompletion &completion)
{
    const std::optional<QImage> art = m_app.albumArt();
    // The completion runs before this method returns, and also when no art was found, with an
    // empty optional, so a caller waiting for it gets its answer either way. It may be empty
    // itself.
    if (completion)
        completion(art);
}

std::optional<QString> SpotifyPlayer::currentArtAddress()
{
    return m_app.artAddress();
}

std::optional<QString> SpotifyPlayer::spotifyUrl()
{
    return m_app.spotifyUrl();
}

bool SpotifyPlayer::stateKnown()
{
    return m_app.stateKnown();
}

bool SpotifyPlayer::announceChanges(const Announcements &handlers)
{
    return m_app.announceChanges(handlers);
}
