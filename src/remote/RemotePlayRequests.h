#pragma once

#include "model/MusicItemSourceType.h"
#include "model/RemoteAction.h"
#include "platform/LinkClient.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class Album;
class RemoteActionTargets;
class Track;

// A track or album as a play request carries it, checked and bounded: `service` names the
// service table's row (the factory and the play operation), `playKey` is that service's key.
struct RemoteTrackRecord {
    MusicItemSourceType service = MusicItemSourceType::iTunes;
    QString id;
    QString playKey;
    QString name;
    QString albumName;
    QString artistName;
    qint64 duration = 0; // whole seconds
    bool isExplicit = false;
    qint64 number = 0;
};

struct RemoteAlbumRecord {
    MusicItemSourceType service = MusicItemSourceType::iTunes;
    QString id;
    QString playKey; // for iTunes only the marker that the album is in the sender's library
    QString name;
    QString artistName;
};

// A linked client's six play requests ("playTrack", "playAlbum", "findAndPlayTrack",
// "findAndPlayAlbum", "playPandoraItem", "playPandoraStation"), carried out for the
// dispatcher: the item is read from the payload's dictionary and handed, with the requester's
// connection and name, to the playback controller's operation of its service, which gets it
// built by makeTrack() / makeAlbum() (the service's factory). Nothing is kept.
//
// Reading the payload: a key that is absent or holds another kind of value counts as
// missing; a number is an integer, a real (truncated toward zero) or a Boolean (0 or 1).
// Any required value missing drops the request without a trace. On top of that, values a
// peer could abuse are checked by form:
//   - durations must be finite and are clamped to 0..2,147,483,647 whole seconds (tracks of
//     the local library carry their length in milliseconds over the link, so no tighter
//     bound); track numbers likewise;
//   - play keys: iTunes 16 upper-case hexadecimal digits; Spotify "spotify:track:" (or
//     "spotify:album:" for an album) and 22 base-62 characters; Rdio 1 to 64 printable ASCII
//     characters without spaces. A key of another form counts as missing;
//   - "ClientName" is plain text of at most 255 characters (longer: none).
// "ClientAddress" only has to be present where it is read (required for "playTrack" and
// "playAlbum"; for the Pandora pair its presence sends a "not ready" alert to the requester
// rather than showing it here): its value is never used, the requester is `from`.
//
// Find-and-play builds the item for the first service of iTunes, Rdio and Spotify whose key
// has its form; the later keys are not set on the item (they would add no service, and the
// playback controller picks a player by services alone).
//
// A rebuilt Spotify track keeps the dictionary's duration in seconds (the Spotify factory
// takes milliseconds and would make 240 s into 0).
namespace RemotePlayRequests {

// The item of a record, built with its service's factory: Track::iTunesTrack / SpotifyTrack /
// RdioTrack, Album::iTunesAlbum / SpotifyAlbum / RdioAlbum (no art address, no art loading,
// no tracks).
std::shared_ptr<Track> makeTrack(const RemoteTrackRecord &record);
std::shared_ptr<Album> makeAlbum(const RemoteAlbumRecord &record);

// True when `action` is one of the six (then it was handled, played or dropped).
bool carryOut(RemoteAction action, const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets);

// The form checks of play keys, shared with whoever else reads a peer's keys.
bool isITunesPlayKey(const QString &key);
bool isSpotifyPlayKey(const QString &key, const QString &kind); // kind "track" or "album"
bool isRdioPlayKey(const QString &key);

} // namespace RemotePlayRequests
