#pragma once

#include "model/Album.h"
#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/MusicLibraryItem.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

// The library search as its rules read, step by step, with the model's text tests and no
// index: a walk over the whole song list for the songs, a second one for the album
// candidates, every album compared with every candidate. The indexed search must give
// exactly what this gives. Which songs of an album are copies of one recording, and which
// copy the album keeps, are walked here too, plainly: every song of the album against every
// song kept before it. The order of a set whose discs its tags leave apart (a track number
// held twice, in several folders) is not restated: LibraryAlbumSongsTest holds it to written
// answers, and the walk refuses an album of that kind.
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

// What tells an album: its title and its artist ignoring case, and its disc.
struct AlbumKey {
    QString title;
    QString artist;
    quint64 disc;
    bool operator==(const AlbumKey &) const = default;
};

inline AlbumKey albumKey(const MusicLibraryItem &song)
{
    return {StringHelpers::caseInsensitiveKey(song.albumTitle), StringHelpers::caseInsensitiveKey(albumArtistName(song)),
            disc(song)};
}

// Two copies of one recording differ in length by their encoders' padding alone: 200 ms at most.
inline constexpr qint64 kCopyToleranceMs = 200;

// Whether two songs of one album are copies of one recording: the same title ignoring case (the
// search's simple folding of composed texts), the same artist ignoring case, the same track
// number, known lengths within the tolerance, no name made up.
inline bool areCopies(const MusicLibraryItem &a, const MusicLibraryItem &b)
{
    return !a.hasMadeUpName && !b.hasMadeUpName && a.trackNumber == b.trackNumber
        && StringHelpers::equalsIgnoringCase(a.artistName, b.artistName)
        && QString::compare(composed(a.title), composed(b.title), Qt::CaseInsensitive) == 0 && a.totalTime != 0
        && b.totalTime != 0 && qAbs(qint64(a.totalTime) - qint64(b.totalTime)) <= kCopyToleranceMs;
}

// The songs of an album, in list order, with the song its album keeps for each (itself, or the
// copy of its recording kept): the songs taken largest file first, equal sizes in list order,
// each a copy of the first song kept before it that it is a copy of, else kept.
struct WalkedAlbum {
    QList<qsizetype> songs;
    QHash<qsizetype, qsizetype> kept;
};

inline WalkedAlbum walkedAlbum(const LibrarySongList &list, const QList<MusicLibraryItem> &songs,
                               const QList<AlbumKey> &keys, const AlbumKey &key)
{
    WalkedAlbum album;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (keys[i] == key)
            album.songs.append(i);
    }
    QList<qsizetype> taken = album.songs;
    std::stable_sort(taken.begin(), taken.end(),
                     [&list](qsizetype a, qsizetype b) { return list.fileSizeClass(a) > list.fileSizeClass(b); });
    QList<qsizetype> keptSongs;
    for (const qsizetype song : taken) {
        const auto copyOf = std::find_if(keptSongs.cbegin(), keptSongs.cend(),
                                         [&](qsizetype kept) { return areCopies(songs[kept], songs[song]); });
        album.kept.insert(song, copyOf == keptSongs.cend() ? song : *copyOf);
        if (album.kept.value(song) == song)
            keptSongs.append(song);
    }
    return album;
}

inline QString folderOf(const MusicLibraryItem &song)
{
    return song.location.left(qMax(song.location.lastIndexOf(QLatin1Char('/')), 0));
}

inline void search(const LibrarySongList &list, const QString &term, QList<TrackPtr> &tracks, QList<AlbumPtr> &albums)
{
    const QList<MusicLibraryItem> songs = list.songs();
    QList<AlbumKey> keys;
    keys.reserve(songs.size());
    for (const MusicLibraryItem &song : songs)
        keys.append(albumKey(song));

    QList<qsizetype> matched;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (StringHelpers::contains(songs[i].title, term) || StringHelpers::contains(songs[i].artistName, term)) {
            if (matched.size() == kMaxiTunesSongResults)
                break;
            matched.append(i);
        }
    }
    // Each match as the copy its album keeps, once.
    QList<qsizetype> listedSongs;
    for (const qsizetype match : matched) {
        const qsizetype song = walkedAlbum(list, songs, keys, keys[match]).kept.value(match);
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
    QList<AlbumKey> albumKeys;
    for (const qsizetype candidate : candidates) {
        const MusicLibraryItem &song = songs[candidate];
        if (albums.size() >= kMaxiTunesAlbumResults)
            break;
        if (albumKeys.contains(keys[candidate]))
            continue;
        const AlbumPtr album =
            Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"), song.albumTitle, albumArtistName(song));
        album->setDiscNumber(disc(song));
        albums.append(album);
        albumKeys.append(keys[candidate]);
    }
    for (qsizetype a = 0; a < albums.size(); ++a) {
        const WalkedAlbum album = walkedAlbum(list, songs, keys, albumKeys[a]);
        // Every recording one of whose copies is a candidate, as the copy kept.
        QList<qsizetype> listed;
        for (const qsizetype song : candidates) {
            if (keys[song] == albumKeys[a] && !listed.contains(album.kept.value(song)))
                listed.append(album.kept.value(song));
        }
        // The album's songs kept, in track order, equal numbers in list order.
        QList<qsizetype> held;
        QSet<qint32> numbers;
        QSet<QString> folders;
        bool numberRepeats = false;
        for (const qsizetype song : album.songs) {
            if (album.kept.value(song) != song)
                continue;
            held.append(song);
            folders.insert(folderOf(songs[song]));
            numberRepeats = numberRepeats || (songs[song].trackNumber > 0 && numbers.contains(songs[song].trackNumber));
            numbers.insert(songs[song].trackNumber);
        }
        if (numberRepeats && folders.size() > 1)
            ADD_FAILURE() << "the walk does not restate the order of a set whose discs lie in several folders: "
                          << albums[a]->name().toStdString();
        std::stable_sort(held.begin(), held.end(),
                         [&songs](qsizetype x, qsizetype y) { return songs[x].trackNumber < songs[y].trackNumber; });
        for (const qsizetype song : held) {
            if (listed.contains(song))
                albums[a]->appendTrack(track(songs[song], true));
        }
    }
}

} // namespace LibrarySearchWalk
