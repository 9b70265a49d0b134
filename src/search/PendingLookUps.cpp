/*
 * Keeps a list of look-ups to be started later and starts them in the order they were added. Play
 * keys and images are started directly on their item; library artwork goes to the image queue for
 * the file read and returns to the main thread to set the picture or begin the album's own art
 * look-up.
 */
#include "search/PendingLookUps.h"

#include "model/ModelQueues.h"
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "search/LibrarySongList.h"

void PendingLookUps::addPlayKeys(const MusicItemPtr &item)
{
    m_entries.push_back({Kind::PlayKeys, item});
}

void PendingLookUps::addLibraryArtwork(const AlbumPtr &album, qsizetype song)
{
    m_entries.push_back({Kind::LibraryArtwork, album, song});
}

void PendingLookUps::addImage(const MusicItemPtr &item)
{
    m_entries.push_back({Kind::Image, item});
}

void PendingLookUps::start(const std::shared_ptr<const LibrarySongList> &songs)
{
    std::vector<Entry> entries;
    // The list is emptied before the first look-up starts, so an entry added meanwhile waits for
    // the next start and cannot disturb this loop.
    entries.swap(m_entries);
    for (const Entry &entry : entries) {
        switch (entry.kind) {
        case Kind::PlayKeys:
            entry.item->getPlayKeys();
            break;
        case Kind::Image:
            entry.item->fetchImage();
            break;
        case Kind::LibraryArtwork: {
            // A file read per album: on the image queue, like every other art download.
            const std::weak_ptr<MusicItem> weakAlbum = entry.item;
            const qsizetype song = entry.song;
            ModelQueues::kImageDownloadQueue().async([weakAlbum, songs, song] {
                // The job holds the album weakly, so waiting in the queue does not keep it alive;
                // if it is already gone, the file read is spared.
                if (weakAlbum.expired())
                    return;
                const QImage image = songs ? songs->artworkImage(song) : QImage();
                MainThread::post([weakAlbum, image] {
                    // The cast holds because addLibraryArtwork, the one place that notes this
                    // kind, takes an AlbumPtr. The album is locked again since it may have gone
                    // during the read.
                    const auto album = std::static_pointer_cast<Album>(weakAlbum.lock());
                    if (!album)
                        return;
                    // A null image stands for both cases, no song list and no embedded picture,
                    // and both fall back to the look-up.
                    if (!image.isNull())
                        album->setImage(image);
                    else
                        album->fetchiTunesAlbumArt();
                });
            });
            break;
        }
        }
    }
}
