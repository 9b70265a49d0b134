#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

class Album;

// Art for an album that has none of its own: up to three look-ups in a fixed order, the
// iTunes store search, then the album's Spotify record, then Last.fm's album.getInfo. The
// first that yields an address stores it as the album's imageURL and starts the download
// (MusicItem::fetchImage); when all three fail the album keeps the image it has.
//
// The album's fetchingImage is the busy flag: each step sets it on the calling thread when it
// starts (and starts nothing when it is already set: a look-up or a download is under way),
// and it is cleared on the main thread just before the next step starts, before a found
// address is stored, and when the chain ends without one. fetchImage leaves it set after a
// successful download, so an album whose art arrived never runs the chain again.
//
// Each request runs on the image download queue (one at a time, together with the
// downloads), holds the album weakly and works only on the texts copied from it when the step
// started; every change to the album is made on the main thread. Failures are silent: a
// failed request, a reply that is not the JSON object described below, or one without a
// match leads to the next step.
//
// Replies read (other members are ignored):
//   iTunes store, GET /search?entity=album&attribute=artistTerm&term=<artist>&limit=100:
//     "results": array of objects; a result matches when "collectionType" is exactly "Album",
//     "artistName" equals the album's artist name and "collectionName" its name (exact,
//     case-sensitive, untrimmed; all four members strings); the first match wins, and its
//     "artworkUrl60" with every "60x60" turned into "500x500" is the address.
//   Spotify, GET /v1/albums/<id> (see SpotifyWebAPI): "images"[0]."url".
//   Last.fm, GET /2.0/?format=json&method=album.getInfo&artist=<artist>&album=<name>
//     &api_key=<kLastFMAPIKey>: "album"."image" is an array of {"size", "#text"} (both
//     strings); for each of the sizes small, medium, large, extralarge and mega the last
//     element of that size counts, and the first present of medium, large, extralarge, mega,
//     small is the address, even an empty one.
// Artist and album names are encoded with StringHelpers::encodeString; a text that still does
// not form an address ends that step as a failed request would (for the iTunes step it ends
// the chain). The hosts are build settings (ServiceHosts); Last.fm is reached over HTTPS.
class AlbumArtLookup
{
public:
    // Album::fetchiTunesAlbumArt, Album::fetchSpotifyAlbumArt, Album::getLastFMAlbumArt: start
    // the chain at that step. Each returns at once.
    static void fetchiTunesAlbumArt(Album &album);
    static void fetchSpotifyAlbumArt(Album &album);
    static void getLastFMAlbumArt(Album &album);

    // The request addresses, or nothing when the text does not form one.
    static std::optional<QUrl> iTunesSearchURL(const QString &artistName);
    static std::optional<QUrl> lastFMAlbumInfoURL(const QString &artistName, const QString &albumName);

    // The art address a reply gives, or nothing (see above). Safe on any thread.
    static std::optional<QString> iTunesArtworkAddress(const QByteArray &body, const QString &albumName,
                                                       const QString &artistName);
    static std::optional<QString> spotifyImageAddress(const QJsonObject &albumRecord);
    static std::optional<QString> lastFMImageAddress(const QByteArray &body);
};
