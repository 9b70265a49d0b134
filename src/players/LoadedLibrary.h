#pragma once

#include "platform/MusicLibraryItem.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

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
    virtual ~LoadedLibrary();

    // The persistent id (16 upper-case hexadecimal digits) of the library song whose file
    // `address` names, whatever its spelling; nothing when no song has that file or the
    // library is not loaded yet. Never waits and never reads the library.
    virtual std::optional<QString> persistentIDOfFile(const QString &address) const = 0;

    // The library songs whose album title and artist name equal these (ignoring case), in
    // library order. Waits for the library while it loads (it loads at start, and a song can
    // only be asked for once a search or look-up has found it there).
    virtual QList<MusicLibraryItem> albumSongs(const QString &albumName, const QString &artistName) const = 0;
    // The same for the songs whose title, album title and artist name equal these.
    virtual QList<MusicLibraryItem> trackSongs(const QString &trackName, const QString &albumName,
                                               const QString &artistName) const = 0;

    // The library the players layer reads; null removes it.
    static void install(std::shared_ptr<const LoadedLibrary> library);
    // The installed library; null when none is.
    static std::shared_ptr<const LoadedLibrary> installed();
};
