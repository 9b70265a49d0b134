/*
 * Builds the addresses of Spotify catalogue requests, sends them and reads the JSON that comes
 * back. The address functions end in serviceURL(), which returns nothing for text that does not
 * parse. lookUp() runs fetch() and then jsonObject(); fetch() goes through send(), which decides
 * by the address whether the shared access token is attached. Failures come back as an empty
 * optional without a reason. The only state kept here is the look-up time-out.
 */
#include "model/SpotifyWebAPI.h"

#include "model/SearchTimeouts.h"
#include "model/SpotifyAccessToken.h"
#include "platform/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <cmath>

namespace {

// Atomic because it may be read and set from different threads; the interval is in seconds, hence
// the factor 1000.
std::atomic<int> s_lookUpTimeoutMs{int(kSearchTimeoutInterval * 1000)};

} // namespace

// `pathAndQuery` must begin with "/", since it is appended directly to the host name in the check.
std::optional<QUrl> SpotifyWebAPI::serviceURL(ServiceHost host, const QString &pathAndQuery)
{
    // The text must form an address as written; the same parser then gives the address the
    // configured host.
    if (!QUrl(QStringLiteral("https://host") + pathAndQuery, QUrl::StrictMode).isValid())
        return std::nullopt;
    const QUrl url = ServiceHosts::url(host, pathAndQuery);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The term is inserted as it stands, so the caller must have encoded it: an "&" left in it would
// end the q parameter. "a%20b" with type "track" gives "/v1/search?q=a%20b&type=track&market=" and
// the market.
std::optional<QUrl> SpotifyWebAPI::searchURL(const QString &encodedTerm, const QString &type, const QString &market)
{
    return serviceURL(ServiceHost::Spotify, QStringLiteral("/v1/search?q=") + encodedTerm
                          + QStringLiteral("&type=") + type + QStringLiteral("&market=") + market);
}

std::optional<QUrl> SpotifyWebAPI::recordURL(const QString &collection, const QString &id, const QString &suffix)
{
    // Dots are unreserved, so percent-encoding would leave "." and ".." as they are, and a path
    // reads those as steps to the same or the parent level. They have to be refused before the
    // address is built.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    // Everything but the unreserved characters is escaped, "/", "?", "#" and "%" included.
    return serviceURL(ServiceHost::Spotify, QStringLiteral("/v1/") + collection + QLatin1Char('/')
                                                + QString::fromLatin1(QUrl::toPercentEncoding(id)) + suffix);
}

std::optional<QUrl> SpotifyWebAPI::albumURL(const QString &albumID)
{
    return recordURL(QStringLiteral("albums"), albumID);
}

std::optional<QUrl> SpotifyWebAPI::relatedArtistsURL(const QString &artistID)
{
    return recordURL(QStringLiteral("artists"), artistID, QStringLiteral("/related-artists"));
}

std::optional<QUrl> SpotifyWebAPI::artistAlbumsURL(const QString &artistID)
{
    return recordURL(QStringLiteral("artists"), artistID, QStringLiteral("/albums"));
}

// The status is not checked on this path, so an error reply whose body is a JSON object is
// returned like a record. Callers have to test for the members they need.
std::optional<QJsonObject> SpotifyWebAPI::lookUp(const QUrl &url)
{
    const std::optional<QByteArray> body = fetch(url, lookUpTimeoutMs());
    if (!body)
        return std::nullopt;
    return jsonObject(*body);
}

std::optional<QByteArray> SpotifyWebAPI::fetch(const QUrl &url, int timeoutMs)
{
    FetchOptions options;
    options.timeoutMs = timeoutMs;
    return fetch(url, options);
}

std::optional<QByteArray> SpotifyWebAPI::fetch(const QUrl &url, const FetchOptions &options)
{
    HttpRequest request = HttpRequest::get(url, options.timeoutMs);
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    request.maxBodyBytes = options.maxBodyBytes;
    request.isCancelled = options.isCancelled;
    const HttpResponse response = send(request);
    // A request that got no token ends here too, because send() then answers with an error text.
    if (!response.error.isEmpty() || response.body.isEmpty())
        return std::nullopt;
    if (options.successOnly && !response.ok())
        return std::nullopt;
    return response.body;
}

HttpResponse SpotifyWebAPI::send(const HttpRequest &request)
{
    if (isSpotifyWebRequest(request.url))
        return SpotifyAccessToken::shared().send(request);
    return Http::sendSync(request);
}

bool SpotifyWebAPI::isSpotifyWebRequest(const QUrl &url)
{
    // The comparison uses the configured address, so an overridden host gets the token in place of
    // the default one.
    const QUrl base = ServiceHosts::baseUrl(ServiceHost::Spotify);
    const auto port = [](const QUrl &address) {
        return address.port(address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    if (url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || port(url) != port(base))
        return false;
    // With a base path of "/api", "/api" and "/api/v1/albums/1" match but "/apiary" does not; the
    // added "/" makes the difference.
    const QString basePath = base.path(QUrl::FullyEncoded);
    const QString path = url.path(QUrl::FullyEncoded);
    return basePath.isEmpty() || path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

std::optional<QJsonObject> SpotifyWebAPI::jsonObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

int SpotifyWebAPI::lookUpTimeoutMs()
{
    return s_lookUpTimeoutMs.load();
}

void SpotifyWebAPI::setLookUpTimeoutMs(int timeoutMs)
{
    s_lookUpTimeoutMs.store(timeoutMs);
}

std::optional<QString> SpotifyWebAPI::string(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> SpotifyWebAPI::integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound lies below 2^53 (about 9.007e15), up to which a double holds every whole number
    // exactly, so the cast loses nothing. 12.0 gives 12, while 12.5 gives nothing.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

// Undefined stands for every kind of absence: no array, an empty one, a first element that is no
// object, or no such key. string() and integer() turn it into nothing, so calls can be chained
// without checks between them.
QJsonValue SpotifyWebAPI::firstElementMember(const QJsonValue &array, const QString &key)
{
    if (!array.isArray() || array.toArray().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue first = array.toArray().first();
    if (!first.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return first.toObject().value(key);
}
