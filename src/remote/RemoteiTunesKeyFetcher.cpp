#include "remote/RemoteiTunesKeyFetcher.h"

#include "model/PeerDictionary.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "remote/RemoteAction.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/SocketController.h"

namespace {

const QString kTrackDictionaryKey = QString::fromLatin1(RemoteKeys::kTrackDictionary);

// "explicit" is a Boolean in our own messages; an older peer may send it as a plain number.
std::optional<bool> flag(const QVariantMap &dictionary, const QString &key)
{
    if (const std::optional<bool> value = PeerDictionary::boolean(dictionary, key))
        return value;
    if (const std::optional<qint64> number = PeerDictionary::integer(dictionary, key))
        return *number != 0;
    return std::nullopt;
}

} // namespace

RemoteiTunesKeyFetcher &RemoteiTunesKeyFetcher::sharedFetcher()
{
    static RemoteiTunesKeyFetcher instance;
    return instance;
}

void RemoteiTunesKeyFetcher::searchForTrack(Track &track)
{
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
    m_tracks.append(track);
    SocketController::sharedController().sendMessageToHost(
        RemoteActions::rawValue(RemoteAction::remoteSearchiTunesForTrack),
        QVariantMap{{kTrackDictionaryKey, track->trackToDictionary()}});
}

void RemoteiTunesKeyFetcher::processRemoteiTunesSearchTrack(const QVariantMap &payload)
{
    if (const std::optional<QVariantMap> trackDictionary = PeerDictionary::dictionary(payload, kTrackDictionaryKey))
        processTrackDictionary(*trackDictionary);
}

void RemoteiTunesKeyFetcher::processTrackDictionary(const QVariantMap &dictionary)
{
    using namespace PeerDictionary;
    const std::optional<QString> id = text(dictionary, QStringLiteral("id"));
    const std::optional<QString> key = text(dictionary, QStringLiteral("iTunesPlayKey"));
    const std::optional<QString> name = text(dictionary, QStringLiteral("trackName"));
    const std::optional<QString> albumName = text(dictionary, QStringLiteral("albumName"));
    const std::optional<QString> artistName = text(dictionary, QStringLiteral("artistName"));
    const std::optional<qint64> duration = integer(dictionary, QStringLiteral("duration"));
    const std::optional<bool> isExplicit = flag(dictionary, QStringLiteral("explicit"));
    const std::optional<qint64> number = integer(dictionary, QStringLiteral("number"));
    if (!id || !key || !name || !albumName || !artistName || !duration || !isExplicit || !number)
        return;
    const TrackPtr received = Track::iTunesTrack(*id, *key, *name, *albumName, *artistName, *duration, *isExplicit, *number);

    for (qsizetype i = 0; i < m_tracks.size();) {
        const std::shared_ptr<Track> track = m_tracks.at(i).lock();
        // Released, or served by an earlier answer to another request for it: done with.
        if (!track || track->isTrackType(ItemSourceType::iTunes)) {
            m_tracks.removeAt(i);
            continue;
        }
        if (*track == *received) {
            m_tracks.removeAt(i);
            track->setITunesPlayKey(received->iTunesPlayKey());
            track->insertSourceType(ItemSourceType::iTunes); // tells the delegate and the album
            return;
        }
        ++i;
    }
}

void RemoteiTunesKeyFetcher::removeAllReferences()
{
    m_tracks.clear();
}
