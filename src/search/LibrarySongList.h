#pragma once

#include "platform/MusicLibraryItem.h"
#include "search/LibrarySearchIndex.h"
#include "search/LibraryTextTable.h"

#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The playable songs of the local music library, in library order, with the indexes the
// iTunes play-key look-ups and the library search use.
//
// A song list is built once (by the search controller, on the thread of its first reader)
// and never changes afterwards, so any thread may read it without a lock.
//
// The songs are kept in a compact table rather than as MusicLibraryItem values: a library of
// 100,000 songs holds 12 to 15 MB of file addresses alone, and the items' own layout would
// double that. Titles sit in one text pool, addresses in UTF-8 pools (each folder's address
// once, then each file's name), and the texts that repeat (artists, album artists, albums,
// kinds) once each in a text table. song() rebuilds an item on request.
//
// The play-key look-ups compare texts ignoring case the way the library's own matching does:
// Unicode case folding, no locale, accents significant, canonically equivalent forms equal
// (foldedText). Rather than walking every song for every look-up, the list keeps one sorted
// table of hashes of the folded (album title, artist) pairs of every song, each song under
// its artist name and again under its album artist (the empty text when it has none). A
// look-up walks only the songs whose pair hash matches, in list order, and compares their
// texts in full, so its answer is exactly that of a walk over the whole list: the first
// matching song in list order. Only distinct texts are folded when the list is built; a
// track look-up folds the titles of the few songs it meets.
//
// The library search has its own index (LibrarySearchIndex), built in the same load.
class LibrarySongList
{
public:
    // Reads the picture embedded in a song's media file; null when it has none. Called on
    // the image download queue.
    using ArtworkReader = std::function<QImage(const MusicLibraryItem &song)>;

    LibrarySongList();
    // Takes `songs` as they are: nothing is filtered here (see playableSongs). The items are
    // released once the table is built.
    explicit LibrarySongList(QList<MusicLibraryItem> songs, ArtworkReader artworkReader = {});
    LibrarySongList(const LibrarySongList &) = delete;
    LibrarySongList &operator=(const LibrarySongList &) = delete;

    // The songs of `items` that the search and the look-ups use, in their order: songs (media
    // kind 2) the user has not unticked, with a title, a persistent id, an album title and an
    // artist name. Nothing is sorted or de-duplicated.
    static QList<MusicLibraryItem> playableSongs(const QList<MusicLibraryItem> &items);
    // Opens the user's library (interface version "1.0") and keeps its playable songs; an
    // empty list when the library cannot be opened. The songs' artwork is the picture
    // embedded in their media files.
    static std::shared_ptr<const LibrarySongList> loadFromLibrary();

    qsizetype size() const { return qsizetype(m_songs.size()); }
    bool isEmpty() const { return m_songs.empty(); }
    // The song at `index` (0 <= index < size()), rebuilt as an item.
    MusicLibraryItem song(qsizetype index) const;
    // Every song, rebuilt: for tests and for readers that want plain items.
    QList<MusicLibraryItem> songs() const;

