/*
 * Exchanges iTunes play keys over the link, as the client that asks and as the server that
 * searches. On the client a request leaves a weak entry in a pending list; the answer is rebuilt
 * into a temporary item, matched to an entry by equality, and only the waiting item is changed. On
 * the server a request becomes an item without a source, admit() counts it in, a worker searches
 * by copied names, and the completion calls release() before it answers. The pending lists and the
 * counts have no lock, so they must stay on the main thread.
 */
#include "remote/RemoteiTunesKeyFetcher.h"

#include "model/Album.h"
#include "model/PeerDictionary.h"
#include "model/RemoteAction.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/OperationQueue.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/RemotePlayRequests.h"
#include "remote/SocketController.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"

#include <algorithm>
#include <limits>

namespace {

const QString kTrackDictionaryKey = QString::fromLatin1(RemoteKeys::kTrackDictionary);
const QString kAlbumDictionaryKey = QString::fromLatin1(RemoteKeys::kAlbumDictionary);
// The server's key searches: a small pool, so that no client can occupy every core.
constexpr int kSearchThreads = 2;

// "explicit" is a Boolean in our own messages; an older peer may send it as a plain number.
std::optional<bool> flag(const QVariantMap &dictionary, const QString &key)
{
    if (const std::optional<bool> value = PeerDictionary::boolean(dictionary, key))
        return value;
    if (const std::optional<qint64> number = PeerDictionary::integer(dictionary, key))
        return *number != 0;
    return std::nullopt;
}

// Durations and track numbers: whole, within 0..2^31-1 (library tracks carry milliseconds).
std::optional<qint64> wholeNumber(const QVariantMap &dictionary, const QString &key)
{
    return PeerDictionary::integer(dictionary, key, 0, std::numeric_limits<qint32>::max());
}

// What a track needs to be rebuilt, filled in only when every value was there, so its users check
// nothing again. The play key is kept apart because requests have none.
struct TrackValues {
    QString id, name, albumName, artistName;
    qint64 duration = 0;
    bool isExplicit = false;
    qint64 number = 0;
};

std::optional<TrackValues> trackValues(const QVariantMap &dictionary)
{
    using PeerDictionary::text;
    const std::optional<QString> id = text(dictionary, QStringLiteral("id"));
    const std::optional<QString> name = text(dictionary, QStringLiteral("trackName"));
    const std::optional<QString> albumName = text(dictionary, QStringLiteral("albumName"));
    const std::optional<QString> artistName = text(dictionary, QStringLiteral("artistName"));
    const std::optional<qint64> duration = wholeNumber(dictionary, QStringLiteral("duration"));
    const std::optional<bool> isExplicit = flag(dictionary, QStringLiteral("explicit"));
    const std::optional<qint64> number = wholeNumber(dictionary, QStringLiteral("number"));
    // Presence is tested, not the value, so a duration of 0 or an explicit flag of false passes.
    if (!id || !name || !albumName || !artistName || !duration || !isExplicit || !number)
        return std::nullopt;
    // The values go in by position: reordering the four strings in the struct would still compile
    // and mix up the names.
    return TrackValues{*id, *name, *albumName, *artistName, *duration, *isExplicit, *number};
}

// Scans `entries` oldest first for the first live item equal to `received` that lacks the
// iTunes service; entries released meanwhile or already holding the service (served by an
// earlier answer to another request for them) leave the list on the way. The found entry
// leaves the list too.
template<typename Item>
std::shared_ptr<Item> takeFirstEqual(QList<std::weak_ptr<Item>> &entries, const Item &received)
{
    // The index moves on only past an entry that stays, since a removal shifts the next one into
    // its place. With a released item, A and B waiting and an answer equal to B, the first is
    // removed, A is passed over, B is returned, and A alone remains.
    for (qsizetype i = 0; i < entries.size();) {
        const std::shared_ptr<Item> item = entries.at(i).lock();
        if (!item || item->sourceType().contains(ItemSourceType::iTunes)) {
            entries.removeAt(i);
            continue;
        }
        if (*item == received) {
            entries.removeAt(i);
            return item;
        }
        ++i;
    }
    return nullptr;
}

} // namespace

