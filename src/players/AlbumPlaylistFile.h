#pragma once

#include <QList>
#include <QString>

// The album handed to a player that has no track list to fill (mpv through mpv-mpris, and any
// player without an editable TrackList): a playlist file the player is asked to open as it is
// asked to open a song, which lays the whole album out in its own playlist.
//
// One file, "Trovine.m3u" in the program's folder of the runtime folder
// ($XDG_RUNTIME_DIR/co.ferrow.Trovine, made private to the user), rewritten for each album,
// never two: a player keeps what it read, so the next album may replace it. The program removes
// it when it quits, and at its start when a crash left one.
//
// Format: an extended M3U file in UTF-8, lines ending in "\n":
//
//   #EXTM3U
//   #EXTINF:<length in whole seconds, -1 when not known>,<artist> - <title>
//   <address>
//   ... one #EXTINF line and one address a song, in play order.
//
// The address is the song's file address as players are sent it: "file:///absolute/path"
// with the bytes of the name percent-encoded as they are (MusicLibraryItem::fileAddress), so
// the file holds only ASCII there: a name that is not UTF-8 keeps its bytes, which a bare
// path in the file would leave to each player's guess of the file's encoding. The text after
// the comma is for the player to show; a line break in it would end the entry, so every line
// break (and any other control character) becomes a space. Written whole or not at all
// (QSaveFile): a player never reads half an album.
//
// The addresses form (Format::Addresses) is the songs' addresses alone, one a line, with no
// "#EXTM3U" line and no line break after the last address: for a player that takes every line
// of the file for a song of its own (ElisaPlaylistEntry).
//
// Main thread (one file: two writers would race for it).
class AlbumPlaylistFile
{
public:
    enum class Format { Extended, Addresses };

    struct Song {
        QString address;       // "file:///..." as above
        QString title;
        QString artist;
        qint64 seconds = -1;   // -1: not known
        QString album;         // not written to the file: for a player that is told the song by its tags
    };

    // Where the file is: empty when the runtime folder cannot be named.
    static QString path();
    // The file's contents for `songs`.
    static QByteArray contents(const QList<Song> &songs, Format format = Format::Extended);
    // Writes the file for `songs` and gives its path; empty, with the system's reason in
    // `error`, when the folder or the file cannot be written.
    static QString write(const QList<Song> &songs, QString *error = nullptr, Format format = Format::Extended);
    // Removes the file, and the folder when nothing else is left in it. Nothing when there is
    // no file.
    static void remove();
};
