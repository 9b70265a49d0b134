#pragma once

#include "platform/MusicLibraryItem.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;

// The local music library as the search layer has loaded it, for the local player's look-ups:
// the persistent id of the file the player plays, and the songs to play for a track or an
// album. The library is read once per run, by the search layer, off the main thread; the
// players layer never reads it itself, so the process holds one copy and the main thread
// never waits for a parse.
//
// The search layer installs its implementation at start (install); until then, and in a
// process without one, the library is empty. Calls come on the main thread.
class LoadedLibrary
{
public:
    // Receives the songs a look-up found, in the order to play them; empty when none matches
    // (also when the library could not be read, which leaves it empty for the run).
    using SongsAnswer = std::function<void(const QList<MusicLibraryItem> &songs)>;

    virtual ~LoadedLibrary();

    // The persistent id (16 upper-case hexadecimal digits) of the library song whose file
    // `address` names, whatever its spelling; nothing when no song has that file or the
    // library is not loaded yet. Never waits and never reads the library.
    virtual std::optional<QString> persistentIDOfFile(const QString &address) const = 0;

    // An album to play, as the library search (or a catalogue) names it.
    struct AlbumQuery {
        QString name;
        QString artistName;
        quint64 discNumber = 1;
    };
    // A track to play: its texts, its disc, and its iTunes play key when it has one.
    struct TrackQuery {
        QString name;
        QString albumName;
        QString artistName;
        quint64 discNumber = 1;
        std::optional<QString> playKey;
    };

    // Looks up the songs of the album as the library search makes it: the songs it showed in
    // the album of that title, artist name and disc. A song is the album's when its album
    // title is the title and its album's artist is the artist name, ignoring case: its album
    // artist when it has one, else the name a compilation's album is given for a song of a
    // compilation, else its artist name. A song kept twice (the same title, artist and track
    // number, the same length but for an encoder's padding, names its tags gave) comes once,
    // the copy of the largest file (of equal sizes the first in library order), so a copy cut
    // short is not played over a whole one; every other song comes once, all in track order,
    // library order where numbers tie, or, when a number repeats (a set whose discs its tags
    // do not tell apart), disc by disc, each disc and each release whole (a CD rip and a
    // vinyl rip of one album tagged alike one after the other; LibraryAlbumSongs). Hands
    // them to `answer`. Returns at once: a look-up that comes while the library is still
    // being read (it is read at start, and takes long for a large one) waits for it off the
    // main thread.
    //
    // `answer` runs on the main thread, in a later turn of its event loop (never inside this
    // call), exactly once, unless `context` (a main-thread object, not null) is destroyed
    // first: then it never runs, and it is released on the main thread. No answer is the
    // caller's own doing, never a failure of the look-up. Answers come in the order of the
    // look-ups, whether the library was loaded when they were asked or not.
    virtual void albumSongs(const AlbumQuery &album, QObject *context, SongsAnswer answer) const = 0;
    // The same for the one song to play for a track, or none. The library song the track's
    // play key names (its persistent id as 16 hexadecimal digits, as the library search's
    // tracks carry it) when that song has the track's title, album and artist; else, for a
    // track from elsewhere (a catalogue, a linked computer, whose keys name its own songs),
    // the first song in library order whose title, album title and artist name or album
    // artist equal the track's (ignoring case) and whose disc is the track's, else the first
    // such song on any disc (a linked computer's search leaves its tracks on disc 1).
    virtual void trackSongs(const TrackQuery &track, QObject *context, SongsAnswer answer) const = 0;

    // The library the players layer reads; null removes it.
    static void install(std::shared_ptr<const LoadedLibrary> library);
    // The installed library; null when none is.
    static std::shared_ptr<const LoadedLibrary> installed();
};