RemoteiTunesKeyFetcher::RemoteiTunesKeyFetcher()
    : m_searchQueue(std::make_unique<OperationQueue>(QStringLiteral("co.ferrow.Trovine.RemoteKeySearch"), kSearchThreads))
{
}

RemoteiTunesKeyFetcher &RemoteiTunesKeyFetcher::sharedFetcher()
{
    // The language runs this construction once even when two threads arrive together, which
    // matters because searchForTrack() may come from another thread.
    static RemoteiTunesKeyFetcher instance;
    return instance;
}

// ---- Client --------------------------------------------------------------------------------

void RemoteiTunesKeyFetcher::searchForTrack(Track &track)
{
    // The caller passes a plain reference, so an owner is looked up first; the list needs one to
    // hold the track weakly.
    const std::shared_ptr<MusicItem> item = track.weak_from_this().lock();
    if (!item)
        return; // not owned by anybody: nothing could ever read the answer
    const std::shared_ptr<Track> owned = std::static_pointer_cast<Track>(item);
    if (MainThread::isMainThread()) {
        addPendingTrack(owned);
        return;
    }
    // The list and the track's keys are main-thread state: ask from there, unless the track
    // is gone by then.
    const std::weak_ptr<Track> weakTrack = owned;
    // The fetcher lives for the whole run, so the posted call can rely on it. The track is held
    // weakly, so the wait does not prolong its life.
    MainThread::post([this, weakTrack] {
        if (const std::shared_ptr<Track> track = weakTrack.lock())
            addPendingTrack(track);
    });
}

void RemoteiTunesKeyFetcher::addPendingTrack(const std::shared_ptr<Track> &track)
{
    // Entries of released tracks can never be served; without this a client whose requests
    // go unanswered would collect them for the whole run.
    m_tracks.removeIf([](const std::weak_ptr<Track> &entry) { return entry.expired(); });
    // Appending keeps the list oldest first, the order takeFirstEqual() relies on, and the entry
    // is in place before the request goes out.
    m_tracks.append(track);
    SocketController::sharedController().sendMessageToHost(
        RemoteActions::rawValue(RemoteAction::remoteSearchiTunesForTrack),
        QVariantMap{{kTrackDictionaryKey, track->trackToDictionary()}});
}

void RemoteiTunesKeyFetcher::searchForAlbum(Album &album)
{
    // There is no hop to the main thread as in searchForTrack(): m_albums is changed right here,
    // so the caller must already be there.
    const std::shared_ptr<MusicItem> item = album.weak_from_this().lock();
    if (!item)
        return;
    m_albums.removeIf([](const std::weak_ptr<Album> &entry) { return entry.expired(); });
    m_albums.append(std::static_pointer_cast<Album>(item));
    SocketController::sharedController().sendMessageToHost(
        RemoteActions::rawValue(RemoteAction::remoteSearchiTunesForAlbum),
        QVariantMap{{kAlbumDictionaryKey, album.albumToDictionary(false)}});
}

void RemoteiTunesKeyFetcher::processRemoteiTunesSearchTrack(const QVariantMap &payload)
{
    if (const std::optional<QVariantMap> trackDictionary = PeerDictionary::dictionary(payload, kTrackDictionaryKey))
        processTrackDictionary(*trackDictionary);
}

void RemoteiTunesKeyFetcher::processRemoteiTunesSearchAlbum(const QVariantMap &payload)
{
    if (const std::optional<QVariantMap> albumDictionary = PeerDictionary::dictionary(payload, kAlbumDictionaryKey))
        processAlbumDictionary(*albumDictionary);
}

TrackPtr RemoteiTunesKeyFetcher::iTunesTrack(const QVariantMap &dictionary)
{
    const std::optional<QString> key = PeerDictionary::text(dictionary, QStringLiteral("iTunesPlayKey"));
    const std::optional<TrackValues> values = trackValues(dictionary);
    if (!key || !RemotePlayRequests::isITunesPlayKey(*key) || !values)
        return nullptr;
    return Track::iTunesTrack(values->id, *key, values->name, values->albumName, values->artistName, values->duration,
                              values->isExplicit, values->number);
}

