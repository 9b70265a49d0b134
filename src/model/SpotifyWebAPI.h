#pragma once

#include "platform/Http.h"
#include "platform/ServiceHosts.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The Spotify web interface as the catalogue model reads it.
//
// Host: the build setting ServiceHost::Spotify (https://api.spotify.com unless overridden).
// Requests are GETs carrying the access token (SpotifyAccessToken) and no other credential,
// sent synchronously on the caller's work queue; the answer's status is not looked at, only
// its body:
//   /v1/search?q=<term>&type=<album|track>&market=<country>   the term as encodeString gives
//                                      it, no limit (the service's default page size)
//   /v1/albums/<album id>              the id percent-encoded as one path segment
//   /v1/artists/<artist id>/related-artists, /v1/artists/<artist id>/albums
//                                      the same; the album list with no query (the
//                                      service's default page, every kind of album)
// The play-key look-ups ignore cached data and wait at most kSearchTimeoutInterval.
//
// An album or artist id comes from a reply or a linked Mac's play key: whatever it holds ("/",
// "?", "#", "..") it stays inside its one path segment and cannot reach another path, a query
// or another host.
class SpotifyWebAPI
{
public:
    // The search address, or nothing when the address parser refuses the text (the term can
    // still hold characters no address may contain, a tab for instance).
    static std::optional<QUrl> searchURL(const QString &encodedTerm, const QString &type, const QString &market);
    // The album record's address; nothing for an empty id or one that is a dot segment.
    static std::optional<QUrl> albumURL(const QString &albumID);
    // The artists related to an artist, and the artist's albums; nothing for an empty id or
    // one that is a dot segment.
    static std::optional<QUrl> relatedArtistsURL(const QString &artistID);
    static std::optional<QUrl> artistAlbumsURL(const QString &artistID);

    // GET with the look-ups' cache policy (reload, ignoring cached data) and time-out; the
    // reply's JSON object, or nothing when no body came or it is not a JSON object.
    static std::optional<QJsonObject> lookUp(const QUrl &url);

    // Sends `request` and waits for its answer. A request to the Spotify web host (the same
    // scheme, host and port as ServiceHost::Spotify, under its path) goes through the shared
    // SpotifyAccessToken, whichever call built its address; any other is sent as it is, so
    // the token never reaches another host.
    static HttpResponse send(const HttpRequest &request);
    static bool isSpotifyWebRequest(const QUrl &url);

    // The pieces lookUp() is made of, shared with the other catalogue services' look-ups:
    // the address of `pathAndQuery` on `host`, or nothing when the parser refuses the text;
    // the body of a GET with the look-ups' cache policy, or nothing when an error or no body
    // came; the JSON object a body holds.
    static std::optional<QUrl> serviceURL(ServiceHost host, const QString &pathAndQuery);
    static std::optional<QByteArray> fetch(const QUrl &url, int timeoutMs);

    // What a catalogue request of the search and discovery adds to fetch(): the run's
    // cancellation, asked while the request waits (it is abandoned once that holds); a body
    // cap (a larger reply fails); and whether only a 2xx reply counts (an error page is then
    // no reply at all).
    struct FetchOptions {
        int timeoutMs = 0;
        std::function<bool()> isCancelled;
        qint64 maxBodyBytes = HttpRequest().maxBodyBytes;
        bool successOnly = false;
    };
    static std::optional<QByteArray> fetch(const QUrl &url, const FetchOptions &options);
    static std::optional<QJsonObject> jsonObject(const QByteArray &body);

    // The time-out lookUp() gives each request: kSearchTimeoutInterval, unless a test that
    // has to wait one out shortened it. Any thread.
    static int lookUpTimeoutMs();
    static void setLookUpTimeoutMs(int timeoutMs);

    // Lenient readers of reply members: nothing when the member is missing or of another
    // type. An integer is a JSON number without fraction (not a Boolean).
    static std::optional<QString> string(const QJsonValue &value);
    static std::optional<qint64> integer(const QJsonValue &value);
    // The member `key` of the first element of the array `value`, when both exist.
    static QJsonValue firstElementMember(const QJsonValue &array, const QString &key);

private:
    // "/v1/<collection>/<id><suffix>", the id one percent-encoded segment; nothing for an
    // empty id or a dot segment.
    static std::optional<QUrl> recordURL(const QString &collection, const QString &id,
                                         const QString &suffix = QString());
};
