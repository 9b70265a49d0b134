#include "model/AlbumTrackListing.h"

#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/SpotifyWebAPI.h"
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <limits>
#include <map>

// The Album members of the listing live here, next to what they do.
void Album::getSpotifyTracks()
{
    AlbumTrackListing::getSpotifyTracks(*this);
}

void Album::mergeTracks(const QList<TrackPtr> &tracks)
{
    AlbumTrackListing::mergeTracks(*this, tracks);
}

AlbumPtr Album::copyAlbum(const Album &album)
{
    return AlbumTrackListing::copyAlbum(album);
}

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// One usable item of the reply, before numbering.
struct ListedTrack {
    TrackPtr track;
    qint64 trackNumber;
    qint64 disc;
};

// The numbers across discs. Only discs that hold a track are visited, in ascending order,
// so the cost follows the number of tracks, never the size of a disc number.
void numberAcrossDiscs(const QList<ListedTrack> &listed)
{
    qint64 highestDisc = 1;
    for (const ListedTrack &entry : listed)
        highestDisc = qMax(highestDisc, entry.disc);
    if (highestDisc < 2)
        return;

    std::map<qint64, qint64> highestTrackOfDisc; // discs 1 and up
    for (const ListedTrack &entry : listed) {
        if (entry.disc < 1)
            continue;
        const auto it = highestTrackOfDisc.find(entry.disc);
        if (it == highestTrackOfDisc.end())
            highestTrackOfDisc.emplace(entry.disc, entry.trackNumber);
        else
            it->second = qMax(it->second, entry.trackNumber);
    }
    std::map<qint64, qint64> offsetOfDisc;
    qint64 offset = 0;
    for (const auto &[disc, highest] : highestTrackOfDisc) {
        offsetOfDisc.emplace(disc, offset);
        offset = saturatingAdd(offset, highest);
    }
    for (const ListedTrack &entry : listed) {
        // A disc below 1 is numbered like the first disc.
        const auto it = offsetOfDisc.find(entry.disc);
        const qint64 discOffset = it == offsetOfDisc.end() ? 0 : it->second;
        entry.track->setNumber(saturatingAdd(entry.trackNumber, discOffset));
    }
}

bool hasUsableKey(const std::optional<QString> &key)
{
    return key && !key->isEmpty();
}

// Steps 2 and 3 of a merge: `existing` takes every service `incoming` has, with its key.
void takeServices(Track &existing, const Track &incoming)
{
    struct Service {
        ItemSourceType type;
        std::optional<QString> (MusicItem::*key)() const;
        void (MusicItem::*setKey)(const std::optional<QString> &);
    };
    static const Service kServices[] = {
        {ItemSourceType::iTunes, &MusicItem::iTunesPlayKey, &MusicItem::setITunesPlayKey},
        {ItemSourceType::Spotify, &MusicItem::spotifyPlayKey, &MusicItem::setSpotifyPlayKey},
        {ItemSourceType::Rdio, &MusicItem::rdioPlayKey, &MusicItem::setRdioPlayKey},
    };
    for (const Service &service : kServices) {
        if (!incoming.isTrackType(service.type))
            continue;
        const std::optional<QString> key = (incoming.*service.key)();
        // A track that names the service without a key (a linked Mac's dictionary can) must
        // not cost the existing track a key it can be played by.
        if (hasUsableKey(key) || !hasUsableKey((existing.*service.key)()))
            (existing.*service.setKey)(key);
        existing.insertSourceType(service.type); // one write per service: delegates told
    }
}

} // namespace

std::optional<QString> AlbumTrackListing::spotifyAlbumIdentifier(const QString &playKey)
{
    const QStringList pieces = playKey.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.last();
}

void AlbumTrackListing::getSpotifyTracks(Album &album)
{
    const std::optional<QString> playKey = album.spotifyPlayKey();
    if (!playKey)
        return;
    if (album.fetchingSpotifyTracks())
        return;
    album.setFetchingSpotifyTracks(true); // never cleared: one listing per album object

    const QString albumName = album.name();
    const QString artistName = album.artistName();
    const std::weak_ptr<Album> weakAlbum = std::static_pointer_cast<Album>(album.weak_from_this().lock());
    ModelQueues::kTrackListPlayKeyQueue().async([weakAlbum, albumName, artistName, key = *playKey] {
        const std::optional<QString> identifier = spotifyAlbumIdentifier(key);
        if (!identifier)
            return;
        const std::optional<QUrl> url = SpotifyWebAPI::albumURL(*identifier);
        if (!url)
            return;
        // The listing keeps the default cache policy and time-out, unlike the key look-ups.
        const HttpResponse response = SpotifyWebAPI::send(HttpRequest::get(*url));
        if (!response.error.isEmpty() || response.body.isEmpty())
            return;
        QList<TrackPtr> tracks = tracksFromAlbumRecord(response.body, albumName, artistName);
        if (tracks.isEmpty())
            return;
        for (const TrackPtr &track : std::as_const(tracks))
            track->handOverToMainThread();
        MainThread::post([weakAlbum, tracks = std::move(tracks)] {
            if (const std::shared_ptr<Album> album = weakAlbum.lock())
                album->mergeTracks(tracks);
        });
    });
}