void RemoteiTunesKeyFetcher::processTrackDictionary(const QVariantMap &dictionary)
{
    const TrackPtr received = iTunesTrack(dictionary);
    if (!received)
        return;
    // The received track serves as the pattern and carries the key; the object that changes is the
    // waiting one, which the client already uses.
    if (const std::shared_ptr<Track> track = takeFirstEqual(m_tracks, *received)) {
        // The key goes in before the service, because inserting the service notifies others, who
        // would otherwise see an iTunes track without its key.
        track->setITunesPlayKey(received->iTunesPlayKey());
        track->insertSourceType(ItemSourceType::iTunes); // tells the delegate and the album
    }
}

void RemoteiTunesKeyFetcher::processAlbumDictionary(const QVariantMap &dictionary)
{
    using PeerDictionary::text;
    const std::optional<QString> id = text(dictionary, QStringLiteral("id"));
    const std::optional<QString> marker = text(dictionary, QStringLiteral("iTunesPlayKey"));
    const std::optional<QString> name = text(dictionary, QStringLiteral("albumName"));
    const std::optional<QString> artistName = text(dictionary, QStringLiteral("artistName"));
    if (!id || !marker || !name || !artistName)
        return;
    const AlbumPtr received = Album::iTunesAlbum(*id, QString(), *name, *artistName, std::nullopt, false);
    QList<TrackPtr> tracks;
    if (const std::optional<QVariantList> entries = PeerDictionary::list(dictionary, QLatin1String(RemoteKeys::kTracks))) {
        for (const QVariant &entry : *entries) {
            // Skipped entries do not count towards the limit, which stops the reading once enough
            // tracks are built.
            if (tracks.size() == kMaxAnswerTracks)
                break;
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            if (const TrackPtr track = iTunesTrack(entry.toMap()))
                tracks.append(track);
        }
    }
    if (const std::shared_ptr<Album> album = takeFirstEqual(m_albums, *received)) {
        album->setITunesPlayKey(std::nullopt);
        album->insertSourceType(ItemSourceType::iTunes);
        if (!tracks.isEmpty())
            album->mergeTracks(tracks);
    }
}

void RemoteiTunesKeyFetcher::removeAllReferences()
{
    m_albums.clear();
    m_tracks.clear();
}

// ---- Server --------------------------------------------------------------------------------

void RemoteiTunesKeyFetcher::remoteSearchiTunesForTrack(const QVariantMap &payload, const LinkClient &from)
{
    const std::optional<QVariantMap> dictionary = PeerDictionary::dictionary(payload, kTrackDictionaryKey);
    if (!dictionary || !PeerDictionary::text(payload, QLatin1String(RemoteKeys::kClientAddress)))
        return;
    const std::optional<TrackValues> values = trackValues(*dictionary);
    if (!values)
        return;
    // The rebuilt item keeps the client's own id and names, and the answer is made from it, so the
    // client can match it by equality.
    handleRemoteSearchForTrack(Track::UnknownTrack(values->id, values->name, values->albumName, values->artistName,
                                                   values->duration, values->isExplicit, values->number),
                               from);
}

void RemoteiTunesKeyFetcher::remoteSearchiTunesForAlbum(const QVariantMap &payload, const LinkClient &from)
{
    const std::optional<QVariantMap> dictionary = PeerDictionary::dictionary(payload, kAlbumDictionaryKey);
    if (!dictionary || !PeerDictionary::text(payload, QLatin1String(RemoteKeys::kClientAddress)))
        return;
    const std::optional<QString> id = PeerDictionary::text(*dictionary, QStringLiteral("id"));
    const std::optional<QString> name = PeerDictionary::text(*dictionary, QStringLiteral("albumName"));
    const std::optional<QString> artistName = PeerDictionary::text(*dictionary, QStringLiteral("artistName"));
    if (!id || !name || !artistName)
        return;
    // Only the id and the two names are used; a track list in the request would be ignored.
    handleRemoteSearchForAlbum(Album::UnknownAlbum(*id, QString(), *name, *artistName), from);
}

