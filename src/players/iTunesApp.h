#pragma once

#include "platform/MprisPlayer.h"
#include "platform/MusicLibraryItem.h"
#include "players/AlbumPlaylistFile.h"
#include "players/LoadedLibrary.h"
#include "players/ScriptedApplication.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Scripting wrapper of the local-library player, the one the system calls iTunes (MPRIS bus
// name from PlayerApplications, by default Rhythmbox's "org.mpris.MediaPlayer2.rhythmbox").
//
// MPRIS has no library search, no user playlists that a client can make or delete, and no
// way to set a rating. So:
// - Library look-ups go to the local music library as the search layer loaded it
//   (LoadedLibrary), whose songs carry their file locations and persistent ids; this class
//   never reads the library itself.
// - "Play these songs once", done on the Mac by rebuilding the user playlist "Trovine", is
//   done on the player's track list when the player offers an editable one (TrackList with
//   CanEditTracks): the list is emptied, from its last entry to its first, the songs are
//   inserted in library order, the first becomes current, looping is switched off and play
//   starts. A player without an editable track list is asked to open (OpenUri) the song's
//   file, or an album's playlist file (AlbumPlaylistFile: "Trovine.m3u" in the runtime
//   folder), which it lays out in its own playlist, without waiting for its answer here;
//   once it has taken it, looping is switched off and play starts. A player that refuses
//   OpenUri gets the songs (every one, in order) through its own desktop entry (its MPRIS
//   DesktopEntry), as a file manager's "Open With" hands them over, and is sent nothing
//   more; when that fails too, the user is told why (kTrackNotOpenedTitle). A later request
//   drops what an earlier one still waits for.
// - The songs go to the player followed when it opens files (or when a bus name is set for
//   the role: the set player takes them whatever it says it opens); else to the local player
//   that opens files (LocalPlayerChoice::fileOpener), and the player followed is paused, as a
//   player that loses control is. With neither, nothing is sent.
// - Every song goes to the player as the canonical address of its local file,
//   "file:///absolute/path" with the name's bytes percent-encoded as they are, UTF-8 or not
//   (MusicLibraryItem::localFileAddress), never as the library stores it: mpv, through its
//   MPRIS plugin, reads "file://localhost/..." as the relative path "localhost/...", fails
//   to open it and drops what it was playing. A song whose location names no local file
//   (another host, another scheme), or whose file is not there, is not sent at all: for a
//   track play that is a song not found.
// - A rating is read from xesam:userRating; setting one has no MPRIS request and is not sent.
class iTunesApp : public ScriptedApplication
{
public:
    iTunesApp();
    // Bound to `instance` in place of the player chosen for the role.
    explicit iTunesApp(const MprisPlayer::Instance &instance);

    // Whether a player that takes the library's songs (see above) runs. Asks the bus.
    bool libraryPlayerRuns() const;

    // The alert shown when the player could not be made to open a song, by MPRIS or through
    // its desktop entry: the player's name (its MPRIS Identity) and the desktop's reason.
    static const QString kTrackNotOpenedTitle;
    static QString trackNotOpenedMessage(const QString &playerName, const QString &reason);

    // The current track's rating 0..100; 0 without a current track or rating.
    int rating() const;
    // Clamped to 0..100; see above: no request reaches the player.
    void setRating(int rating) const;
    // Whether setRating() stores anything: never, as MPRIS has no request that sets one.
    static constexpr bool kStoresRatings = false;

    // The persistent id of the song described by `metadata`: the library's 16-digit id of
    // the song whose file the player plays, else the player's own track id; nothing when the
    // player gives neither.
    std::optional<QString> persistentID(const QVariantMap &metadata) const;

    // Tells whether anything was sent to the player.
    using PlayFinished = std::function<void(bool played)>;

    // Plays the library songs of the album (LoadedLibrary::albumSongs: the songs the library
    // search shows in it, in track order) that are local files that exist, once. Without
    // such songs the player's track list is still emptied and nothing plays.
    //
    // Returns at once: the songs come from the library's answer (LoadedLibrary), which waits
    // off the main thread while the library is still being read. The songs are sent when the
    // answer comes, and then `finished` runs, on the main thread, in a later turn (never
    // inside this call); a player that does not run, when asked or when the answer comes,
    // gets nothing (false); so does one when no player that takes the songs runs. When `request` (a main-thread object, which this wrapper must
    // outlive) is destroyed before, nothing is sent and `finished` never runs.
    void createPlaylistForAlbum(const LoadedLibrary::AlbumQuery &album, QObject *request,
                                PlayFinished finished) const;
    // The same for the one song of the track (LoadedLibrary::trackSongs). False, with
    // nothing sent, when no song matches, its file is not there, or the player does not run.
    void createPlaylistForTrack(const LoadedLibrary::TrackQuery &track, QObject *request,
                                PlayFinished finished) const;

private:
    // Asks the installed library through `lookUp`, then plays the songs found (for a track
    // only when there are any).
    void playWhenFound(const std::function<void(const LoadedLibrary &, LoadedLibrary::SongsAnswer)> &lookUp,
                       bool isTrack, QObject *request, PlayFinished finished) const;
    // False when no song is sent.
    bool playOnce(const QList<AlbumPlaylistFile::Song> &songs) const;
    // The local player that opens files when it is another than the bound one and no bus name
    // is set for the role; else none.
    std::optional<MprisPlayer::Instance> otherFileOpener() const;
};
