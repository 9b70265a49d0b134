/*
 * Decodes a linked client's play requests and passes the checked result to RemoteActionTargets.
 * carryOut() picks a handler by action; the handler takes the item dictionary out of the payload,
 * has trackRecord() or albumRecord() fill a record (Pandora needs only an id and a name) and calls
 * the target. Play requests take their service from the payload's source, find-and-play requests
 * from the first usable play key. The readers return nullopt for a missing or malformed value, and
 * the handler then returns without calling the target. No state is kept between calls.
 */
#include "remote/RemotePlayRequests.h"

#include "model/PandoraItem.h"
#include "model/PeerDictionary.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteActionTargets.h"
#include "remote/RemoteMessageKeys.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Upper bound for durations and track numbers; a double holds it exactly, so the clamp on reals
// below is exact too.
constexpr qint64 kMaxWholeNumber = std::numeric_limits<qint32>::max();
constexpr int kSpotifyIdLength = 22;
constexpr int kMaxRdioKeyLength = 64;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

std::optional<QString> text(const QVariantMap &map, const char *name)
{
    return PeerDictionary::text(map, key(name));
}

// A number as a whole number: integers and Booleans as they are, reals truncated toward
// zero; not finite counts as missing; clamped to 0..2^31-1.
std::optional<qint64> wholeNumber(const QVariantMap &map, const char *name)
{
    const QVariant value = map.value(key(name));
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN has to go before the conversion: it would come out of the clamp unchanged, and
        // casting it to an integer is undefined.
        if (!std::isfinite(number))
            return std::nullopt;
        // The clamp comes before the cast, since a real outside the range of qint64 has no defined
        // conversion. 240.9 gives 240, -3.5 gives 0 and 3e9 gives 2147483647.
        return qint64(std::clamp(std::trunc(number), 0.0, double(kMaxWholeNumber)));
    }
    default:
        return PeerDictionary::integer(map, key(name), 0, kMaxWholeNumber);
    }
}

// A number as a flag: non-zero is true.
std::optional<bool> flag(const QVariantMap &map, const char *name)
{
    const QVariant value = map.value(key(name));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Only NaN is refused here; an infinity differs from zero and counts as true, while
        // wholeNumber() treats it as missing.
        if (std::isnan(number))
            return std::nullopt;
        return number != 0.0;
    }
    if (const auto number = PeerDictionary::integer(map, key(name)))
        return *number != 0;
    return std::nullopt;
}

// A null string stands for no usable name, the form the targets expect, so a bad name does not
// drop the request.
QString clientName(const QVariantMap &payload)
{
    return RemoteActionController::peerName(payload, RemoteKeys::kClientName).value_or(QString());
}

bool hasText(const QVariantMap &payload, const char *name)
{
    return text(payload, name).has_value();
}

// The dictionary key that holds a service's play key. Null marks a service that tracks and albums
// cannot be played with, and playService() relies on that to refuse it.
const char *playKeyName(MusicItemSourceType service)
{
    switch (service) {
    case MusicItemSourceType::iTunes:
        return "iTunesPlayKey";
    case MusicItemSourceType::Spotify:
        return "spotifyPlayKey";
    case MusicItemSourceType::Rdio:
        return "rdioPlayKey";
    default:
        return nullptr;
    }
}

// The service of "source" when it is one a track or album can be played with.
std::optional<MusicItemSourceType> playService(const QVariantMap &payload)
{
    const std::optional<QString> source = text(payload, RemoteKeys::kSource);
    if (!source)
        return std::nullopt;
    const std::optional<MusicItemSourceType> service = MusicItemSource::fromRawValue(*source);
    if (!service || !playKeyName(*service))
        return std::nullopt;
    return service;
}