QList<TrackPtr> AlbumTrackListing::tracksFromAlbumRecord(const QByteArray &body, const QString &albumName,
                                                         const QString &artistName)
{
    const std::optional<QJsonObject> record = SpotifyWebAPI::jsonObject(body);
    if (!record)
        return {};
    const QJsonValue items = record->value(QLatin1String("tracks")).toObject().value(QLatin1String("items"));
    if (!items.isArray())
        return {};

    QList<ListedTrack> listed;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject item = value.toObject();
        const std::optional<QString> name = SpotifyWebAPI::string(item.value(QLatin1String("name")));
        const std::optional<qint64> durationMs = SpotifyWebAPI::integer(item.value(QLatin1String("duration_ms")));
        const std::optional<QString> id = SpotifyWebAPI::string(item.value(QLatin1String("id")));
        const std::optional<QString> uri = SpotifyWebAPI::string(item.value(QLatin1String("uri")));
        const std::optional<qint64> trackNumber = SpotifyWebAPI::integer(item.value(QLatin1String("track_number")));
        const std::optional<qint64> disc = SpotifyWebAPI::integer(item.value(QLatin1String("disc_number")));
        if (!name || !durationMs || !id || !uri || !trackNumber || !disc)
            continue;
        const QJsonValue explicitValue = item.value(QLatin1String("explicit"));
        const bool isExplicit = explicitValue.isBool() && explicitValue.toBool();

        TrackPtr track = Track::SpotifyTrack(*id, *uri, *name, albumName, artistName, *durationMs,
                                             isExplicit, *trackNumber);
        // The field is unsigned: a disc below 1 is kept as disc 0 rather than wrapped round.
        track->setDiscNumber(quint64(qMax<qint64>(*disc, 0)));
        listed.append({track, *trackNumber, *disc});
    }
    numberAcrossDiscs(listed);

    QList<TrackPtr> tracks;
    tracks.reserve(listed.size());
    for (const ListedTrack &entry : std::as_const(listed))
        tracks.append(entry.track);
    return tracks;
}

void AlbumTrackListing::mergeTracks(Album &album, const QList<TrackPtr> &tracks)
{
    const std::shared_ptr<Album> self = std::static_pointer_cast<Album>(album.weak_from_this().lock());
    for (const TrackPtr &incoming : tracks) {
        if (!incoming)
            continue;
        // The list is read anew for each incoming track: tracks appended for earlier ones
        // take part.
        const QList<TrackPtr> current = album.tracks();
        TrackPtr exact;
        for (const TrackPtr &existing : current) {
            if (*existing == *incoming && existing->number() == incoming->number()) {
                exact = existing;
                break;
            }
        }
        if (exact) {
            takeServices(*exact, *incoming);
            exact->getPlayKeys();
            continue;
        }
        TrackPtr sameNumber;
        for (const TrackPtr &existing : current) {
            if (existing->number() == incoming->number()) {
                sameNumber = existing;
                break;
            }
        }
        if (sameNumber) {
            takeServices(*sameNumber, *incoming);
            continue;
        }
        incoming->setAlbum(self);
        album.appendTrack(incoming);
        incoming->getPlayKeys();
    }
    album.sortTracksByNumber();
}

std::shared_ptr<Album> AlbumTrackListing::copyAlbum(const Album &source)
{
    // Made without downloading by the address: the source's image comes first, and the
    // explicit fetchImage below then replaces it with the downloaded art.
    const AlbumPtr copy = Album::create(source.sourceType(), source.id(), source.name(), source.artistName(),
                                        source.imageURL(), false);
    copy->setImage(source.image());
    copy->fetchImage();
    copy->setITunesPlayKey(source.iTunesPlayKey());
    copy->setSpotifyPlayKey(source.spotifyPlayKey());
    copy->setRdioPlayKey(source.rdioPlayKey());
    copy->setArtist(source.artist());
    copy->setRdioTrackKeys(source.rdioTrackKeys());
    copy->setDiscNumber(source.discNumber());
    copy->setDiscCount(source.discCount());

    QList<TrackPtr> tracks;
    const QList<TrackPtr> sourceTracks = source.tracks();
    tracks.reserve(sourceTracks.size());
    for (const TrackPtr &track : sourceTracks) {
        TrackPtr trackCopy = Track::copyTrack(*track);
        trackCopy->setAlbum(copy);
        tracks.append(trackCopy);
    }
    copy->setTracks(tracks);
    copy->sortTracksByNumberUnlessRepeated();
    copy->setPreferredSource(source.preferredSource());
    return copy;
}
