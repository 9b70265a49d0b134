#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Album art for the playing track when its player gives none, from a catalogue.
//
// Spotify, by the track's URI ("spotify:track:<id>": the last non-empty ":" field is the id):
//   GET /v1/tracks/<id>?market=<country>   (ServiceHost::Spotify; the id percent-encoded as
//   one path segment, "." and ".." refused)
//   read: "album"."images"[0]."url", "name", "album"."name", "artists"[0]."name" (all texts)
// iTunes store, by the track's artist:
//   GET /search?entity=album&attribute=artistTerm&term=<artist>&limit=100
//   (ServiceHost::ITunesStore; the artist as StringHelpers::encodeQueryValue gives it)
//   read: "results"[] with "artistName", "artworkUrl100", "collectionName", "collectionType"
//   (texts; a result lacking one is skipped); the first result whose type is exactly "Album"
//   and whose artist and title equal the track's (case counting, canonically equivalent
//   spellings equal) gives its "artworkUrl100", ".100x100-75." made ".512x512-75.".
//
// Both requests are sent from a worker without holding up the caller (never from a cache, at most
// SpotifyWebAPI::lookUpTimeoutMs()); only a 2xx reply counts. The image is downloaded on a
// worker with the model's image rules (ItemImages::downloadImage: http and https only, size
// and decode limits), and handed over on the main thread with the reply's names (Spotify) or
// the track's (iTunes). Every failure ends the look-up silently.
namespace PlayingTrackArt {

// The image and the track, artist and album names it is for. Main thread.
using Handler = std::function<void(const QImage &image, const QString &trackName, const QString &artistName,
                                   const QString &albumName)>;

// The track's id in a Spotify URI; nothing without a non-empty field.
std::optional<QString> spotifyTrackID(const QString &uri);
std::optional<QUrl> spotifyTrackURL(const QString &trackID, const QString &market);
std::optional<QUrl> iTunesSearchURL(const QString &artistName);

// Start the look-ups; return at once. Main thread.
void findSpotifyAlbumArt(const QString &uri, const QString &market, Handler handler);
void findiTunesAlbumArt(const QString &trackName, const QString &artistName, const QString &albumName,
                        Handler handler);

} // namespace PlayingTrackArt
