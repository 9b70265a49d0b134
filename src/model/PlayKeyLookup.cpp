#include "model/PlayKeyLookup.h"

#include "model/Album.h"
#include "model/CoreDataController.h"
#include "model/ItemEngine.h"
#include "model/ModelQueues.h"
#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QJsonArray>

void PlayKeyLookup::getPlayKeys(MusicItem &item, SerialQueue *queue)
{
    SerialQueue &target = queue ? *queue : ModelQueues::kPlayKeyQueue();
    const std::weak_ptr<MusicItem> weakItem = item.weak_from_this();
    target.async([weakItem] {
        ItemSourceType sources;
        {
            const std::shared_ptr<MusicItem> item = weakItem.lock();
            if (!item)
                return;
            // Read once: a service found below reaches the item later, on the main thread,
            // and does not spare the look-ups after it.
            sources = item->sourceType();
        }
        if (!sources.contains(ItemSourceType::iTunes)) {
            if (const std::shared_ptr<MusicItem> item = weakItem.lock())
                item->getiTunesPlayKey();
        }
        if (!sources.contains(ItemSourceType::Spotify)) {
            if (const std::shared_ptr<MusicItem> item = weakItem.lock())
                item->getSpotifyPlayKey();
        }
        if (!sources.contains(ItemSourceType::Rdio)) {
            if (const std::shared_ptr<MusicItem> item = weakItem.lock())
                item->getRdioPlayKey();
        }
    });
}

void PlayKeyLookup::getRemotePlayKeys(MusicItem &item, ItemSourceType sources)
{
    if (sources.contains(ItemSourceType::Rdio))
        item.getRdioPlayKey();
    if (sources.contains(ItemSourceType::Spotify))
        item.getSpotifyPlayKey();
}

bool PlayKeyLookup::remotePlayerPresent()
{
    return ItemEngine::engine().remotePlayerPresent();
}

void PlayKeyLookup::albumITunesPlayKey(Album &album)
{
    if (album.isAlbumType(ItemSourceType::iTunes))
        return;
    // While this Mac controls another, library presence is the other Mac's to report.
    if (remotePlayerPresent())
        return;
    if (!ItemEngine::engine().libraryContainsAlbum(album.name(), album.artistName()))
        return;
    const std::weak_ptr<MusicItem> weakAlbum = album.weak_from_this();
    MainThread::post([weakAlbum] {
        if (const std::shared_ptr<MusicItem> album = weakAlbum.lock())
            album->insertSourceType(ItemSourceType::iTunes);
    });
}

void PlayKeyLookup::albumSpotifyPlayKey(Album &album)
{
    if (album.isAlbumType(ItemSourceType::Spotify))
        return;
    const QString name = album.name();
    const QString artistName = album.artistName();
    const std::optional<QUrl> searchURL = SpotifyWebAPI::searchURL(
        StringHelpers::encodeString(name + QLatin1Char(' ') + artistName), QStringLiteral("album"),
        ItemEngine::engine().countryCode());
    if (!searchURL)
        return;
    const std::optional<QJsonObject> reply = SpotifyWebAPI::lookUp(*searchURL);
    if (!reply)
        return;
    const QJsonValue candidates = reply->value(QLatin1String("albums")).toObject().value(QLatin1String("items"));
    if (!candidates.isArray())
        return;

    const std::weak_ptr<MusicItem> weakAlbum = album.weak_from_this();
    const QString lowerName = name.toLower();
    const QString lowerArtist = artistName.toLower();
    for (const QJsonValue &value : candidates.toArray()) {
        const QJsonObject candidate = value.toObject(); // a non-object lacks every member
        const std::optional<QString> candidateName = SpotifyWebAPI::string(candidate.value(QLatin1String("name")));
        const std::optional<QString> id = SpotifyWebAPI::string(candidate.value(QLatin1String("id")));
        const std::optional<QString> uri = SpotifyWebAPI::string(candidate.value(QLatin1String("uri")));
        if (!candidateName || !id || !uri)
            continue;
        const std::optional<QString> imageURL =
            SpotifyWebAPI::string(SpotifyWebAPI::firstElementMember(candidate.value(QLatin1String("images")), QStringLiteral("url")));
        if (candidateName->toLower() != lowerName)
            continue; // another album, or another edition of it ("... (Deluxe)")
        // The search matches loosely on artists: one album request confirms the artist.
        const std::optional<QUrl> albumURL = SpotifyWebAPI::albumURL(*id);
        if (!albumURL)
            continue;
        const std::optional<QJsonObject> record = SpotifyWebAPI::lookUp(*albumURL);
        if (!record)
            continue;
        const std::optional<QString> artist =
            SpotifyWebAPI::string(SpotifyWebAPI::firstElementMember(record->value(QLatin1String("artists")), QStringLiteral("name")));
        if (!artist || artist->toLower() != lowerArtist)
            continue;
        // Every match schedules its own update; the main thread runs them in order, so the
        // last matching candidate's key is the one that stays.
        MainThread::post([weakAlbum, uri = *uri, imageURL] {
            const std::shared_ptr<MusicItem> album = weakAlbum.lock();
            if (!album)
                return;
            album->setSpotifyPlayKey(uri);
            album->insertSourceType(ItemSourceType::Spotify);
            // Only an album with neither art nor art address adopts the candidate's (the
            // placeholder counts as art).
            if (!album->imageURL() && album->image().isNull()) {
                album->setImageURL(imageURL);
                album->fetchImage();
            }
        });
    }
}

