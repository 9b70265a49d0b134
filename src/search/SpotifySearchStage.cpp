/*
 * Merges the tracks and albums of one Spotify catalogue search into lists the caller already
 * holds. SpotifySearchStage::run() times a short-lived Stage, which sends the search and goes
 * through the reply's tracks, then its albums, asking for one more record per usable album. Items
 * equal to a listed one are folded into it; new ones are appended and their later look-ups noted
 * in the context. False means cancelled and nothing else: failed requests and unusable items still
 * make a completed run. The lists change as items come, so a cancelled run can leave them partly
 * merged.
 */
#include "search/SpotifySearchStage.h"

#include "model/SpotifyWebAPI.h"
#include "model/StringHelpers.h"
#include "search/PendingLookUps.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace {

using API = SpotifyWebAPI;

// Holds the context and both lists by reference, so it must not outlive them;
// SpotifySearchStage::run() uses it as a temporary within one statement.
class Stage
{
public:
    Stage(const CatalogueStageContext &context, QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
        : m_context(context)
        , m_tracks(tracks)
        , m_albums(albums)
    {
    }

    // False when the run was found cancelled.
    bool run(const QString &term, const QString &countryCode);

private:
    bool cancelled() const { return m_context.cancelled(); }
    std::optional<QByteArray> fetch(const QUrl &url) const;
    void addTrack(const QJsonObject &item);
    // False when the run was found cancelled.
    bool addAlbum(const QJsonObject &item);
    // With no look-up collector in the context the items are still merged, and nothing is noted
    // for later.
    void owePlayKeys(const MusicItemPtr &item) const
    {
        if (m_context.lookUps)
            m_context.lookUps->addPlayKeys(item);
    }

    const CatalogueStageContext &m_context;
    QList<TrackPtr> &m_tracks;
    QList<AlbumPtr> &m_albums;
};

std::optional<QByteArray> Stage::fetch(const QUrl &url) const
{
    return API::fetch(url, m_context.fetchOptions(API::lookUpTimeoutMs()));
}

// A member that is missing or of another type becomes an empty object or array at each step, so a
// loop over the result makes no round.
QJsonArray itemsOf(const QJsonObject &reply, const char *kind)
{
    return reply.value(QLatin1String(kind)).toObject().value(QLatin1String("items")).toArray();
}

bool Stage::run(const QString &term, const QString &countryCode)
{
    if (cancelled())
        return false;
    const std::optional<QUrl> url = SpotifySearchStage::searchURL(term, countryCode);
    if (cancelled())
        return false;
    const std::optional<QByteArray> body = url ? fetch(*url) : std::nullopt;
    // A term that forms no address and a failed request end here alike: true unless cancelled,
    // with the lists as they were.
    if (!body)
        return !cancelled();
    // A body that is no JSON object acts as an empty reply, and both loops are passed over.
    const QJsonObject reply = API::jsonObject(*body).value_or(QJsonObject());

    for (const QJsonValue &item : itemsOf(reply, "tracks")) {
        if (cancelled())
            return false;
        addTrack(item.toObject()); // a non-object lacks every member
    }
    for (const QJsonValue &item : itemsOf(reply, "albums")) {
        if (cancelled())
            return false;
        if (!addAlbum(item.toObject()))
            return false;
    }
    return true;
}

void Stage::addTrack(const QJsonObject &item)
{
    // Read in this order; any required member missing skips the item.
    const std::optional<QString> name = API::string(item.value(QLatin1String("name")));
    const std::optional<QString> albumName =
        API::string(item.value(QLatin1String("album")).toObject().value(QLatin1String("name")));
    const std::optional<qint64> durationMs = API::integer(item.value(QLatin1String("duration_ms")));
    const std::optional<QString> id = API::string(item.value(QLatin1String("id")));
    const bool isExplicit = item.value(QLatin1String("explicit")).toBool(false);
    const std::optional<QString> artistName =
        API::string(API::firstElementMember(item.value(QLatin1String("artists")), QStringLiteral("name")));
    const std::optional<QString> uri = API::string(item.value(QLatin1String("uri")));
    const std::optional<qint64> number = API::integer(item.value(QLatin1String("track_number")));
    if (!name || !albumName || !durationMs || !id || !artistName || !uri || !number)
        return;

    const TrackPtr track =
        Track::SpotifyTrack(*id, *uri, *name, *albumName, *artistName, *durationMs, isExplicit, *number);
    // The scan covers the tracks the caller brought and those already added from this reply, so a
    // duplicate within the reply is folded too. The first match takes the key, and the new track
    // is dropped without owing look-ups.
    for (const TrackPtr &listed : std::as_const(m_tracks)) {
        if (*listed == *track) {
            listed->setSpotifyPlayKey(*uri);
            listed->insertSourceType(ItemSourceType::Spotify);
            return;
        }
    }
    owePlayKeys(track);
    m_tracks.append(track);
}

// True also when the item is skipped, so that the loop in run() goes on to the next one; false
// ends the whole run.
bool Stage::addAlbum(const QJsonObject &item)
{
    const std::optional<QString> name = API::string(item.value(QLatin1String("name")));
    const std::optional<QString> id = API::string(item.value(QLatin1String("id")));
    const std::optional<QString> uri = API::string(item.value(QLatin1String("uri")));
    // Tested before the record is asked for, which saves a request for an item that could not be
    // used anyway.
    if (!name || !id || !uri)
        return true;
    const std::optional<QString> imageURL =
        API::string(API::firstElementMember(item.value(QLatin1String("images")), QStringLiteral("url")));
    // The placeholder until the publication starts the download.
    const AlbumPtr album = Album::SpotifyAlbum(*id, *uri, *name, QString(), imageURL, false);

    // The search reply names no album artist: the album's record does. An id that forms no
    // record address is dropped like a record that never came.
    const std::optional<QUrl> recordURL = API::albumURL(*id);
    if (cancelled())
        return false;
    const std::optional<QByteArray> body = recordURL ? fetch(*recordURL) : std::nullopt;
    if (!body)
        return !cancelled();
    const std::optional<QJsonObject> record = API::jsonObject(*body);
    const std::optional<QString> artistName =
        record ? API::string(API::firstElementMember(record->value(QLatin1String("artists")), QStringLiteral("name")))
               : std::nullopt;
    if (!artistName)
        return true;
    // Set before the comparison below, so that == sees the album with its artist and not with the
    // empty name it was made with.
    album->setArtistName(*artistName);

    for (const AlbumPtr &listed : std::as_const(m_albums)) {
        if (*listed == *album) {
            listed->setSpotifyPlayKey(*uri);
            listed->insertSourceType(ItemSourceType::Spotify);
            return true;
        }
    }
    owePlayKeys(album);
    // Only an appended album owes its art; one folded into a listed album has returned above.
    if (m_context.lookUps)
        m_context.lookUps->addImage(album);
    m_albums.append(album);
    return true;
}

} // namespace

std::optional<QUrl> SpotifySearchStage::searchURL(const QString &term, const QString &countryCode)
{
    // With the country "US" the address ends in "&limit=35&market=US".
    return API::serviceURL(ServiceHost::Spotify, QStringLiteral("/v1/search?q=") + StringHelpers::encodeQueryValue(term)
                                                     + QStringLiteral("&type=album,artist,track&limit=")
                                                     + QString::number(kSpotifyResultLimit)
                                                     + QStringLiteral("&market=") + countryCode);
}

bool SpotifySearchStage::run(bool enabled, const QString &term, const QString &countryCode,
                             const CatalogueStageContext &context, QList<TrackPtr> &tracks, QList<AlbumPtr> &albums,
                             std::optional<double> &time)
{
    if (!enabled)
        return true;
    QElapsedTimer clock;
    clock.start();
    // A cancelled run returns before `time` is written. Otherwise nanoseconds become seconds:
    // 250,000,000 gives 0.25.
    if (!Stage(context, tracks, albums).run(term, countryCode))
        return false;
    time = double(clock.nsecsElapsed()) / 1e9;
    return true;
}