// The play key of `service` in `dictionary`, when present and of its form.
std::optional<QString> playKey(const QVariantMap &dictionary, MusicItemSourceType service, const QString &kind)
{
    const std::optional<QString> value = text(dictionary, playKeyName(service));
    if (!value)
        return std::nullopt;
    switch (service) {
    case MusicItemSourceType::iTunes:
        // An album's iTunes key is only the marker that it is in the sender's library.
        if (kind == QLatin1String("album"))
            return value;
        return RemotePlayRequests::isITunesPlayKey(*value) ? value : std::nullopt;
    case MusicItemSourceType::Spotify:
        return RemotePlayRequests::isSpotifyPlayKey(*value, kind) ? value : std::nullopt;
    case MusicItemSourceType::Rdio:
        return RemotePlayRequests::isRdioPlayKey(*value) ? value : std::nullopt;
    default:
        return std::nullopt;
    }
}

// A key of the wrong form is passed over: a track with a 10-character iTunes key and a well-formed
// Spotify key is taken as Spotify. For an album, playKey() accepts any iTunes text, so that one
// wins over the other two services.
std::optional<MusicItemSourceType> firstKeyedService(const QVariantMap &dictionary, const QString &kind)
{
    for (MusicItemSourceType service :
         {MusicItemSourceType::iTunes, MusicItemSourceType::Rdio, MusicItemSourceType::Spotify}) {
        if (playKey(dictionary, service, kind))
            return service;
    }
    return std::nullopt;
}

// Needs all eight values; a single missing one, even the track number, gives nullopt. The key must
// be the one for `service`, so a request naming Spotify fails when the dictionary holds only an
// iTunes key.
std::optional<RemoteTrackRecord> trackRecord(const QVariantMap &dictionary, MusicItemSourceType service)
{
    const auto id = text(dictionary, "id");
    const auto key = playKey(dictionary, service, QStringLiteral("track"));
    const auto name = text(dictionary, "trackName");
    const auto albumName = text(dictionary, "albumName");
    const auto artistName = text(dictionary, "artistName");
    const auto duration = wholeNumber(dictionary, "duration");
    const auto isExplicit = flag(dictionary, "explicit");
    const auto number = wholeNumber(dictionary, "number");
    if (!id || !key || !name || !albumName || !artistName || !duration || !isExplicit || !number)
        return std::nullopt;
    // The values follow the field order of RemoteTrackRecord. Five in a row are QString, so a swap
    // would compile and put, say, the album under the artist.
    return RemoteTrackRecord{service, *id, *key, *name, *albumName, *artistName, *duration, *isExplicit, *number};
}

std::optional<RemoteAlbumRecord> albumRecord(const QVariantMap &dictionary, MusicItemSourceType service)
{
    const auto id = text(dictionary, "id");
    const auto key = playKey(dictionary, service, QStringLiteral("album"));
    const auto name = text(dictionary, "albumName");
    const auto artistName = text(dictionary, "artistName");
    if (!id || !key || !name || !artistName)
        return std::nullopt;
    return RemoteAlbumRecord{service, *id, *key, *name, *artistName};
}

void playTrack(const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets)
{
    const auto dictionary = PeerDictionary::dictionary(payload, key(RemoteKeys::kTrackDictionary));
    const auto service = playService(payload);
    if (!dictionary || !service || !hasText(payload, RemoteKeys::kClientAddress))
        return;
    if (const std::optional<RemoteTrackRecord> track = trackRecord(*dictionary, *service))
        targets.playTrack(*track, from, clientName(payload));
}

void playAlbum(const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets)
{
    const auto dictionary = PeerDictionary::dictionary(payload, key(RemoteKeys::kAlbumDictionary));
    const auto service = playService(payload);
    if (!dictionary || !service || !hasText(payload, RemoteKeys::kClientAddress))
        return;
    if (const std::optional<RemoteAlbumRecord> album = albumRecord(*dictionary, *service))
        targets.playAlbum(*album, from, clientName(payload));
}

