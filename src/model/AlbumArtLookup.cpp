#include "model/AlbumArtLookup.h"

#include "model/Album.h"
#include "model/AlbumTrackListing.h"
#include "model/LastFMConfig.h"
#include "model/ModelQueues.h"
#include "model/SearchTimeouts.h"
#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/ServiceHosts.h"

#include <QJsonArray>
#include <array>

// The Album members of the chain live here, next to what they do.
void Album::fetchiTunesAlbumArt()
{
    AlbumArtLookup::fetchiTunesAlbumArt(*this);
}

void Album::fetchSpotifyAlbumArt()
{
    AlbumArtLookup::fetchSpotifyAlbumArt(*this);
}

void Album::getLastFMAlbumArt()
{
    AlbumArtLookup::getLastFMAlbumArt(*this);
}

namespace {

using WeakAlbum = std::weak_ptr<Album>;

WeakAlbum weakAlbum(Album &album)
{
    return std::static_pointer_cast<Album>(album.weak_from_this().lock());
}

// Starts a step: false when the album is busy (a look-up or a download is under way).
bool claim(Album &album)
{
    if (album.fetchingImage())
        return false;
    album.setFetchingImage(true);
    return true;
}

// The art requests ignore cached data, as the key look-ups do, and wait at most the catalogue
// time-out (which a test may shorten for the look-ups only).
std::optional<QByteArray> fetch(const QUrl &url)
{
    return SpotifyWebAPI::fetch(url, int(kSearchTimeoutInterval * 1000));
}

// The end of a step, on the main thread: the flag is cleared, then the address found is
// stored and downloaded, or else the next step (when there is one) starts.
void finishStep(const WeakAlbum &weak, const std::optional<QString> &address, void (*next)(Album &))
{
    MainThread::post([weak, address, next] {
        const std::shared_ptr<Album> album = weak.lock();
        if (!album)
            return;
        album->setFetchingImage(false);
        if (address) {
            album->setImageURL(*address); // may already start the download...
            album->fetchImage();          // ...which this call then finds under way
        } else if (next) {
            next(*album);
        }
    });
}

} // namespace

std::optional<QUrl> AlbumArtLookup::iTunesSearchURL(const QString &artistName)
{
    return SpotifyWebAPI::serviceURL(ServiceHost::ITunesStore,
                                     QStringLiteral("/search?entity=album&attribute=artistTerm&term=")
                                         + StringHelpers::encodeString(artistName)
                                         + QStringLiteral("&limit=100"));
}

std::optional<QUrl> AlbumArtLookup::lastFMAlbumInfoURL(const QString &artistName, const QString &albumName)
{
    // The key comes from the build; escaped all the same, so that no value of it can add a
    // parameter or leave the query.
    const QString apiKey = QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(kLastFMAPIKey)));
    return SpotifyWebAPI::serviceURL(ServiceHost::LastFM,
                                     QStringLiteral("/2.0/?format=json&method=album.getInfo&artist=")
                                         + StringHelpers::encodeString(artistName) + QStringLiteral("&album=")
                                         + StringHelpers::encodeString(albumName)
                                         + QStringLiteral("&api_key=") + apiKey);
}

std::optional<QString> AlbumArtLookup::iTunesArtworkAddress(const QByteArray &body, const QString &albumName,
                                                            const QString &artistName)
{
    const std::optional<QJsonObject> reply = SpotifyWebAPI::jsonObject(body);
    if (!reply)
        return std::nullopt;
    const QJsonValue results = reply->value(QLatin1String("results"));
    if (!results.isArray())
        return std::nullopt;
    const QJsonArray array = results.toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject result = value.toObject();
        const std::optional<QString> type = SpotifyWebAPI::string(result.value(QLatin1String("collectionType")));
        const std::optional<QString> artist = SpotifyWebAPI::string(result.value(QLatin1String("artistName")));
        const std::optional<QString> collection = SpotifyWebAPI::string(result.value(QLatin1String("collectionName")));
        const std::optional<QString> artwork = SpotifyWebAPI::string(result.value(QLatin1String("artworkUrl60")));
        if (!type || !artist || !collection || !artwork)
            continue;
        // Exact comparisons: the store's own spelling must match the album's.
        if (*type != QLatin1String("Album") || *artist != artistName || *collection != albumName)
            continue;
        QString address = *artwork;
        address.replace(QLatin1String("60x60"), QLatin1String("500x500"));
        return address;
    }
    return std::nullopt;
}

