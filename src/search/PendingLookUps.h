#pragma once

#include "model/Album.h"
#include "model/MusicItem.h"

#include <memory>
#include <vector>

class LibrarySongList;

// The look-ups a search run owes the items it made: play-key look-ups and album art.
//
// A run builds and merges its items on its own thread until it ends; a look-up writes its
// item on the main thread whenever it finds something. Started while the run still works on
// the item, the two would write the same item at once. So the run only notes each look-up
// here, in the order it would have started it, and the publication on the main thread starts
// them all (start), after the items have been handed over. A run that is cancelled, and an
// item dropped as a duplicate, start none.
class PendingLookUps
{
public:
    // MusicItem::getPlayKeys on the default play-key queue.
    void addPlayKeys(const MusicItemPtr &item);
    // The art of an album made from a library song: the picture embedded in the song's media
    // file when it has one, else the album's art look-up (Album::fetchiTunesAlbumArt).
    void addLibraryArtwork(const AlbumPtr &album, qsizetype song);
    // MusicItem::fetchImage: the download of the item's art address (nothing without one).
    void addImage(const MusicItemPtr &item);

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    void clear() { m_entries.clear(); }
    // Forgets every look-up noted for `item` (a duplicate dropped after the run).
    void discard(const MusicItemPtr &item)
    {
        std::erase_if(m_entries, [&](const Entry &entry) { return entry.item == item; });
    }

    // Starts every look-up noted, in order, and forgets them. The embedded pictures are read
    // from `songs` on the image download queue and set on the main thread. Main thread.
    void start(const std::shared_ptr<const LibrarySongList> &songs);

private:
    enum class Kind { PlayKeys, LibraryArtwork, Image };
    struct Entry {
        Kind kind;
        MusicItemPtr item;
        qsizetype song = -1;
    };
    std::vector<Entry> m_entries;
};
