#pragma once

#include "search/StoreFeed.h"

// The iTunes store's top-albums feed, JSON:
//   {"feed": {"entry": [ {
//       "im:name":   {"label": <album name>},
//       "im:artist": {"label": <artist name>},
//       "im:image":  [ {"label": <art address>, "attributes": {"height": "<pixels>"}}, ... ]
//   }, ... ]}}
// Read leniently: a member missing or of another type is absent. An entry lacking its name,
// artist, first image address or that image's height text is unusable; only the first image
// is read. A body that is not a JSON object, or without a "feed" object holding an "entry"
// array, is not the feed.
namespace TopAlbumsFeed {

inline constexpr char kPath[] = "/us/rss/topalbums/limit=25/genre=21,14/explicit=true/json";

StoreFeedEntries entries(const QByteArray &body);

} // namespace TopAlbumsFeed
