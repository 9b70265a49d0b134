#pragma once

#include "model/Album.h"
#include "model/StringHelpers.h"
#include "model/Track.h"
#include "platform/MusicLibraryItem.h"
#include "search/LibrarySearchStage.h"

#include <QList>
#include <algorithm>

// The library search as its rules read, step by step, with the model's text tests and no
// index: a walk over the whole song list for the songs, a second one for the album
// candidates, every album compared with every candidate. The indexed search must give
// exactly what this gives.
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

// Copies of one recording, of one album: equal title, artist and number, and lengths within
// a second (an unknown length, 0, equal only to an unknown one).
inline bool isCopy(const MusicLibraryItem &first, const MusicLibraryItem &song)
{
    const qint64 apart = qAbs(qint64(first.totalTime) - qint64(song.totalTime));
    const bool sameLength =
        (first.totalTime == 0 || song.totalTime == 0) ? first.totalTime == song.totalTime : apart <= 1000;
    return first.trackNumber == song.trackNumber && StringHelpers::equalsIgnoringCase(first.artistName, song.artistName)
        && StringHelpers::equalsIgnoringCase(first.title, song.title) && sameLength;
}

// One recording kept twice: copies of one album (its title, its artist, its disc).
inline bool isSameRecording(const MusicLibraryItem &a, const MusicLibraryItem &b)
{
    return StringHelpers::equalsIgnoringCase(a.albumTitle, b.albumTitle)
        && StringHelpers::equalsIgnoringCase(albumArtistName(a), albumArtistName(b)) && disc(a) == disc(b)
        && isCopy(a, b);
}

inline void search(const QList<MusicLibraryItem> &songs, const QString &term, QList<TrackPtr> &tracks,
                   QList<AlbumPtr> &albums)
{
    QList<MusicLibraryItem> matched;
    for (const MusicLibraryItem &song : songs) {
        if (StringHelpers::contains(song.title, term) || StringHelpers::contains(song.artistName, term)) {
            if (matched.size() == kMaxiTunesSongResults)
                break;
            matched.append(song);
        }
    }
    // A song is dropped only for an equal track (Track ==) of the same recording.
    QList<MusicLibraryItem> listedSongs;
    for (const MusicLibraryItem &song : matched) {
        const TrackPtr made = track(song, true);
        bool listed = false;
        for (qsizetype i = 0; i < tracks.size() && !listed; ++i)
            listed = *tracks[i] == *made && isSameRecording(listedSongs[i], song);
        if (listed)
            continue;
        tracks.append(made);
        listedSongs.append(song);
    }

    QList<MusicLibraryItem> candidates;
    for (const MusicLibraryItem &song : songs) {
        if (StringHelpers::contains(song.albumTitle, term) || plainlyContains(song.artistName, term)
            || plainlyContains(albumArtistText(song), term))
            candidates.append(song);
    }
    // Each song is of the album of its title, album artist and disc, all ignoring case.
    const auto ofAlbum = [](const MusicLibraryItem &song, const Album &album) {
        return StringHelpers::equalsIgnoringCase(song.albumTitle, album.name())
            && StringHelpers::equalsIgnoringCase(albumArtistName(song), album.artistName())
            && album.discNumber() == disc(song);
    };
    for (const MusicLibraryItem &song : candidates) {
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
        QList<MusicLibraryItem> held;
        for (const MusicLibraryItem &song : candidates) {
            if (!ofAlbum(song, *album))
                continue;
            // A song kept twice once: the first copy.
            const bool copy = std::any_of(held.begin(), held.end(),
                                          [&](const MusicLibraryItem &first) { return isCopy(first, song); });
            if (copy)
                continue;
            held.append(song);
            album->appendTrack(track(song, true));
        }
        album->sortTracksByNumber();
    }
}

} // namespace LibrarySearchWalk
