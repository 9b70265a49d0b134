// The Spotify look-ups the discovery lists are built from.
#include "search/SearchController.h"

#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"

#include <QJsonArray>
#include <cmath>

namespace {

using API = SpotifyWebAPI;

// One GET of the discovery; the reply's JSON object, or nothing.
std::optional<QJsonObject> lookUp(const std::optional<QUrl> &url)
{
    // An address that could not be built ends here, so callers can pass a URL builder's result
    // straight in.
    if (!url)
        return std::nullopt;
    // No cancellation test is given, so the timeout is the only bound set here on the wait.
    API::FetchOptions options;
    options.timeoutMs = API::lookUpTimeoutMs();
    // An error page answers nothing, whatever members it happens to hold.
    options.successOnly = true;
    const std::optional<QByteArray> body = API::fetch(*url, options);
    if (!body)
        return std::nullopt;
    return API::jsonObject(*body);
}

// A failed look-up, a missing key and a value that is no array all give an empty array, so callers
// loop over the result without a check.
QJsonArray arrayMember(const std::optional<QJsonObject> &object, const QString &key)
{
    return object ? object->value(key).toArray() : QJsonArray();
}

// An element that is no object reads as an empty one, so a malformed item lacks the member instead
// of failing.
std::optional<QString> member(const QJsonValue &item, const char *key)
{
    return API::string(item.toObject().value(QLatin1String(key)));
}

std::optional<QString> firstImageURL(const QJsonValue &item)
{
    return API::string(API::firstElementMember(item.toObject().value(QLatin1String("images")), QStringLiteral("url")));
}

// Compares the albums themselves, not their pointers: each look-up makes new Album objects, so one
// album met twice has two pointers.
bool holdsEqual(const QList<AlbumPtr> &albums, const Album &album)
{
    return std::any_of(albums.cbegin(), albums.cend(), [&](const AlbumPtr &taken) { return *taken == album; });
}

} // namespace

std::optional<QString> SearchController::fetchArtistIDForName(const QString &name) const
{
    const std::optional<QJsonObject> reply =
        lookUp(API::searchURL(StringHelpers::encodeQueryValue(name), QStringLiteral("artist"), kCountryCode));
    // Without a reply this is a null value, which reads as an empty object below: the loop runs
    // zero times and nothing is returned.
    const QJsonValue artists = reply ? reply->value(QLatin1String("artists")) : QJsonValue();
    for (const QJsonValue &item : artists.toObject().value(QLatin1String("items")).toArray()) {
        const std::optional<QString> id = member(item, "id");
        // The name is not compared with the one searched for: the service's first artist
        // with a picture is taken.
        if (member(item, "name") && id && member(item, "uri") && firstImageURL(item))
            return id;
    }
    return std::nullopt;
}

QList<SearchController::RelatedArtist> SearchController::fetchRelatedArtists(const QString &artistID) const
{
    QList<RelatedArtist> artists;
    for (const QJsonValue &element : arrayMember(lookUp(API::relatedArtistsURL(artistID)), QStringLiteral("artists"))) {
        const std::optional<QString> id = member(element, "id");
        const std::optional<QString> name = member(element, "name");
        if (id && name)
            artists.append({*id, *name});
    }
    // fetchRelatedAlbums walks this order and stops at its cap, so the shuffle decides which
    // artists get a place.
    shuffle(artists);
    return artists;
}

// An item lacking a name, id or URI is skipped; one without a picture is kept, unlike in
// fetchArtistIDForName.
QList<AlbumPtr> SearchController::fetchArtistsAlbums(const QString &artistID, const QString &artistName) const
{
    QList<AlbumPtr> albums;
    for (const QJsonValue &item : arrayMember(lookUp(API::artistAlbumsURL(artistID)), QStringLiteral("items"))) {
        const std::optional<QString> name = member(item, "name");
        const std::optional<QString> id = member(item, "id");
        const std::optional<QString> uri = member(item, "uri");
        if (!name || !id || !uri)
            continue;
        // The album's own artists are not read: it is credited to the related artist.
        albums.append(Album::SpotifyAlbum(*id, *uri, *name, artistName, firstImageURL(item), false));
    }
    return albums;
}

// Makes one request for the artists, then one for each artist reached, in turn; reaching
// `maxAlbums` spares the remaining requests. Both limits are tested after an append, so they must
// be at least 1: 0 would still let an album in.
QList<AlbumPtr> SearchController::fetchRelatedAlbums(const QString &artistID, int maxAlbumsPerArtist,
                                                     int maxAlbums) const
{
    QList<AlbumPtr> result;
    for (const RelatedArtist &artist : fetchRelatedArtists(artistID)) {
        int taken = 0;
        for (const AlbumPtr &album : fetchArtistsAlbums(artist.id, artist.name)) {
            // A duplicate does not count towards the artist's limit: the artist's next album is
            // tried instead.
            if (holdsEqual(result, *album))
                continue;
            result.append(album);
            ++taken;
            if (result.size() >= maxAlbums)
                return result;
            if (taken >= maxAlbumsPerArtist)
                break;
        }
    }
    return result;
}

QList<AlbumPtr> SearchController::fetchAlbumsForArtists(const QStringList &names) const
{
    QList<AlbumPtr> result;
    // Also keeps the division below from having a zero divisor.
    if (names.isEmpty())
        return result;
    // In single precision, as the share has always been computed.
    const int share = int(std::ceil(float(kMaxFavoriteRelatedAlbums) / float(names.size())));
    for (const QString &name : names) {
        const std::optional<QString> id = fetchArtistIDForName(name);
        // The share of a name not found is not passed on to the others, so the result can stay
        // below the maximum.
        if (!id)
            continue;
        // One album per related artist spreads a name's share over as many artists as it has
        // albums.
        for (const AlbumPtr &album : fetchRelatedAlbums(*id, 1, share)) {
            // fetchRelatedAlbums drops duplicates within one name's albums only; two names can
            // lead to the same album.
            if (!holdsEqual(result, *album))
                result.append(album);
            if (result.size() >= kMaxFavoriteRelatedAlbums)
                return result;
        }
    }
    return result;
}
