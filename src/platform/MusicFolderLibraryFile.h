#pragma once

#include <QString>

// Where the library file of the user's music folder lives (its layout and its writer are
// MusicFolderCache's), and what is done to that place before a pass reads it.
//
// The file is kept with the user's data, $XDG_DATA_HOME/co.ferrow.Trovine/music-folder.library,
// because it is the only place the ids of moved songs live. Builds before this one kept it in
// the cache folder, $XDG_CACHE_HOME/co.ferrow.Trovine/music-library.cache, and a build of
// that kind run after this one writes there again.
//
// prepare() readies the place for the start's pass, in this order:
//  - a save cut short (the program killed between its steps) leaves its temporary file beside
//    the library file, or beside the file it leads to when it is a symbolic link: hidden, a
//    dot, the file's name, ".trovine-save-" and six letters or digits
//    (".music-folder.library.trovine-save-a1B2c3", MusicFolderCache). Such regular files
//    there are removed; nothing else is (a folder or a link so named, another name, another
//    folder). Builds before this one named theirs as mkstemp and QSaveFile do, the file's
//    name, a dot and six letters or digits: a name the user may give a copy of their own
//    ("music-folder.library.backup"), so what is so named is left alone.
//  - the former file is taken over. When there is a file at the new place, that one is kept:
//    it holds the ids this build handed out, which a former file written since by an older
//    build does not know, whatever the files' times say; the former one is removed. When
//    there is none, the former one becomes it (where a link at the new place leads, when one
//    is there that leads nowhere yet): renamed, or across file systems copied (written as
//    MusicFolderCache writes, atomically) and then removed. A former file that
//    could not be taken over is left where it is, to be tried again at the next start.
// One line is logged for what was taken over or removed, and why it could not be when it
// could not. prepare() does nothing, quickly, when there is nothing to do; a read of the
// library calls it once, before it reads (MusicLibrary::prepareRead).
//
// It reads and writes files: call it off the main thread, before the pass that reads the
// file and never while one runs (that pass's save has its temporary file in the folder).
class MusicFolderLibraryFile
{
public:
    // $XDG_DATA_HOME/co.ferrow.Trovine/music-folder.library (~/.local/share when unset).
    static QString defaultPath();
    // $XDG_CACHE_HOME/co.ferrow.Trovine/music-library.cache (~/.cache when unset).
    static QString formerPath();

    // Readies `path` (above), taking over `former`; returns `path`.
    static QString prepare(const QString &path = defaultPath(), const QString &former = formerPath());

    MusicFolderLibraryFile() = delete;

private:
    static void removeInterruptedSaves(const QString &path);
    static void takeOver(const QString &former, const QString &path);
};