std::optional<QString> AlbumArtLookup::spotifyImageAddress(const QJsonObject &albumRecord)
{
    return SpotifyWebAPI::string(
        SpotifyWebAPI::firstElementMember(albumRecord.value(QLatin1String("images")), QStringLiteral("url")));
}

std::optional<QString> AlbumArtLookup::lastFMImageAddress(const QByteArray &body)
{
    const std::optional<QJsonObject> reply = SpotifyWebAPI::jsonObject(body);
    if (!reply)
        return std::nullopt;
    const QJsonValue images = reply->value(QLatin1String("album")).toObject().value(QLatin1String("image"));
    if (!images.isArray())
        return std::nullopt;

    // In order of preference.
    static const std::array<QLatin1String, 5> kSizes = {QLatin1String("medium"), QLatin1String("large"),
                                                        QLatin1String("extralarge"), QLatin1String("mega"),
                                                        QLatin1String("small")};
    std::array<std::optional<QString>, kSizes.size()> addressOfSize;
    const QJsonArray array = images.toArray();
    for (const QJsonValue &value : array) {
        const QJsonObject image = value.toObject();
        const std::optional<QString> size = SpotifyWebAPI::string(image.value(QLatin1String("size")));
        const std::optional<QString> text = SpotifyWebAPI::string(image.value(QLatin1String("#text")));
        if (!size || !text)
            continue;
        for (size_t i = 0; i < kSizes.size(); ++i) {
            if (*size == kSizes[i])
                addressOfSize[i] = *text; // a later element of the same size wins
        }
    }
    for (const std::optional<QString> &address : addressOfSize) {
        if (address)
            return address;
    }
    return std::nullopt;
}

void AlbumArtLookup::fetchiTunesAlbumArt(Album &album)
{
    if (!claim(album))
        return;
    const std::optional<QUrl> url = iTunesSearchURL(album.artistName());
    if (!url) {
        // No address to ask: the chain ends here, without the later steps.
        album.setFetchingImage(false);
        return;
    }
    const WeakAlbum weak = weakAlbum(album);
    ModelQueues::kImageDownloadQueue().async(
        [weak, url = *url, albumName = album.name(), artistName = album.artistName()] {
            std::optional<QString> address;
            if (const std::optional<QByteArray> body = fetch(url); body && !weak.expired())
                address = iTunesArtworkAddress(*body, albumName, artistName);
            finishStep(weak, address, &AlbumArtLookup::fetchSpotifyAlbumArt);
        });
}

void AlbumArtLookup::fetchSpotifyAlbumArt(Album &album)
{
    if (!claim(album))
        return;
    const WeakAlbum weak = weakAlbum(album);
    ModelQueues::kImageDownloadQueue().async([weak, playKey = album.spotifyPlayKey()] {
        std::optional<QString> address;
        const std::optional<QString> identifier =
            playKey ? AlbumTrackListing::spotifyAlbumIdentifier(*playKey) : std::nullopt;
        if (identifier && !weak.expired()) {
            if (const std::optional<QUrl> url = SpotifyWebAPI::albumURL(*identifier)) {
                if (const std::optional<QJsonObject> record = SpotifyWebAPI::lookUp(*url))
                    address = spotifyImageAddress(*record);
            }
        }
        finishStep(weak, address, &AlbumArtLookup::getLastFMAlbumArt);
    });
}

void AlbumArtLookup::getLastFMAlbumArt(Album &album)
{
    if (!claim(album))
        return;
    const WeakAlbum weak = weakAlbum(album);
    ModelQueues::kImageDownloadQueue().async(
        [weak, artistName = album.artistName(), albumName = album.name()] {
            std::optional<QString> address;
            if (const std::optional<QUrl> url = lastFMAlbumInfoURL(artistName, albumName)) {
                if (const std::optional<QByteArray> body = fetch(*url))
                    address = lastFMImageAddress(*body);
            }
            finishStep(weak, address, nullptr);
        });
}
