#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <stop_token>

// The local music library: the songs the user keeps in the desktop's music collection.
//
// On Linux the library comes from the first of these that applies:
//  - a library file in the iTunes XML property-list format (see ITunesXmlLibrary.h for what is
//    read of it) at the path in the user default kLibraryPathKey, when that is set;
//  - such a file at one of the default places under the user's music folder, when one exists
//    and lists songs of this computer: a file copied with the music folder from another
//    computer (a Mac's, whose songs are under /Users/...) names files that are not here, and
//    is passed over, with a line in the log, when none of its first kLocationsLooked file
//    locations (file:) is a file here (one named in the user default is read whatever it
//    holds). Other locations, radio stations and podcast episodes at their servers, are
//    anybody's and are not counted; a file that names no file at all is read;
//  - the user's music folder itself, every audio file in it a song (MusicFolderLibrary.h):
//    the folder in the user default kMusicFolderKey, else the desktop's XDG music folder;
//    what was read of it is kept in MusicFolderLibraryFile::defaultPath().
// The whole library is read in one call; nothing is kept open afterwards. Static only: the
// readers are ITunesXmlLibrary and MusicFolderLibrary.
class MusicLibrary
{
public:
    // The interface version the catalogue search asks for; no other version is offered.
    static constexpr const char *kAPIVersion = "1.0";
    // User default holding the path of the library file (a text).
    static constexpr const char *kLibraryPathKey = "iTunes Library Path";
    // User default holding the path of the music folder read when there is no library file.
    static constexpr const char *kMusicFolderKey = "Local Music Folder";

    // Where the library is read from (see above).
    enum class Source {
        LibraryFile, // libraryPath()
        MusicFolder, // musicFolderPath()
    };
    // The file locations of a library file at a default place looked at for a file of this
    // computer (its first items'): some hundreds of kilobytes of the file, unless many
    // items that name no file come first.
    static constexpr int kLocationsLooked = 100;

    // What one read of the library reads, decided once for it, so that everything of that
    // read (its songs, their artwork, the room made for them) comes from the same source.
    struct Reading {
        Source source = Source::MusicFolder;
        // The file read: the library file (libraryPath()), or the library file of the music
        // folder, readied (MusicFolderLibraryFile::prepare).
        QString file;
    };

    // Reads the user's library, handing each media item to `consumer` as soon as it is read,
    // in the library's order, instead of keeping them all: for a reader that keeps only part
    // of each item. False, with a reason in `error`, when `apiVersion` is not kAPIVersion or
    // the library file or folder is missing or unreadable; the items handed over until then
    // must be dropped (a damaged file shows its damage at any point). Reading a music folder
    // reads files: call it off the main thread. A read of a music folder stops early, false,
    // once `stop` is requested (MusicFolderLibrary::readItems).
    using ItemConsumer = std::function<void(MusicLibraryItem &&item)>;
    static bool readMediaItems(const QString &apiVersion, const ItemConsumer &consumer, QString *error = nullptr,
                               std::stop_token stop = {});
    // The same from a reading prepared before (prepareRead()).
    static bool readMediaItems(const QString &apiVersion, const Reading &reading, const ItemConsumer &consumer,
                               QString *error = nullptr, std::stop_token stop = {});
    // Decides where the next read takes the library from (source()) and readies it: what a
    // read needs to know before it starts. The first readMediaItems() calls it itself; a
    // caller that wants the source too calls it once and reads with what it gave. Reads and
    // writes files: off the main thread.
    static Reading prepareRead();

    // The source readMediaItems() reads, as the user defaults and the files are now. Looks
    // into a library file at a default place (the head of it, see above), logging when it is
    // passed over: off the main thread.
    static Source source();
    // The library file: the user default when set to a non-empty text, else the first
    // existing one of the default paths, else the first default path.
    static QString libraryPath();
    static QStringList defaultLibraryPaths();
    // The music folder: the user default when set to a non-empty text, else the XDG music
    // folder (~/Music when the desktop names none).
    static QString musicFolderPath();
    // The cover picture of a song file of the given source: the picture embedded in the file,
    // and for a music folder also a cover picture beside it. The path is the file system's
    // bytes (MusicLibraryItem::localFilePathBytes). Reads files: any thread but the main one.
    static QImage artworkForFile(Source source, const QByteArray &localFilePath);

    MusicLibrary() = delete;
};
