/*
 * Acts as the music player while this Mac controls another one: play, volume, thumbs and rating
 * calls become messages to the host through send(), and nothing is played here. The current track
 * and the play state it reports are put together from the m_remote fields, which this code only
 * reads, so sending a command does not by itself change them. The play methods for each service
 * differ just in the source or action they hand to playTrackIn(), playAlbumIn() or playPandora().
 */
#include "remote/RemotePlayer.h"

#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/RemoteAction.h"
#include "model/Track.h"
#include "remote/SocketController.h"

#include <algorithm>
#include <limits>

namespace {

void send(RemoteAction action, const QVariantMap &payload = {})
{
    SocketController::sharedController().sendMessageToHost(RemoteActions::rawValue(action), payload);
}

// Must equal RemoteKeys::kSource, which the server reads; the payload names written out below are
// tied to RemoteKeys in the same way.
const QString kSourceKey = QStringLiteral("source");

} // namespace

RemotePlayer::RemotePlayer()
    : MusicPlayer(MusicPlayerType::Remote)
{
}

void RemotePlayer::playpause()
{
    send(RemoteAction::playPause);
}

void RemotePlayer::previousTrack()
{
    send(RemoteAction::previousTrack);
}

void RemotePlayer::nextTrack()
{
    send(RemoteAction::nextTrack);
}

// Builds a new track on each call from the mirrored names and keys. The first key present, in the
// order iTunes, Spotify, Rdio, picks the factory and also serves as the id; with no key the result
// is an iTunes track with an empty id. Duration and track number are fixed values and do not
// describe what the server plays.
std::shared_ptr<Track> RemotePlayer::getCurrentTrack()
{
    constexpr qint64 kDuration = 1;
    constexpr qint64 kTrackNumber = 1;
    TrackPtr track;
    if (const auto key = m_remoteTrackiTunesPlayKey) {
        track = Track::iTunesTrack(*key, *key, m_remoteTrackName, m_remoteAlbumName, m_remoteArtistName, kDuration,
                                   false, kTrackNumber);
    } else if (const auto key = m_remoteTrackSpotifyPlayKey) {
        track = Track::SpotifyTrack(*key, *key, m_remoteTrackName, m_remoteAlbumName, m_remoteArtistName, kDuration,
                                    false, kTrackNumber);
    } else if (const auto key = m_remoteTrackRdioPlayKey) {
        track = Track::RdioTrack(*key, *key, m_remoteTrackName, m_remoteAlbumName, m_remoteArtistName, kDuration,
                                 false, kTrackNumber);
    } else {
        return Track::create(ItemSourceType::iTunes, QStringLiteral(""), m_remoteTrackName, m_remoteAlbumName,
                             m_remoteArtistName, kDuration, false, kTrackNumber);
    }
    // The keys of the other services travel along; they add no source.
    track->setITunesPlayKey(m_remoteTrackiTunesPlayKey);
    track->setSpotifyPlayKey(m_remoteTrackSpotifyPlayKey);
    track->setRdioPlayKey(m_remoteTrackRdioPlayKey);
    return track;
}

// The volume and the rating go out within 0-100, whatever the caller asked.
void RemotePlayer::setSoundVolume(int volume)
{
    send(RemoteAction::setVolume, {{QStringLiteral("volume"), qint64(std::clamp(volume, 0, 100))}});
}

quint32 RemotePlayer::getPlayState()
{
    // The range is tested before the cast because the cast would wrap: 4294967296 would become 0,
    // which means playing on the link. Such a value, or a negative one, is reported as not
    // playing.
    if (m_remotePlayBackState < 0 || m_remotePlayBackState > std::numeric_limits<quint32>::max())
        return kPlayStateNotPlaying;
    return quint32(m_remotePlayBackState);
}

// A null track sends nothing. The server reads the play key that belongs to `source`, so the track
// must have that key or the request is dropped there.
void RemotePlayer::playTrackIn(const std::shared_ptr<Track> &track, MusicItemSourceType source)
{
    if (!track)
        return;
    send(RemoteAction::playTrack, {{QStringLiteral("trackDictionary"), track->trackToDictionary()},
                                   {kSourceKey, MusicItemSource::rawValue(source)}});
}

void RemotePlayer::playAlbumIn(const std::shared_ptr<Album> &album, MusicItemSourceType source)
{
    if (!album)
        return;
    send(RemoteAction::playAlbum, {{QStringLiteral("albumDictionary"), album->albumToDictionary(false)},
                                   {kSourceKey, MusicItemSource::rawValue(source)}});
}

// `action` has to be one of the two Pandora play actions. The server drops the request unless the
// item's dictionary holds an id and a name.
void RemotePlayer::playPandora(RemoteAction action, const PandoraItem &item)
{
    send(action, {{QStringLiteral("pandoraDictionary"), item.itemToDictionary()},
                  {kSourceKey, MusicItemSource::rawValue(MusicItemSourceType::Pandora)}});
}

void RemotePlayer::playiTunesTrack(const std::shared_ptr<Track> &track)
{
    playTrackIn(track, MusicItemSourceType::iTunes);
}

void RemotePlayer::playSpotifyTrack(const std::shared_ptr<Track> &track)
{
    playTrackIn(track, MusicItemSourceType::Spotify);
}

void RemotePlayer::playRdioTrack(const std::shared_ptr<Track> &track)
{
    playTrackIn(track, MusicItemSourceType::Rdio);
}

void RemotePlayer::playiTunesAlbum(const std::shared_ptr<Album> &album)
{
    playAlbumIn(album, MusicItemSourceType::iTunes);
}

void RemotePlayer::playSpotifyAlbum(const std::shared_ptr<Album> &album)
{
    playAlbumIn(album, MusicItemSourceType::Spotify);
}

void RemotePlayer::playRdioAlbum(const std::shared_ptr<Album> &album)
{
    playAlbumIn(album, MusicItemSourceType::Rdio);
}

void RemotePlayer::playPandoraItem(const PandoraItem &item)
{
    playPandora(RemoteAction::playPandoraItem, item);
}

void RemotePlayer::playPandoraStation(const PandoraItem &item)
{
    playPandora(RemoteAction::playPandoraStation, item);
}

void RemotePlayer::pandoraThumbsUp()
{
    // Thumb values are those listed at RemoteKeys::kThumb: 2 is up, 1 is down.
    send(RemoteAction::remoteThumbsPandora, {{QStringLiteral("thumb"), 2}});
}

void RemotePlayer::pandoraThumbsDown()
{
    send(RemoteAction::remoteThumbsPandora, {{QStringLiteral("thumb"), 1}});
}

void RemotePlayer::updateiTunesRating(int rating)
{
    send(RemoteAction::remoteiTunesRating, {{QStringLiteral("rating"), qint64(std::clamp(rating, 0, 100))}});
}
