#pragma once

#include "model/Album.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class SerialQueue;

// One usable entry of a store feed: what an album is made of.
struct StoreFeedEntry {
    QString name;
    QString artistName;
    QString artworkURL;
    // The height of the art, as the feed writes it ("170").
    QString height;

    // The art address with every "<height>x<height>" made "500x500"; unchanged without one.
    QString largeArtworkURL() const;
};

// The entries of a feed in feed order, nothing for one that cannot be used; nothing at all
// when the body is not the feed.
using StoreFeedEntries = std::optional<QList<std::optional<StoreFeedEntry>>>;

// A feed of the iTunes store (top albums, new releases) and how its albums are made.
//
// Fetch, on the feed's own serial queue: one GET of `path` on ServiceHost::ITunesStore (never
// from a cache, waiting at most kRdioTimeOut); a failed request, a status that is not 2xx and a
// body `read` does not take for the feed give nothing, and the caller keeps what it had. A feed
// with no entries gives the empty list.
//
// Albums, in feed order, until `maxAlbums`: each usable entry whose name no album of the list
// has yet (exact comparison; the artist does not count) becomes an album with no service,
// identifier `albumID`, the entry's name, artist and art address, and no download of its own.
//
// Look-ups, started on the main thread when the list is published (an item is written only
// there once handed over): the play keys on `playKeyQueue`, the large art
// (MusicItem::fetchImageInBackground), then the art address on `imageQueue`.
struct StoreFeed {
    QString path;
    QString albumID;
    int maxAlbums = 0;
    SerialQueue *playKeyQueue = nullptr;
    SerialQueue *imageQueue = nullptr;
    std::function<StoreFeedEntries(const QByteArray &body)> read;

    // An album of the list with its large art address.
    struct FeedAlbum {
        AlbumPtr album;
        QString largeArtworkURL;
    };

    // Fetches and reads the feed and makes its albums, handed over to the main thread; nothing
    // when no feed came. Blocks the calling thread (the feed's queue).
    std::optional<QList<FeedAlbum>> fetch() const;
    // Starts the look-ups of every album, in list order. Main thread.
    void startLookUps(const QList<FeedAlbum> &albums) const;
    static QList<AlbumPtr> albumsOf(const QList<FeedAlbum> &albums);
};