void PlayKeyLookup::trackITunesPlayKey(Track &track)
{
    if (track.isTrackType(ItemSourceType::iTunes))
        return;
    // A client's iTunes keys come from the linked Mac.
    if (remotePlayerPresent())
        return;
    const std::optional<MusicLibraryItem> song =
        ItemEngine::engine().libraryFirstTrackMatch(track.name(), track.artistName(), track.albumName());
    if (!song)
        return;
    if (!song->hasPersistentID)
        return; // a first match without persistent id sets nothing
    const QString key = song->persistentIDString();
    const std::weak_ptr<MusicItem> weakTrack = track.weak_from_this();
    MainThread::post([weakTrack, key] {
        if (const std::shared_ptr<MusicItem> track = weakTrack.lock()) {
            track->setITunesPlayKey(key);
            track->insertSourceType(ItemSourceType::iTunes);
        }
    });
}

void PlayKeyLookup::trackFavoritesITunesPlayKey(Track &track)
{
    if (track.isTrackType(ItemSourceType::iTunes))
        return;
    // A client plays iTunes on the linked Mac, so the key must come from that Mac's library.
    if (remotePlayerPresent()) {
        ItemEngine::engine().searchRemoteLibraryForTrack(track);
        return;
    }
    trackITunesPlayKey(track);
}

void PlayKeyLookup::trackSpotifyPlayKey(Track &track)
{
    if (track.isTrackType(ItemSourceType::Spotify))
        return;
    const std::optional<QUrl> searchURL = SpotifyWebAPI::searchURL(
        StringHelpers::encodeString(track.name()), QStringLiteral("track"), ItemEngine::engine().countryCode());
    if (!searchURL)
        return;
    const std::optional<QJsonObject> reply = SpotifyWebAPI::lookUp(*searchURL);
    if (!reply)
        return;
    const QJsonValue items = reply->value(QLatin1String("tracks")).toObject().value(QLatin1String("items"));
    if (!items.isArray())
        return;

    using API = SpotifyWebAPI;
    for (const QJsonValue &value : items.toArray()) {
        const QJsonObject item = value.toObject();
        // Required, in this order; any missing or mistyped member skips the item.
        const std::optional<QString> name = API::string(item.value(QLatin1String("name")));
        const std::optional<QString> albumName = API::string(item.value(QLatin1String("album")).toObject().value(QLatin1String("name")));
        const std::optional<qint64> durationMs = API::integer(item.value(QLatin1String("duration_ms")));
        const std::optional<QString> id = API::string(item.value(QLatin1String("id")));
        const std::optional<QString> artist = API::string(API::firstElementMember(item.value(QLatin1String("artists")), QStringLiteral("name")));
        const std::optional<QString> uri = API::string(item.value(QLatin1String("uri")));
        const std::optional<qint64> number = API::integer(item.value(QLatin1String("track_number")));
        if (!name || !albumName || !durationMs || !id || !artist || !uri || !number)
            continue;
        const bool isExplicit = item.value(QLatin1String("explicit")).toBool(false);

        TrackPtr candidate = Track::SpotifyTrack(*id, *uri, *name, *albumName, *artist, *durationMs, isExplicit, *number);
        if (!(*candidate == track))
            continue;
        // The candidate only carries its key into the track: it must not download art.
        candidate->setShouldFetchImage(false);
        candidate->handOverToMainThread();
        const std::weak_ptr<MusicItem> weakTrack = track.weak_from_this();
        MainThread::post([weakTrack, candidate] {
            const std::shared_ptr<MusicItem> item = weakTrack.lock();
            if (!item)
                return;
            auto *track = static_cast<Track *>(item.get());
            // The candidate first: the track takes its Spotify key and service and keeps its
            // own iTunes and Rdio keys and art address.
            MusicItem::mergeMusicItems(*candidate, *track);
            if (const std::shared_ptr<Favorite> favorite = track->favorite())
                CoreDataController::sharedController().updateFavoriteTrack(favorite, *track);
        });
        return; // the first equal item is the answer
    }
}
