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

inline bool equal(const QString &a, const QString &b)
{
    return composed(a) == composed(b);
}

inline QString albumArtistText(const MusicLibraryItem &song)
{
    return song.albumArtist.isNull() ? QLatin1String("") : song.albumArtist;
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
    for (const MusicLibraryItem &song : matched) {
        const TrackPtr made = track(song, true);
        if (std::none_of(tracks.begin(), tracks.end(), [&](const TrackPtr &listed) { return *listed == *made; }))
            tracks.append(made);
    }

    QList<MusicLibraryItem> candidates;
    for (const MusicLibraryItem &song : songs) {
        if (StringHelpers::contains(song.albumTitle, term) || plainlyContains(song.artistName, term)
            || plainlyContains(albumArtistText(song), term))
            candidates.append(song);
    }
    for (const MusicLibraryItem &song : candidates) {
        if (albums.size() >= kMaxiTunesAlbumResults)
            break;
        const bool made = std::any_of(albums.begin(), albums.end(), [&](const AlbumPtr &album) {
            return equal(album->name(), song.albumTitle)
                && (equal(album->artistName(), song.artistName) || equal(album->artistName(), albumArtistText(song)))
                && album->discNumber() == disc(song);
        });
        if (made)
            continue;
        const QString artistName = song.isCompilation ? QLatin1String(kCompilationAlbumArtistName)
            : !song.albumArtist.isNull()               ? song.albumArtist
                                                       : song.artistName;
        const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"), song.albumTitle, artistName);
        album->setDiscNumber(disc(song));
        if (std::none_of(albums.begin(), albums.end(), [&](const AlbumPtr &listed) {
                return *listed == *album && listed->discNumber() == album->discNumber();
            }))
            albums.append(album);
    }
    for (const AlbumPtr &album : albums) {
        for (const MusicLibraryItem &song : candidates) {
            if (StringHelpers::equalsIgnoringCase(song.albumTitle, album->name())
                && (StringHelpers::equalsIgnoringCase(song.artistName, album->artistName())
                    || StringHelpers::equalsIgnoringCase(albumArtistText(song), album->artistName())
                    || album->artistName() == QLatin1String(kCompilationAlbumArtistName))
                && album->discNumber() == disc(song))
                album->appendTrack(track(song, true));
        }
        album->sortTracksByNumber();
    }
}

} // namespace LibrarySearchWalk