    // The parts of a song the search reads without rebuilding it.
    QString title(qsizetype index) const;
    // The title as it is kept (empty for a song without title).
    QStringView titleView(qsizetype index) const;
    QString artistName(qsizetype index) const { return m_texts.text(m_songs[size_t(index)].artist); }
    QString albumTitle(qsizetype index) const { return m_texts.text(m_songs[size_t(index)].album); }
    // Null when the song's album has no album artist.
    QString albumArtist(qsizetype index) const { return m_texts.text(m_songs[size_t(index)].albumArtist); }
    quint64 persistentID(qsizetype index) const { return m_songs[size_t(index)].persistentID; }
    quint32 totalTime(qsizetype index) const { return m_songs[size_t(index)].totalTime; }
    qint32 trackNumber(qsizetype index) const { return m_songs[size_t(index)].trackNumber; }
    // The disc of the song's album as the library holds it (0 when it has none).
    quint32 discNumber(qsizetype index) const { return m_songs[size_t(index)].discNumber; }
    bool isCompilation(qsizetype index) const { return m_songs[size_t(index)].flags & kCompilation; }
    // MusicLibraryItem::hasMadeUpName.
    bool hasMadeUpName(qsizetype index) const { return m_songs[size_t(index)].flags & kMadeUpName; }
    // The size of the song's file to a 2048th (sizeClass): a larger class is a larger file,
    // an equal class a file of nearly the same size. 0 when the size is not known.
    quint16 fileSizeClass(qsizetype index) const { return m_songs[size_t(index)].sizeClass; }
    // The class of a file of `bytes` bytes (0 or less: not known, 0). Sizes below 2 KiB are
    // their own class; above, a class spans at most a 2048th of its sizes (the size's
    // magnitude and the 11 bits below its leading one): of a song's file, a 2048th of its
    // length, 0.12 s of four minutes. Up to 4 TiB (larger sizes share the last class). Kept
    // in the two bytes a song's entry had left over, where the size itself would grow every
    // entry by eight.
    static quint16 sizeClass(qint64 bytes);
    // The folder of the song's file: equal for the songs of one folder, and its address as a
    // path a person reads (the file system's name decoded as the desktop decodes it; the
    // address itself when it names no local file).
    quint32 folderOf(qsizetype index) const { return m_locationFolders[size_t(index)]; }
    QString folderPath(quint32 folder) const;

    // The distinct texts of the list; a song's artist, album artist and album are ids here.
    const LibraryTextTable &texts() const { return m_texts; }
    LibraryTextTable::Id artistId(qsizetype index) const { return m_songs[size_t(index)].artist; }
    LibraryTextTable::Id albumArtistId(qsizetype index) const { return m_songs[size_t(index)].albumArtist; }
    LibraryTextTable::Id albumId(qsizetype index) const { return m_songs[size_t(index)].album; }

    const LibrarySearchIndex &searchIndex() const { return m_searchIndex; }

    // The picture embedded in the media file of the song at `index`; a null image when there
    // is none or the list has no artwork reader. Reads the file: call it on a work queue.
    QImage artworkImage(qsizetype index) const;

    // The first song whose title equals `title`, whose artist name or album artist equals
    // `artistName` (an absent one counting as the empty text), and whose album title equals
    // `albumTitle`, all ignoring case; nothing when none does.
    std::optional<MusicLibraryItem> firstTrackMatch(const QString &title, const QString &artistName,
                                                    const QString &albumTitle) const;
    // Every song that firstTrackMatch would take, in list order.
    std::vector<qsizetype> trackMatches(const QString &title, const QString &artistName,
                                        const QString &albumTitle) const;
    // True when some song's album title equals `albumTitle` and the artist of its album
    // equals `artistName`, ignoring case: its album artist when it has one, else
    // kCompilationAlbumArtistName for a song of a compilation, else its artist name (the
    // album rule of LibraryAlbumSongs, on any disc), so that an album found present also
    // plays.
    bool containsAlbum(const QString &albumTitle, const QString &artistName) const;

    // The first song, in list order, whose location names the same file as `address`
    // (any spelling of its address: "file://localhost/...", "file:///...",
    // percent-encoded or not, in either case of hexadecimal digits); nothing when none does.
    // Files are compared by the bytes of their paths, so a name that is not UTF-8 matches
    // only the name with its very bytes.
    // A hash table of the songs' file paths, made with the list, leads to the few candidates,
    // so a look-up costs microseconds: fit for the main thread.
    std::optional<qsizetype> songOfFile(const QString &address) const;

    // Case folding for comparisons: canonical decomposition, full case folding, canonical
    // composition. Two texts are equal ignoring case when their folded forms are equal.
    static QString foldedText(const QString &text);
    static bool equalIgnoringCase(const QString &a, const QString &b);

private:
    enum Flag : quint8 {
        kCompilation = 1,
        kHasPersistentID = 2,
        kUserDisabled = 4,
        kHasTitle = 8,
        kHasLocation = 16,
        kMadeUpName = 32,
    };
    // One song; its title is m_titles[titleStart(i) .. titleStart(i + 1)) and its address
    // its folder's (m_locationFolders[i]) followed by m_locations[locationStart(i) ..
    // locationStart(i + 1)).
    struct Song {
        quint64 persistentID = 0;
        quint32 totalTime = 0;
        qint32 trackNumber = 0;
        quint32 discNumber = 0;
        LibraryTextTable::Id artist = LibraryTextTable::kNull;
        LibraryTextTable::Id album = LibraryTextTable::kNull;
        LibraryTextTable::Id albumArtist = LibraryTextTable::kNull;
        LibraryTextTable::Id kind = LibraryTextTable::kNull;
        quint8 mediaKind = 0;
        quint8 flags = 0;
        quint16 sizeClass = 0; // sizeClass of the file's size
    };
    static_assert(sizeof(Song) == 40, "a song's entry is 40 bytes: 100,000 songs take 4 MB");
    using HashEntry = std::pair<quint32, qint32>; // hash of a folded pair, song index

