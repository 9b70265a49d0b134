#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <functional>
#include <stop_token>

// The library reader for a folder of audio files (the user's music folder): every audio file
// TagLib reads below it is one song (AudioFileTags says what is read of a file).
//
// A read of the folder is one pass: it reads the library file the last pass left (its
// layout is MusicFolderCache's), lists the folder, reads only the files that are new or whose
// size or modification time changed, drops the ones that are gone, writes the library file
// back when anything changed, and hands out the songs in path order. Songs added while the
// program runs are seen at the next pass, which is the next start.
//
// A library file written for another folder (the music folder renamed, or the link to it
// re-pointed to a copy with the files' times kept) serves this one: a song at the same place
// in the folder, unchanged in size and time, is taken from it with its id, unread; the rest is
// matched as moved or read, as always. The log line says from which folder to which.
//
// Persistent ids are 64 bits, derived from the file's canonical path, so a song keeps its id
// across runs, passes and tag edits. Two files never share one: an id another file of the
// pass already holds is derived again with a counter. A file moved or renamed keeps its id
// when, in the same pass, a file with the same tags and length disappeared. The library file
// is the only place such an id lives: it is kept with the user's data, not in the cache
// folder that desktops and cleaning tools clear.
//
// What cannot be seen is not taken for gone. What the library file holds below a folder
// that could not be opened (a network share that is down, a folder whose rights changed), a
// link to a disk that is not there, or a mount point whose disk is not mounted (its empty
// folder left behind on the disk above it; the music folder itself included), is kept as it
// was, ids included, though not handed out (its files are not there); so is a file that
// changed and cannot be opened now. A folder the user emptied, on the disk it always was on,
// is not out of sight: what it held is gone. No other file takes one of
// their ids, and when they can be read again their songs come from the library file like any
// other (a file changed meanwhile is read again, as always). MusicFolderPass holds the rule.
//
// A song whose tags name no title takes its file name (shown as the desktop shows file
// names); no artist, the album artist, else "Unknown Artist"; no album, "Unknown Album", as
// desktop players list such files. The library file keeps what the tags say, and whether the
// title is the tags' or the file's name. A song of an older build's library file whose title
// is its file name is read again once to learn which (MusicFolderPass).
//
// A read can be stopped (the program quits while a large folder is read for the first time):
// it reads no more files than it had begun to read, saves what it read, and hands out
// nothing (within a fraction of a second: a few files for each reading thread); the next pass
// reads only what this one did not reach, and takes nothing for gone that this one did not
// see.
//
// The folder is outside input. Unreadable files and folders, files TagLib cannot parse,
// files of other kinds, empty files, symbolic-link loops and second links to a file or
// folder already seen are skipped (of a file with more names, the one that sorts first is
// kept, whatever order the walk met them in); names are kept as the file system's bytes,
// whatever their encoding. Hidden files and folders (names starting with a dot) are not
// read. Only regular files are opened, so a pipe named like a song cannot hang the pass.
// Each pass writes one log line with what it found and what it skipped.
//
// Reading takes disk time: call it off the main thread. The folder is listed on a few threads
// of the walk's own (MusicFolderWalk), and the files that must be read are read on a few of
// the reader's own (MusicFolderTagReader), each ended before the call returns; the rest, the
// ids, the library file and the sink included, runs on the caller's thread, in path order.
class MusicFolderLibrary
{
public:
    // What one pass found and what it skipped.
    struct Report {
        int songs = 0;
        int fromCache = 0;    // songs taken from the library file as they were
        int read = 0;         // files read (new or changed, or read again to learn a title's source)
        int moved = 0;        // new files that took the id of one that disappeared
        int removed = 0;      // songs of the library file whose file is gone, not moved
        int kept = 0;         // songs of the library file kept, not handed out, being out of sight
        int unreadable = 0;   // files or folders that could not be opened
        int notAudio = 0;     // files with an audio extension that hold no sound audio
        int otherFiles = 0;   // other files (pictures, playlists, pipes ...)
        int emptyFiles = 0;
        int repeats = 0;      // symbolic-link loops and second links to what was seen
        int notReached = 0;   // new or changed files a stopped pass did not read
        bool stopped = false;      // the pass was stopped before its end
        bool cacheRebuilt = false; // the library file was damaged or foreign and was written anew
        // The music folder the library file was written for, when it was another (canonical).
        QByteArray folderMovedFrom;
        bool cacheWritten = false;
        QString saveError;         // why the library file could not be written, when it could not
    };

    // Reads the folder at `folder` with the library file at `libraryFile`, handing each song
    // to `sink` in path order. False, with the reason in `error`, when the folder is missing
    // (the library file is then left as it was, and the reason logged), or when `stop` was
    // requested before the pass's end (nothing is handed out then).
    using ItemSink = std::function<void(MusicLibraryItem &&item)>;
    static bool readItems(const QString &folder, const QString &libraryFile, const ItemSink &sink,
                          QString *error = nullptr, Report *report = nullptr, std::stop_token stop = {});

    // The id derived from a canonical path; `attempt` counts the derivations a collision
    // asked for (0 first). Never 0.
    static quint64 persistentIDForPath(const QByteArray &canonicalPath, int attempt = 0);

    // A song's cover picture: the one embedded in the file, else a "cover", "folder" or
    // "front" picture (.jpg, .jpeg, .png, any case) beside it; decoded with the bounds of
    // EmbeddedArtwork. Null when there is none. The path is the file system's bytes, as
    // MusicLibraryItem::localFilePathBytes gives them: the file and its folder are found
    // whatever their names' encoding. Reads files: call it on a work queue.
    static QImage artworkForFile(const QByteArray &localFilePath);

    MusicFolderLibrary() = delete;
};
