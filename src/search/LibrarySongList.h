#pragma once

#include "platform/MusicLibraryItem.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class MusicLibrary;

// The playable songs of the local music library, in library order, with the indexes the
// iTunes play-key look-ups use.
//
// A song list is built once (by the search controller, on the thread of its first reader)
// and never changes afterwards, so any thread may read it without a lock.
//
// The look-ups compare texts ignoring case the way the library's own matching does: Unicode
// case folding, no locale, accents significant, canonically equivalent forms equal
// (foldedText). Rather than walking every song for every look-up, the list keeps two sorted
// tables of hashes of folded texts: (title, album title) for tracks and album title for
// albums. A look-up walks only the songs whose hash matches, in list order, and compares
// their texts in full, so its answer is exactly that of a walk over the whole list: the
// first matching song in list order.
class LibrarySongList
{
public:
    LibrarySongList() = default;
    explicit LibrarySongList(QList<MusicLibraryItem> songs);

    // The songs of `items` that the search and the look-ups use, in their order: songs (media
    // kind 2) the user has not unticked, with a title, a persistent id, an album title and an
    // artist name. Nothing is sorted or de-duplicated.
    static QList<MusicLibraryItem> playableSongs(const QList<MusicLibraryItem> &items);
    // Opens the user's library (interface version "1.0") and keeps its playable songs; an
    // empty list when the library cannot be opened.
    static std::shared_ptr<const LibrarySongList> loadFromLibrary();

    const QList<MusicLibraryItem> &songs() const { return m_songs; }
    bool isEmpty() const { return m_songs.isEmpty(); }

    // The first song whose title equals `title`, whose artist name or album artist equals
    // `artistName` (an absent one counting as the empty text), and whose album title equals
    // `albumTitle`, all ignoring case; null when none does.
    const MusicLibraryItem *firstTrackMatch(const QString &title, const QString &artistName,
                                            const QString &albumTitle) const;
    // True when some song's album title equals `albumTitle` and its artist name or album
    // artist equals `artistName`, ignoring case.
    bool containsAlbum(const QString &albumTitle, const QString &artistName) const;

    // Case folding for comparisons: canonical decomposition, full case folding, canonical
    // composition. Two texts are equal ignoring case when their folded forms are equal.
    static QString foldedText(const QString &text);
    static bool equalIgnoringCase(const QString &a, const QString &b);

private:
    using HashEntry = std::pair<size_t, qsizetype>; // hash of folded texts, song index

    static bool artistMatches(const MusicLibraryItem &song, const QString &foldedArtist);

    QList<MusicLibraryItem> m_songs;
    std::vector<HashEntry> m_trackIndex; // sorted by hash, then index
    std::vector<HashEntry> m_albumIndex;
};
