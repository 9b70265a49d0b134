#include "search/LibrarySearchStage.h"

#include "platform/OperationQueue.h"
#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySearchIndex.h"
#include "search/LibrarySearchQuery.h"
#include "search/LibrarySongList.h"
#include "search/PendingLookUps.h"

#include <algorithm>

namespace {

using Id = LibrarySearchIndex::Id;

// An album of the album list with its key (LibraryAlbumSongs).
struct ListedAlbum {
    AlbumPtr album;
    Id nameKey;
    Id artistKey;
    quint64 disc;
};

class Search
{
public:
    Search(const LibrarySongList &songs, const QString &term, const LibrarySearchOptions &options)
        : m_songs(songs)
        , m_index(songs.searchIndex())
        , m_query(songs, term)
        , m_options(options)
    {
    }

    bool run(QList<TrackPtr> &tracks, QList<AlbumPtr> &albums);

private:
    bool cancelled() const { return m_options.operation && m_options.operation->isCancelled(); }
    quint64 disc(qsizetype song) const { return LibrarySearchStage::discNumber(m_songs.discNumber(song)); }
    TrackPtr makeTrack(qsizetype song, bool withDiscNumber) const;
    void notePlayKeys(const MusicItemPtr &item) const
    {
        if (m_options.lookUps)
            m_options.lookUps->addPlayKeys(item);
    }

    bool makeTracks(QList<TrackPtr> &tracks);
    bool makeAlbums(QList<AlbumPtr> &albums);
    bool fillAlbums();

    const LibrarySongList &m_songs;
    const LibrarySearchIndex &m_index;
    LibrarySearchQuery m_query;
    const LibrarySearchOptions &m_options;
    std::vector<ListedAlbum> m_albums;
};

TrackPtr Search::makeTrack(qsizetype song, bool withDiscNumber) const
{
    const QString id = MusicLibraryItem::formatPersistentID(m_songs.persistentID(song));
    TrackPtr track = Track::iTunesTrack(id, id, m_songs.title(song), m_songs.albumTitle(song), m_songs.artistName(song),
                                        qint64(m_songs.totalTime(song)), false, m_songs.trackNumber(song));
    if (withDiscNumber)
        track->setDiscNumber(disc(song));
    return track;
}

bool Search::makeTracks(QList<TrackPtr> &tracks)
{
    // The first matches in list order; the walk itself is not cancelled.
    std::vector<qsizetype> matched;
    const qsizetype size = m_songs.size();
    for (qsizetype song = m_query.nextMatchingSong(0); song < size && matched.size() < size_t(kMaxiTunesSongResults);
         song = m_query.nextMatchingSong(song + 1))
        matched.push_back(song);

    std::vector<qsizetype> listed;
    for (const qsizetype match : matched) {
        if (cancelled())
            return false;
        // The copy its album holds: a copy shares the title and artist the term was found in.
        // Equal names alone are not enough: two untagged rips "Track 01" of two CDs, or the
        // "Intro"s of two discs, are songs of their own, each reachable only through its row.
        const qsizetype song = LibraryAlbumSongs::keptCopy(m_songs, match);
        if (std::find(listed.begin(), listed.end(), song) != listed.end())
            continue; // the list holds this recording
        listed.push_back(song);
        TrackPtr track = makeTrack(song, m_options.discNumbersOnTracks);
        notePlayKeys(track);
        tracks.append(track);
    }
    return true;
}

bool Search::makeAlbums(QList<AlbumPtr> &albums)
{
    const qsizetype size = m_songs.size();
    for (qsizetype song = m_query.nextAlbumCandidate(0); song < size; song = m_query.nextAlbumCandidate(song + 1)) {
        if (cancelled())
            return false;
        if (m_albums.size() >= size_t(kMaxiTunesAlbumResults))
            break;
        ListedAlbum entry{nullptr, m_index.keyId(m_songs.albumId(song)), LibraryAlbumSongs::artistKeyOf(m_songs, song),
                          disc(song)};
        bool made = false;
        for (const ListedAlbum &listed : m_albums) {
            if (cancelled())
                return false;
            if (listed.nameKey == entry.nameKey && listed.artistKey == entry.artistKey && listed.disc == entry.disc) {
                made = true;
                break;
            }
        }
        if (made)
            continue; // the album of the song's key is listed

        entry.album = Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"), m_songs.albumTitle(song),
                                         LibraryAlbumSongs::artistNameOf(m_songs, song));
        entry.album->setDiscNumber(entry.disc);
        if (m_options.lookUps) {
            m_options.lookUps->addLibraryArtwork(entry.album, song);
            m_options.lookUps->addPlayKeys(entry.album);
        }
        albums.append(entry.album);
        m_albums.push_back(std::move(entry));
    }
    return true;
}

bool Search::fillAlbums()
{
    for (const ListedAlbum &listed : m_albums) {
        if (cancelled())
            return false;
        // The album's own songs (the rule the local player plays it by): the recordings a
        // candidate is a copy of, each as the copy the album plays.
        const LibraryAlbumSongs album(m_songs, listed.nameKey, listed.artistKey, listed.disc);
        bool stopped = false;
        const std::vector<qsizetype> held = album.songs([this, &stopped](qsizetype song) {
            stopped = stopped || cancelled();
            return !stopped && m_query.isAlbumCandidate(song);
        });
        if (stopped)
            return false;
        QList<TrackPtr> albumTracks;
        albumTracks.reserve(qsizetype(held.size()));
        for (const qsizetype song : held) {
            TrackPtr track = makeTrack(song, true);
            notePlayKeys(track);
            albumTracks.append(track);
        }
        listed.album->setTracks(albumTracks);
    }
    return true;
}

bool Search::run(QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
{
    return makeTracks(tracks) && makeAlbums(albums) && fillAlbums();
}

} // namespace

bool LibrarySearchStage::search(const LibrarySongList &songs, const QString &term, const LibrarySearchOptions &options,
                                QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
{
    return Search(songs, term, options).run(tracks, albums);
}
