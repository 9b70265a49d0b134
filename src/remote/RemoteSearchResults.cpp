/*
 * Turns the two search messages of the link into calls on the dispatcher's targets. A request is
 * only checked and passed on. An answer must first have the right shape and then a term that is
 * still awaited; after that its entries become tracks and albums, their look-ups are queued, and
 * the lists go to the targets. Nothing waits for the look-ups, so the receiver shares these
 * objects with jobs that may still be filling in keys.
 */
#include "remote/RemoteSearchResults.h"

#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/PeerDictionary.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"
#include "remote/RemoteActionTargets.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/RemoteiTunesKeyFetcher.h"

#include <limits>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// An array whose every element is a dictionary; none for anything else.
std::optional<QList<QVariantMap>> dictionaries(const QVariantMap &payload, const char *name)
{
    const std::optional<QVariantList> list = PeerDictionary::list(payload, key(name));
    if (!list)
        return std::nullopt;
    QList<QVariantMap> entries;
    entries.reserve(list->size());
    for (const QVariant &entry : *list) {
        // One entry of another type rejects the whole array, while an empty array gives an empty
        // list, which the callers accept.
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        entries.append(entry.toMap());
    }
    return entries;
}

void takeDiscNumber(MusicItem &item, const QVariantMap &entry)
{
    const std::optional<qint64> disc = PeerDictionary::integer(entry, QStringLiteral("discNumber"));
    // Clamped before the cast: 3,000,000,000 becomes 2,147,483,647, and an absent or negative
    // number leaves the item's value alone.
    if (disc && *disc >= 0)
        item.setDiscNumber(quint64(qMin<qint64>(*disc, std::numeric_limits<qint32>::max())));
}

TrackPtr receivedTrack(const QVariantMap &entry)
{
    TrackPtr track = RemoteiTunesKeyFetcher::iTunesTrack(entry);
    if (track)
        takeDiscNumber(*track, entry);
    return track;
}

AlbumPtr receivedAlbum(const QVariantMap &entry)
{
    using PeerDictionary::text;
    const std::optional<QString> id = text(entry, QStringLiteral("id"));
    const std::optional<QString> name = text(entry, QStringLiteral("albumName"));
    const std::optional<QString> artistName = text(entry, QStringLiteral("artistName"));
    if (!id || !name || !artistName)
        return nullptr;
    AlbumPtr album = Album::iTunesAlbum(*id, QString(), *name, *artistName, text(entry, QStringLiteral("imageURL")), true);
    takeDiscNumber(*album, entry);
    // A malformed track array costs the album only its tracks; the album itself is still returned.
    if (const std::optional<QList<QVariantMap>> tracks = dictionaries(entry, RemoteKeys::kTracks)) {
        QList<TrackPtr> built;
        for (const QVariantMap &trackEntry : *tracks) {
            // The limit counts built tracks, so unreadable entries do not use it up: 3 bad ones
            // followed by 200 good ones still give 200.
            if (built.size() == RemoteSearchResults::kMaxAlbumTracks)
                break;
            if (TrackPtr track = receivedTrack(trackEntry))
                built.append(std::move(track));
        }
        if (!built.isEmpty()) {
            album->setTracks(built);
            album->sortTracksByNumberUnlessRepeated();
        }
    }
    return album;
}

} // namespace

namespace RemoteSearchResults {

void remoteSearch(const QVariantMap &payload, const LinkClient &from, RemoteActionTargets &targets)
{
    const std::optional<QString> term = PeerDictionary::text(payload, key(RemoteKeys::kSearchTerm));
    // The size counts UTF-16 units: 256 pass, 257 drop the request.
    if (!term || term->size() > kMaxSearchTermLength || !PeerDictionary::text(payload, key(RemoteKeys::kClientAddress)))
        return;
    targets.remoteSearchForTerm(*term, from);
}

void processSearchResults(const QVariantMap &payload, RemoteActionTargets &targets)
{
    const std::optional<QList<QVariantMap>> trackEntries = dictionaries(payload, RemoteKeys::kTracks);
    const std::optional<QList<QVariantMap>> albumEntries = dictionaries(payload, RemoteKeys::kAlbums);
    const std::optional<QString> term = PeerDictionary::text(payload, key(RemoteKeys::kSearchTerm));
    const std::optional<qint64> sourceBits = PeerDictionary::integer(payload, key(RemoteKeys::kAvailableSources));
    // Negative source bits are refused here because the unsigned cast below would turn -1 into a
    // set with all 64 bits on.
    if (!trackEntries || !albumEntries || !term || !sourceBits || *sourceBits < 0)
        return;
    // An answer the search controller would drop starts nothing.
    if (!targets.awaitsRemoteSearchResults(*term))
        return;
    const ItemSourceType sources{quint64(*sourceBits)};

    QList<TrackPtr> tracks;
    for (const QVariantMap &entry : *trackEntries) {
        if (tracks.size() == kMaxTracks)
            break;
        if (TrackPtr track = receivedTrack(entry))
            tracks.append(std::move(track));
    }
    QList<AlbumPtr> albums;
    for (const QVariantMap &entry : *albumEntries) {
        if (albums.size() == kMaxAlbums)
            break;
        if (AlbumPtr album = receivedAlbum(entry))
            albums.append(std::move(album));
    }

    // The look-ups may wait on the network: never on the main thread.
    SerialQueue &queue = ModelQueues::kPlayKeyQueue();
    // Each job holds its own shared pointer, so a track outlives a receiver that drops it before
    // the look-up runs.
    for (const TrackPtr &track : std::as_const(tracks))
        queue.async([track, sources] { track->getRemotePlayKeys(sources); });
    for (const AlbumPtr &album : std::as_const(albums)) {
        // Album tracks are called right here and given the queue, whereas the remote look-ups run
        // as jobs on it.
        for (const TrackPtr &track : album->tracks())
            track->getPlayKeys(&queue);
        queue.async([album, sources] { album->getRemotePlayKeys(sources); });
    }
    targets.processRemoteSearchResults(tracks, albums, *term, sources);
}

} // namespace RemoteSearchResults