void RemoteiTunesKeyFetcher::handleRemoteSearchForTrack(const std::shared_ptr<Track> &track, const LinkClient &client)
{
    // The null test comes first so that a null track is not counted in. Once admitted, the request
    // gives its place back only through the completion below.
    if (!track || !admit(client))
        return;
    // The names are fixed when an item is made: read on the worker, the track stays untouched
    // there; its key is set on the main thread, where it is sent.
    const QString name = track->name();
    const QString artistName = track->artistName();
    const QString albumName = track->albumName();
    // Worker and completion share this holder: the search writes it, the completion reads it
    // afterwards. It stays empty when there is no song list or no match.
    auto key = std::make_shared<std::optional<QString>>();
    m_searchQueue->addOperation(
        [this, key, name, artistName, albumName](const Operation &) {
            if (const std::shared_ptr<const LibrarySongList> songs = songList()) {
                if (const std::optional<MusicLibraryItem> song = songs->firstTrackMatch(name, artistName, albumName))
                    *key = song->persistentIDString();
            }
        },
        [this, track, client, key] {
            // Released before the early return, so that a search without a match frees its place
            // too.
            release(client);
            if (!*key)
                return;
            // Both changes come before the broadcast, so that the answer carries the key and the
            // service.
            track->setITunesPlayKey(*key);
            track->insertSourceType(ItemSourceType::iTunes);
            SocketController::sharedController().broadcastRemoteiTunesTrackKey(track, client);
        });
}

void RemoteiTunesKeyFetcher::handleRemoteSearchForAlbum(const std::shared_ptr<Album> &album, const LinkClient &client)
{
    if (!album || !admit(client))
        return;
    const QString name = album->name();
    const QString artistName = album->artistName();
    // Starts false, so a missing song list counts as not found and sends nothing.
    auto found = std::make_shared<bool>(false);
    m_searchQueue->addOperation(
        [this, found, name, artistName](const Operation &) {
            if (const std::shared_ptr<const LibrarySongList> songs = songList())
                *found = songs->containsAlbum(name, artistName);
        },
        [this, album, client, found] {
            release(client);
            if (!*found)
                return;
            album->insertSourceType(ItemSourceType::iTunes);
            SocketController::sharedController().broadcastRemoteiTunesAlbumKey(album, client);
        });
}

bool RemoteiTunesKeyFetcher::admit(const LinkClient &client)
{
    auto entry = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto &waiting) { return waiting.first == client; });
    if (entry == m_waiting.end()) {
        m_waiting.emplace_back(client, 1);
        return true;
    }
    // A connection at 255 is raised to 256 and admitted; at 256 the request is refused and the
    // count stays, so a refused request must not be released.
    if (entry->second >= kMaxWaitingPerConnection)
        return false;
    ++entry->second;
    return true;
}

void RemoteiTunesKeyFetcher::release(const LinkClient &client)
{
    auto entry = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto &waiting) { return waiting.first == client; });
    // The end test guards the decrement, so an unknown connection is ignored. Going from 1 to 0
    // removes the entry, which keeps connections without waiting work out of the list.
    if (entry != m_waiting.end() && --entry->second <= 0)
        m_waiting.erase(entry);
}

int RemoteiTunesKeyFetcher::waitingCount(const LinkClient &client) const
{
    auto entry = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto &waiting) { return waiting.first == client; });
    return entry == m_waiting.end() ? 0 : entry->second;
}

void RemoteiTunesKeyFetcher::setSongListSource(SongListSource source)
{
    // No lock guards the source, which workers read in songList(), so set it while no search is
    // queued or running. An empty function brings back the default.
    m_songListSource = std::move(source);
}

OperationQueue &RemoteiTunesKeyFetcher::searchQueue()
{
    return *m_searchQueue;
}

std::shared_ptr<const LibrarySongList> RemoteiTunesKeyFetcher::songList() const
{
    if (m_songListSource)
        return m_songListSource();
    // The shared pointer returned keeps the list alive while the worker scans it, even if its
    // provider lets go of it meanwhile.
    return SearchController::sharedController().iTunesSongList();
}
