#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The tags and length of one audio file, read with TagLib, as a library song.
//
// A song gets: title (else the file name without its extension), artist, album, album
// artist, the compilation flag, track and disc number, length in milliseconds, and as its
// kind the name of its format ("MPEG audio file", "FLAC audio file", ...). A tag the file does
// not hold stays a null text, as the library item wants. Location and persistent id are the
// caller's: they come from the path, not from the file's content.
//
// A title, artist, album or album artist given in several values (two ARTIST comments, an
// ID3v2.4 frame with two texts) is those values joined with ", ", so that each name stays
// whole and a search finds it.
//
// Files are read through AudioFileStream (in blocks; only a regular file is opened, so a pipe
// put where a song was is unreadable, not waited on). Files are outside input: a file TagLib
// cannot parse, or one that holds no audio stream (no length, no sample rate, no channels),
// is refused; nothing in a file can make the read allocate beyond what TagLib bounds. A text
// is cut at TagText::kMaxLength. A raw AAC stream, which TagLib cannot read, is the one file
// it refuses that is taken: a file named .aac whose first bytes GIO's content-type guess
// takes for audio is a song without tags, of unknown length (0). Any thread: TagLib keeps no state between files, and GIO's guess guards its own.
namespace AudioFileTags {

enum class Outcome {
    Read,       // `item` holds the song
    Unreadable, // the file could not be opened
    NotAudio,   // opened, but TagLib finds no sound audio file in it (damaged, or not audio)
};

// True when a file name ends in an extension of an audio format TagLib reads (any case).
// Other files are never opened: a folder of music also holds pictures, playlists and notes.
bool hasAudioExtension(QByteArrayView fileName);

// Reads the file at `path` (the file system's own bytes; names need not be UTF-8).
Outcome read(const QByteArray &path, MusicLibraryItem &item);

} // namespace AudioFileTags