// Uses neither the connection nor the payload's source and address: the target takes no requester,
// and the service follows from the keys in the dictionary.
void findAndPlayTrack(const QVariantMap &payload, RemoteActionTargets &targets)
{
    const auto dictionary = PeerDictionary::dictionary(payload, key(RemoteKeys::kTrackDictionary));
    if (!dictionary)
        return;
    const auto service = firstKeyedService(*dictionary, QStringLiteral("track"));
    if (!service)
        return;
    if (const std::optional<RemoteTrackRecord> track = trackRecord(*dictionary, *service))
        targets.findAndPlayTrack(*track, clientName(payload));
}

void findAndPlayAlbum(const QVariantMap &payload, RemoteActionTargets &targets)
{
    const auto dictionary = PeerDictionary::dictionary(payload, key(RemoteKeys::kAlbumDictionary));
    if (!dictionary)
        return;
    const auto service = firstKeyedService(*dictionary, QStringLiteral("album"));
    if (!service)
        return;
    if (const std::optional<RemoteAlbumRecord> album = albumRecord(*dictionary, *service))
        targets.findAndPlayAlbum(*album, clientName(payload));
}

// Serves both Pandora actions, which differ only in the target called at the end. The payload's
// source is not read, as the action itself fixes the service.
void playPandora(RemoteAction action, const QVariantMap &payload, const LinkClient &from,
                 RemoteActionTargets &targets)
{
    const auto dictionary = PeerDictionary::dictionary(payload, key(RemoteKeys::kPandoraDictionary));
    if (!dictionary)
        return;
    const auto id = text(*dictionary, "id");
    const auto name = text(*dictionary, "name");
    if (!id || !name)
        return;
    const PandoraItem item(*id, *name);
    // Without an address the request is answered on this Mac, as the sender asked.
    const LinkClient requester = hasText(payload, RemoteKeys::kClientAddress) ? from : LinkClient();
    // carryOut() passes only the two Pandora actions, so the else branch stands for
    // playPandoraStation alone.
    if (action == RemoteAction::playPandoraItem)
        targets.playPandoraItem(item, requester, clientName(payload));
    else
        targets.playPandoraStation(item, requester, clientName(payload));
}

// True for an empty range, so callers must check the length themselves. It looks at UTF-16 units;
// a character outside the basic plane arrives as two surrogates, which the predicates used here
// reject.
bool allOf(const QString &text, int from, auto isAllowed)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!isAllowed(text.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace

namespace RemotePlayRequests {

bool isITunesPlayKey(const QString &key)
{
    return key.size() == 16
        && allOf(key, 0, [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

// The prefix is 14 characters for either kind, so a full key has 36. The explicit ranges keep out
// letters and digits of other scripts, which QChar's own tests would accept.
bool isSpotifyPlayKey(const QString &key, const QString &kind)
{
    const QString prefix = QStringLiteral("spotify:") + kind + QLatin1Char(':');
    return key.startsWith(prefix) && key.size() == prefix.size() + kSpotifyIdLength
        && allOf(key, int(prefix.size()), [](char16_t c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
           });
}

// The empty test is needed because allOf() accepts an empty string. The allowed range runs from
// 0x21 to 0x7e, which leaves out control characters as well as the space.
bool isRdioPlayKey(const QString &key)
{
    return !key.isEmpty() && key.size() <= kMaxRdioKeyLength
        && allOf(key, 0, [](char16_t c) { return c > u' ' && c < 0x7f; });
}

bool carryOut(RemoteAction action, const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets)
{
    switch (action) {
    case RemoteAction::playTrack:
        playTrack(payload, from, targets);
        return true;
    case RemoteAction::playAlbum:
        playAlbum(payload, from, targets);
        return true;
    case RemoteAction::findAndPlayTrack:
        findAndPlayTrack(payload, targets);
        return true;
    case RemoteAction::findAndPlayAlbum:
        findAndPlayAlbum(payload, targets);
        return true;
    case RemoteAction::playPandoraItem:
    case RemoteAction::playPandoraStation:
        playPandora(action, payload, from, targets);
        return true;
    default:
        return false;
    }
}

} // namespace RemotePlayRequests
