#pragma once

#include "players/LoadedLibrary.h"
#include "search/LibrarySongListCache.h"

#include <functional>

// The players layer's view of the library song list the search layer loads (LoadedLibrary),
// over the list cache that loads it: one list for the search, the play-key look-ups and the
// local player.
//
// The song look-ups run one at a time on a serial queue of their own (kLookUpQueueName): each
// waits there for the list (reading it itself when no one has started to), matches the songs
// and hands them to the main thread, so the answers come in the order asked. An answer itself
// never leaves the main thread: the queue carries the look-up's number back, and the main
// thread finds the answer under it (dropped by then when its context has gone). Made, used and
// destroyed on the main thread; a look-up still on the queue when this object goes is dropped.
class LoadedLibrarySongs : public LoadedLibrary
{
public:
    // The serial queue of the song look-ups (SerialQueue::named).
    static constexpr char kLookUpQueueName[] = "co.ferrow.Trovine.LibraryLookUpQueue";

    // Keeps a handle on `songs` (LibrarySongListCache): a replaced loader is seen here too.
    explicit LoadedLibrarySongs(const LibrarySongListCache &songs);
    ~LoadedLibrarySongs() override;

    std::optional<QString> persistentIDOfFile(const QString &address) const override;
    void albumSongs(const AlbumQuery &album, QObject *context, SongsAnswer answer) const override;
    void trackSongs(const TrackQuery &track, QObject *context, SongsAnswer answer) const override;

private:
    struct Answers;
    // Finds the songs in the list, on the look-up queue.
    using Finder = std::function<QList<MusicLibraryItem>(const LibrarySongList &list)>;

    void lookUp(Finder find, QObject *context, SongsAnswer answer) const;

    const LibrarySongListCache m_songs;
    // The answers still to give; main thread only. The queue holds it weakly.
    const std::shared_ptr<Answers> m_answers;
};
