#pragma once

#include "search/StoreFeed.h"

// The iTunes store's new-releases feed, RSS:
//   <rss ...><channel> ...
//     <item>
//       <itms:album>Album</itms:album>  <itms:artist>Artist</itms:artist>
//       <itms:coverArt height="100" width="100">https://.../100x100-75.jpg</itms:coverArt>
//       ... further coverArt elements are not read
//     </item> ...
//   </channel></rss>
// Names are matched as written, prefix included (no namespace processing). The text of an
// element is its character content, white space and line breaks trimmed at both ends. A
// child is the first child element of that name.
//
// The root element (any name) must have a "channel" child, else the body is not the feed. Each
// "item" of it is an entry: its first "itms:coverArt" must carry a "height" attribute and a
// text (the art address), else the item is unusable; its first "itms:album" and
// "itms:artist" give the name and artist, the empty text when missing or empty.
//
// A body that is not well-formed XML is not the feed, and neither is a document whose DOCTYPE
// declares entities or carries an internal subset (nothing is fetched or expanded): `error`
// then names what is wrong, for the one console line the fetch writes.
namespace NewReleasesFeed {

inline constexpr char kPath[] =
    "/WebObjects/MZStore.woa/wpa/MRSS/newreleases/sf=143441/limit=100/genre=14,21/explicit=true/rss.xml";

StoreFeedEntries entries(const QByteArray &body, QString *error = nullptr);

} // namespace NewReleasesFeed
