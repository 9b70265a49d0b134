/*
 * Turns the answer to a store request into albums and starts what those albums still have to load.
 * fetch() blocks its caller while it requests and reads, then hands the albums over to the main
 * thread, where startLookUps() takes the same list. The caller must have set `read` before the
 * first and the image queue before the second.
 */
#include "search/StoreFeed.h"

#include "model/SpotifyWebAPI.h"
#include "platform/SerialQueue.h"
#include "search/SearchController.h"

QString StoreFeedEntry::largeArtworkURL() const
{
    QString large = artworkURL;
    // An empty height would make the pattern a bare "x" and replace every "x" in the address. With
    // "170", "170x170bb.jpg" becomes "500x500bb.jpg".
    if (!height.isEmpty())
        large.replace(height + QLatin1Char('x') + height, QLatin1String("500x500"));
    return large;
}

std::optional<QList<StoreFeed::FeedAlbum>> StoreFeed::fetch() const
{
    const std::optional<QUrl> url = SpotifyWebAPI::serviceURL(ServiceHost::ITunesStore, path);
    if (!url)
        return std::nullopt;
    SpotifyWebAPI::FetchOptions options;
    options.timeoutMs = int(kRdioTimeOut * 1000);
    options.successOnly = true;
    const std::optional<QByteArray> body = SpotifyWebAPI::fetch(*url, options);
    if (!body)
        return std::nullopt;
    const StoreFeedEntries entries = read(*body);
    if (!entries)
        return std::nullopt;

    QList<FeedAlbum> albums;
    for (const std::optional<StoreFeedEntry> &entry : *entries) {
        // Counts albums made, not entries read: with a limit of 2, the entries A, A, nothing, B, C
        // give A and B.
        if (albums.size() >= maxAlbums)
            break;
        if (!entry)
            continue;
        const bool named = std::any_of(albums.cbegin(), albums.cend(),
                                       [&](const FeedAlbum &listed) { return listed.album->name() == entry->name; });
        if (named)
            continue;
        const AlbumPtr album =
            Album::create(ItemSourceType::None, albumID, entry->name, entry->artistName, entry->artworkURL, false);
        album->handOverToMainThread();
        albums.append({album, entry->largeArtworkURL()});
    }
    // May be empty, which still counts as a feed that came, unlike the nullopt returned above.
    return albums;
}

void StoreFeed::startLookUps(const QList<FeedAlbum> &albums) const
{
    for (const FeedAlbum &entry : albums) {
        entry.album->getPlayKeys(playKeyQueue);
        entry.album->fetchImageInBackground(entry.largeArtworkURL);
    }
    for (const FeedAlbum &entry : albums) {
        // The queue is set first, so that it is in place when fetchImage() starts the download.
        entry.album->setImageFetchQueue(*imageQueue);
        entry.album->fetchImage();
    }
}

QList<AlbumPtr> StoreFeed::albumsOf(const QList<FeedAlbum> &albums)
{
    QList<AlbumPtr> list;
    for (const FeedAlbum &entry : albums)
        list.append(entry.album);
    return list;
}