    // Building: songs are taken in one at a time (addSong), then the indexes are built
    // (finishSongs). The list of items and the library reader's stream both come this way.
    struct Building {};
    LibrarySongList(Building, ArtworkReader artworkReader);
    void reserve(const QList<MusicLibraryItem> &songs);
    void reserve(size_t songs, size_t titleUnits, qsizetype nameBytes);
    void reserveForDocument(qint64 documentBytes);
    void reserveForMusicFolderCache(qint64 cacheBytes);
    void addSong(const MusicLibraryItem &item);
    void finishSongs();

    bool artistMatches(qsizetype index, QStringView foldedArtist) const;
    QString location(qsizetype index) const;
    // foldedText of a text of the table; an absent text folds to the empty one.
    QStringView foldedTableText(LibraryTextTable::Id id) const;
    // The songs whose folded (album, artist) pair hashes like the given one, in list order.
    template <typename Visit>
    bool visitPair(QStringView foldedAlbum, QStringView foldedArtist, Visit visit) const;
    // The songs of visitPair whose title also equals `title` ignoring case, in list order.
    template <typename Visit>
    bool visitTrackMatches(const QString &title, const QString &artistName, const QString &albumTitle,
                           Visit visit) const;

    std::vector<Song> m_songs;
    std::vector<quint32> m_titleStarts;    // size() + 1 entries
    std::u16string m_titles;               // every title, one after the other
    // Each file address in two pieces, in UTF-8: the address of its folder, up to its last
    // '/', kept once for all the songs in the folder, and the rest, the file's name. The
    // songs of an album share a folder: in a music folder of 100,000 songs the addresses in
    // full took 15 MB, in pieces a third of that.
    std::vector<quint32> m_locationStarts;  // size() + 1 entries
    QByteArray m_locations;                 // the file names of the addresses, one after the other
    std::vector<quint32> m_locationFolders; // the folder of each song's address
    QByteArray m_folders;                   // every folder's address, one after the other
    std::vector<quint32> m_folderStarts{0}; // one per folder, then the pool's size
    static constexpr quint32 kNoFolder = 0xFFFFFFFFu;
    // The id of the folder address `folder`, added when it is new (while songs come in).
    quint32 folderId(QStringView folder);
    QByteArrayView folderView(quint32 id) const;
    LibraryTextTable m_texts;
    std::u16string m_foldedTexts;          // foldedText of each table text, one after the other
    std::vector<quint32> m_foldedStarts;   // one per table text, then the pool's size
    std::vector<HashEntry> m_pairIndex;    // sorted by hash, then index
    // A hash of each song's file path (fileHash), with its index; sorted by hash, then index.
    std::vector<std::pair<quint64, qint32>> m_fileIndex;
    static quint64 fileHash(QStringView address);
    LibrarySearchIndex m_searchIndex;
    ArtworkReader m_artworkReader;

    // While songs come in: the last text of each repeated field and its id. A song mostly
    // repeats the one before, and the reader hands out one text per distinct value, so the
    // text is recognised by its storage (kept alive here, so that it cannot be reused).
    struct RecentText {
        QString text;
        LibraryTextTable::Id id = LibraryTextTable::kNull;
    };
    RecentText m_recentTexts[4];
    // While songs come in: the folder address met last, every one by the hash of its UTF-8,
    // and room for the UTF-8 of the one met now.
    quint32 m_lastFolderId = kNoFolder;
    QMultiHash<size_t, quint32> m_folderIds;
    QByteArray m_folderUtf8;
};
