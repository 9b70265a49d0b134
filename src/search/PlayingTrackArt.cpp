/*
 * Finds a picture for the playing track in two requests: one to a catalogue for the art address,
 * one for the image itself. Both look-ups build a URL, pass it to send, read the reply on the main
 * thread and end in downloadAndHandOver, which calls the handler there. They share no state; all
 * that a later step needs travels in the lambdas' captures. The handler runs at most once per
 * look-up, and not at all after a failure, so a caller cannot wait for it.
 */
#include "search/PlayingTrackArt.h"

#include "model/ItemImages.h"
#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QJsonArray>

namespace {

using API = SpotifyWebAPI;

// Sent off the main thread, since a Spotify request may first wait for its access token; the
// body is handed to `completion` on the main thread.
void send(const QUrl &url, std::function<void(const QByteArray &body)> completion)
{
    HttpRequest request = HttpRequest::get(url, API::lookUpTimeoutMs());
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    GlobalQueue::async([request, completion = std::move(completion)] {
        const HttpResponse response = API::send(request);
        // A failed or empty reply ends here without calling the completion.
        if (response.ok() && !response.body.isEmpty())
            MainThread::post([completion, body = response.body] { completion(body); });
    });
}

// Downloads `address` off the main thread, then hands the image over on it.
void downloadAndHandOver(const QString &address, const QString &trackName, const QString &artistName,
                         const QString &albumName, PlayingTrackArt::Handler handler)
{
    // Strict mode rejects a malformed address where the default mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !Http::isFetchable(url))
        return;
    GlobalQueue::async([url, trackName, artistName, albumName, handler = std::move(handler)] {
        const QImage image = ItemImages::downloadImage(url);
        if (image.isNull())
            return;
        MainThread::post([=] { handler(image, trackName, artistName, albumName); });
    });
}

// Makes canonically equivalent spellings compare equal: "é" as one code point and as "e" followed
// by U+0301 give the same text.
QString composed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

namespace PlayingTrackArt {

std::optional<QString> spotifyTrackID(const QString &uri)
{
    // Empty fields are skipped, so "spotify:track:abc" gives "abc", but "spotify:track:" gives
    // "track"; only a text with nothing besides colons, or an empty one, gives nothing.
    const QStringList fields = uri.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (fields.isEmpty())
        return std::nullopt;
    return fields.last();
}

std::optional<QUrl> spotifyTrackURL(const QString &trackID, const QString &market)
{
    // Percent-encoding leaves dots alone, so these two would act as dot segments and change the
    // path of the request. A slash needs no such test: it is encoded as %2F and stays inside the
    // segment.
    if (trackID.isEmpty() || trackID == QLatin1String(".") || trackID == QLatin1String(".."))
        return std::nullopt;
    return API::serviceURL(ServiceHost::Spotify, QStringLiteral("/v1/tracks/")
                                                     + QString::fromLatin1(QUrl::toPercentEncoding(trackID))
                                                     + QStringLiteral("?market=") + market);
}

std::optional<QUrl> iTunesSearchURL(const QString &artistName)
{
    return API::serviceURL(ServiceHost::ITunesStore, QStringLiteral("/search?entity=album&attribute=artistTerm&term=")
                                                         + StringHelpers::encodeQueryValue(artistName)
                                                         + QStringLiteral("&limit=100"));
}

void findSpotifyAlbumArt(const QString &uri, const QString &market, Handler handler)
{
    const std::optional<QString> id = spotifyTrackID(uri);
    const std::optional<QUrl> url = id ? spotifyTrackURL(*id, market) : std::nullopt;
    if (!url)
        return;
    send(*url, [handler = std::move(handler)](const QByteArray &body) {
        // A body that is no JSON object becomes an empty one, and missing members read as empty
        // objects below, so the single test of the four texts covers every malformed reply.
        const QJsonObject reply = API::jsonObject(body).value_or(QJsonObject());
        const QJsonObject album = reply.value(QLatin1String("album")).toObject();
        const std::optional<QString> address =
            API::string(API::firstElementMember(album.value(QLatin1String("images")), QStringLiteral("url")));
        const std::optional<QString> trackName = API::string(reply.value(QLatin1String("name")));
        const std::optional<QString> albumName = API::string(album.value(QLatin1String("name")));
        const std::optional<QString> artistName =
            API::string(API::firstElementMember(reply.value(QLatin1String("artists")), QStringLiteral("name")));
        // All four are required, since the handler is given the names together with the image; art
        // without an artist name, for example, is dropped.
        if (!address || !trackName || !albumName || !artistName)
            return;
        downloadAndHandOver(*address, *trackName, *artistName, *albumName, handler);
    });
}

void findiTunesAlbumArt(const QString &trackName, const QString &artistName, const QString &albumName,
                        Handler handler)
{
    const std::optional<QUrl> url = iTunesSearchURL(artistName);
    if (!url)
        return;
    // Captures by value because the reply arrives after this function has returned.
    send(*url, [=](const QByteArray &body) {
        const QJsonValue results = API::jsonObject(body).value_or(QJsonObject()).value(QLatin1String("results"));
        if (!results.isArray())
            return;
        // The track's side is composed once, outside the loop; each result's texts are composed as
        // they are compared.
        const QString artist = composed(artistName);
        const QString album = composed(albumName);
        for (const QJsonValue &value : results.toArray()) {
            const QJsonObject result = value.toObject();
            const std::optional<QString> resultArtist = API::string(result.value(QLatin1String("artistName")));
            const std::optional<QString> artwork = API::string(result.value(QLatin1String("artworkUrl100")));
            const std::optional<QString> collection = API::string(result.value(QLatin1String("collectionName")));
            const std::optional<QString> type = API::string(result.value(QLatin1String("collectionType")));
            if (!resultArtist || !artwork || !collection || !type)
                continue;
            if (*type != QLatin1String("Album") || composed(*resultArtist) != artist || composed(*collection) != album)
                continue;
            QString address = *artwork;
            // "a.100x100-75.jpg" becomes "a.512x512-75.jpg". An address without that part is left
            // as it is and downloaded in the size it names.
            address.replace(QLatin1String(".100x100-75."), QLatin1String(".512x512-75."));
            downloadAndHandOver(address, trackName, artistName, albumName, handler);
            // The first match settles the look-up: if its download fails, no later result is
            // tried.
            return;
        }
    });
}

} // namespace PlayingTrackArt
