// The items of a linked client's play requests, built with their service's factory (kept
// apart from the request decoding, which needs none of the catalogue model).

#include "model/Album.h"
#include "model/Track.h"
#include "remote/RemotePlayRequests.h"

namespace RemotePlayRequests {

std::shared_ptr<Track> makeTrack(const RemoteTrackRecord &r)
{
    switch (r.service) {
    case MusicItemSourceType::iTunes:
        return Track::iTunesTrack(r.id, r.playKey, r.name, r.albumName, r.artistName, r.duration, r.isExplicit,
                                  r.number);
    case MusicItemSourceType::Spotify: {
        // The Spotify factory takes milliseconds; the request carries seconds, kept as they are.
        std::shared_ptr<Track> track = Track::create(ItemSourceType::Spotify, r.id, r.name, r.albumName,
                                                     r.artistName, r.duration, r.isExplicit, r.number);
        track->setSpotifyPlayKey(r.playKey);
        return track;
    }
    case MusicItemSourceType::Rdio:
        return Track::RdioTrack(r.id, r.playKey, r.name, r.albumName, r.artistName, r.duration, r.isExplicit,
                                r.number);
    default:
        return nullptr;
    }
}

std::shared_ptr<Album> makeAlbum(const RemoteAlbumRecord &r)
{
    switch (r.service) {
    case MusicItemSourceType::iTunes:
        return Album::iTunesAlbum(r.id, r.playKey, r.name, r.artistName, std::nullopt, false);
    case MusicItemSourceType::Spotify:
        return Album::SpotifyAlbum(r.id, r.playKey, r.name, r.artistName, std::nullopt, false);
    case MusicItemSourceType::Rdio:
        return Album::RdioAlbum(r.id, r.playKey, r.name, r.artistName, std::nullopt, false);
    default:
        return nullptr;
    }
}

} // namespace RemotePlayRequests
