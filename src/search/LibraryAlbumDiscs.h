#pragma once

#include <QtGlobal>
#include <span>
#include <unordered_map>
#include <vector>

class LibrarySongList;

// The discs of a set whose tags do not tell them apart, in the order the album plays them:
// which of the album's folders are one disc, each disc's name and release, and the place of
// each. The rule is LibraryAlbumSongs's (its header states it); this is its walk.
//
// Made on the thread of its caller, for one call of it.
class LibraryAlbumDiscs
{
public:
    // `ofKey`: every song of the album's key, copies included, in list order; `keptFor`: for
    // each song of it that is a copy of another, the song kept (a song kept is not in it).
    LibraryAlbumDiscs(const LibrarySongList &songs, std::span<const qsizetype> ofKey,
                      const std::unordered_map<qsizetype, qsizetype> &keptFor);

    // The place of the disc of a song of the album: a smaller place plays first.
    size_t place(qsizetype song) const;

private:
    const LibrarySongList &m_songs;
    std::unordered_map<quint32, size_t> m_placeOfFolder; // by LibrarySongList::folderOf
};
