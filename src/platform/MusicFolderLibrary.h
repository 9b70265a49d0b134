#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <functional>

// The library reader for a folder of audio files (the user's music folder): every audio file
// TagLib reads below it is one song (AudioFileTags says what is read of a file).
//
// A read of the folder is one pass: it reads the library file the last pass left (its
// layout is MusicFolderCache's), lists the folder, reads only the files that are new or whose
// size or modification time changed, drops the ones that are gone, writes the library file
// back when anything changed, and hands out the songs in path order. Songs added while the
// program runs are seen at the next pass, which is the next start.
//
// Persistent ids are 64 bits, derived from the file's canonical path, so a song keeps its id
// across runs, passes and tag edits. Two files never share one: an id another file of the
// pass already holds is derived again with a counter. A file moved or renamed keeps its id
// when, in the same pass, a file with the same tags and length disappeared. The library file
// is the only place such an id lives: it is kept with the user's data, not in the cache
// folder that desktops and cleaning tools clear.
//
// What cannot be seen is not taken for gone. What the library file holds below a folder
// that could not be opened (a network share that is down, a folder whose rights changed) is
// kept as it was, ids included, though not handed out (its files are not there); no other
// file takes one of its ids, and when the folder can be read again its songs come from the
// library file like any other (a file changed meanwhile is read again, as always). A folder
// that lists no audio file at all while the library file holds songs is most likely a disk
// that is not mounted, its empty mount point left behind: no song is handed out and the
// library file is left as it was.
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
// of the walk's own (MusicFolderWalk), ended before the call returns; the rest, the sink
// included, runs on the caller's thread.
class MusicFolderLibrary
{
public:
    // What one pass found and what it skipped.
    struct Report {
        int songs = 0;
        int fromCache = 0;    // songs taken from the library file as they were
        int read = 0;         // files read (new or changed)
        int moved = 0;        // new files that took the id of one that disappeared
        int removed = 0;      // songs of the library file whose file is gone
        int kept = 0;         // songs of the library file kept, not handed out: below folders
                              // that could not be opened, or all of them (keptAll)
        int unreadable = 0;   // files or folders that could not be opened
        int notAudio = 0;     // files with an audio extension that hold no sound audio
        int otherFiles = 0;   // other files (pictures, playlists, pipes ...)
        int emptyFiles = 0;
        int repeats = 0;      // symbolic-link loops and second links to what was seen
        bool keptAll = false;      // the folder listed no audio file: the library file was kept whole
        bool cacheRebuilt = false; // the library file was damaged or foreign and was written anew
        bool cacheWritten = false;
        QString saveError;         // why the library file could not be written, when it could not
    };

    // Reads the folder at `folder` with the library file at `libraryFile`, handing each song
    // to `sink` in path order. False, with the reason in `error`, when the folder is missing;
    // the library file is then left as it was.
    using ItemSink = std::function<void(MusicLibraryItem &&item)>;
    static bool readItems(const QString &folder, const QString &libraryFile, const ItemSink &sink,
                          QString *error = nullptr, Report *report = nullptr);

    // Where the library file of the user's music folder lives:
    // $XDG_DATA_HOME/co.ferrow.Trovine/music-folder.library.
    static QString defaultLibraryFilePath();
    // Where earlier builds kept it: $XDG_CACHE_HOME/co.ferrow.Trovine/music-library.cache.
    static QString formerLibraryFilePath();
    // Takes over the library file left at `formerPath` as the one at `path`, unless the one at
    // `path` is at least as new: renamed, or across file systems copied (written atomically)
    // and then removed. Logs what it did, and why it could not.
    static void takeOverFormerLibraryFile(const QString &formerPath, const QString &path);

    // The id derived from a canonical path; `attempt` counts the derivations a collision
    // asked for (0 first). Never 0.
    static quint64 persistentIDForPath(const QByteArray &canonicalPath, int attempt = 0);
    // The "file:///" address of a canonical path: the same text as
    // MusicLibraryItem::localFileAddress gives for UTF-8 names, and the bytes percent-encoded
    // as they are for names in another encoding.
    static QString fileAddress(QByteArrayView canonicalPath);

    // A song's cover picture: the one embedded in the file, else a "cover", "folder" or
    // "front" picture (.jpg, .jpeg, .png, any case) beside it; decoded with the bounds of
    // EmbeddedArtwork. Null when there is none. The path is the file system's bytes, as
    // MusicLibraryItem::localFilePathBytes gives them: the file and its folder are found
    // whatever their names' encoding. Reads files: call it on a work queue.
    static QImage artworkForFile(const QByteArray &localFilePath);

    MusicFolderLibrary() = delete;
};
