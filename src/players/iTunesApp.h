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
//   done by handing the songs to a player that plays them (SongHandOver): the player followed
//   first (or the one whose bus name is set for the role), whatever it says it opens. A player
//   with an editable track list (TrackList with CanEditTracks) gets the songs there, the first
//   current, looping off and play started. Any other is asked to open (OpenUri) the song, or
//   an album's playlist file (AlbumPlaylistFile: "Trovine.m3u" in the runtime folder), and is
//   watched until it reports that song: then looping is switched off, and play asked for when
//   it does not play by itself. A player that refuses, or does not take the song, gets the
//   songs through its own desktop entry when that entry opens audio files; failing that,
//   following the player in use, another running player that opens local files is asked the
//   same way, then the desktop's default music player gets them through its entry; when none
//   takes them the user is told why (kTrackNotOpenedTitle). When another player took them,
//   the followed one is paused. A later request drops what an earlier one still waits for.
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

    // Whether a player to hand the library's songs to (see above) runs: the bound one, asked
    // first. Asks the bus.
    bool libraryPlayerRuns() const;

    // The alert shown when no player could be made to play a song, by MPRIS, its own way or
    // through a desktop entry: the first player's name (its MPRIS Identity) and why it did not.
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
    // search shows in it, in the album's order) that are local files that exist, once. Without
    // such songs the player's track list is still emptied and nothing plays.
    //
    // Returns at once: the songs come from the library's answer (LoadedLibrary), which waits
    // off the main thread while the library is still being read. The songs are sent when the
    // answer comes, and then `finished` runs, on the main thread, in a later turn (never
    // inside this call), telling whether their hand-over started; a player that does not
    // run, when asked or when the answer comes, gets nothing (false). When `request` (a
    // main-thread object, which this wrapper must outlive) is destroyed before, nothing is
    // sent and `finished` never runs.
    void createPlaylistForAlbum(const LoadedLibrary::AlbumQuery &album, QObject *request,
                                PlayFinished finished) const;
    // The same for the one song of the track (LoadedLibrary::trackSongs). False, with
    // nothing sent, when no song matches, its file is not there, or the player does not run.
    void createPlaylistForTrack(const LoadedLibrary::TrackQuery &track, QObject *request,
                                PlayFinished finished) const;

private:
    // Asks the installed library through `lookUp`, then plays the songs found: those of
    // `album`, else of a track (only when there are any).
    void playWhenFound(const std::function<void(const LoadedLibrary &, LoadedLibrary::SongsAnswer)> &lookUp,
                       const std::optional<LoadedLibrary::AlbumQuery> &album, QObject *request,
                       PlayFinished finished) const;
    // Starts handing `songs` over (see above): those of `album`, whose songs are marked as a
    // compilation or not, else one song. False when there is none to send.
    bool playOnce(const QList<AlbumPlaylistFile::Song> &songs, const std::optional<LoadedLibrary::AlbumQuery> &album,
                  bool compilation) const;
};
