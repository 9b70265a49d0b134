#pragma once

#include "model/Album.h"
#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/MusicLibraryItem.h"
#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <QList>
#include <algorithm>
#include <vector>

// The library search as its rules read, step by step, with the model's text tests and no
// index: a walk over the whole song list for the songs, a second one for the album
// candidates, every album compared with every candidate. The indexed search must give
// exactly what this gives. Which songs are copies of one recording, and in which order an
// album holds its songs, are not restated here: the walk asks LibraryAlbumSongs, whose
// rules their own tests hold to written-out answers.
namespace LibrarySearchWalk {

inline QString composed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// Respecting case, on composed texts; the empty term is in no text.
inline bool plainlyContains(const QString &text, const QString &term)
{
    return !term.isEmpty() && composed(text).contains(composed(term), Qt::CaseSensitive);
}

inline QString albumArtistText(const MusicLibraryItem &song)
{
    return song.albumArtist.isNull() ? QLatin1String("") : song.albumArtist;
}

// The artist of the song's album: its album artist when it has one, else "Various Artists"
// for a compilation's song, else its artist.
inline QString albumArtistName(const MusicLibraryItem &song)
{
    if (!song.albumArtist.isEmpty())
        return song.albumArtist;
    return song.isCompilation ? QLatin1String(kCompilationAlbumArtistName) : song.artistName;
}

inline quint64 disc(const MusicLibraryItem &song)
{
    return song.discNumber >= 2 ? song.discNumber : 1;
}

inline TrackPtr track(const MusicLibraryItem &song, bool withDisc)
{
    const QString id = song.persistentIDString();
    TrackPtr track = Track::iTunesTrack(id, id, song.title, song.albumTitle, song.artistName, qint64(song.totalTime),
                                        false, song.trackNumber);
    if (withDisc)
        track->setDiscNumber(disc(song));
    return track;
}

inline void search(const LibrarySongList &list, const QString &term, QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
{
    const QList<MusicLibraryItem> songs = list.songs();
    QList<qsizetype> matched;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (StringHelpers::contains(songs[i].title, term) || StringHelpers::contains(songs[i].artistName, term)) {
            if (matched.size() == kMaxiTunesSongResults)
                break;
            matched.append(i);
        }
    }
    // Each match as the copy its album holds, once.
    QList<qsizetype> listedSongs;
    for (const qsizetype match : matched) {
        const qsizetype song = LibraryAlbumSongs::keptCopy(list, match);
        if (listedSongs.contains(song))
            continue;
        tracks.append(track(songs[song], true));
        listedSongs.append(song);
    }

    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const MusicLibraryItem &song = songs[i];
        if (StringHelpers::contains(song.albumTitle, term) || plainlyContains(song.artistName, term)
            || plainlyContains(albumArtistText(song), term))
            candidates.append(i);
    }
    // Each song is of the album of its title, album artist and disc, all ignoring case.
    const auto ofAlbum = [](const MusicLibraryItem &song, const Album &album) {
        return StringHelpers::equalsIgnoringCase(song.albumTitle, album.name())
            && StringHelpers::equalsIgnoringCase(albumArtistName(song), album.artistName())
            && album.discNumber() == disc(song);
    };
    for (const qsizetype candidate : candidates) {
        const MusicLibraryItem &song = songs[candidate];
        if (albums.size() >= kMaxiTunesAlbumResults)
            break;
        if (std::any_of(albums.begin(), albums.end(), [&](const AlbumPtr &album) { return ofAlbum(song, *album); }))
            continue;
        const AlbumPtr album =
            Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"), song.albumTitle, albumArtistName(song));
        album->setDiscNumber(disc(song));
        albums.append(album);
    }
    for (const AlbumPtr &album : albums) {
        std::vector<qsizetype> held;
        for (const qsizetype song : candidates) {
            if (!ofAlbum(songs[song], *album))
                continue;
            // A song kept twice once: the copy the album keeps.
            if (LibraryAlbumSongs::keptCopy(list, song) == song)
                held.push_back(song);
        }
        LibraryAlbumSongs::putInAlbumOrder(list, held);
        for (const qsizetype song : held)
            album->appendTrack(track(songs[song], true));
    }
}

} // namespace LibrarySearchWalk
