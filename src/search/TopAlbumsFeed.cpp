/*
 * Turns the body of a top-albums reply into a list with one slot per feed item. entries() checks
 * the outer shape and gives up on the whole body when that is wrong, while entry() judges a single
 * item, so a bad item costs only its own slot.
 */
#include "search/TopAlbumsFeed.h"

#include "model/SpotifyWebAPI.h"

#include <QJsonArray>

namespace {

using API = SpotifyWebAPI;

std::optional<QString> label(const QJsonValue &value)
{
    return API::string(value.toObject().value(QLatin1String("label")));
}

std::optional<StoreFeedEntry> entry(const QJsonObject &item)
{
    const std::optional<QString> name = label(item.value(QLatin1String("im:name")));
    const std::optional<QString> artistName = label(item.value(QLatin1String("im:artist")));
    const QJsonValue images = item.value(QLatin1String("im:image"));
    // at(0) on an empty array gives an undefined value, and toObject() makes an empty object of
    // that, so no size check is needed.
    const QJsonObject firstImage = images.isArray() ? images.toArray().at(0).toObject() : QJsonObject();
    const std::optional<QString> address = API::string(firstImage.value(QLatin1String("label")));
    const std::optional<QString> height =
        API::string(firstImage.value(QLatin1String("attributes")).toObject().value(QLatin1String("height")));
    if (!name || !artistName || !address || !height)
        return std::nullopt;
    return StoreFeedEntry{*name, *artistName, *address, *height};
}

} // namespace

StoreFeedEntries TopAlbumsFeed::entries(const QByteArray &body)
{
    const std::optional<QJsonObject> reply = API::jsonObject(body);
    if (!reply)
        return std::nullopt;
    const QJsonValue feed = reply->value(QLatin1String("feed"));
    const QJsonValue items = feed.toObject().value(QLatin1String("entry"));
    if (!feed.isObject() || !items.isArray())
        return std::nullopt;
    QList<std::optional<StoreFeedEntry>> entries;
    // Unusable items stay in as empty optionals to keep feed positions: 25 items with a bad third
    // give 25 slots.
    for (const QJsonValue &item : items.toArray())
        entries.append(entry(item.toObject()));
    return entries;
}
