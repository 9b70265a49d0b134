#pragma once

#include "platform/MusicLibraryItem.h"

#include <QIODevice>
#include <QString>
#include <functional>

// The Linux library reader: a library file in the iTunes XML format.
//
// The file is an XML property list whose top dictionary holds, under the key "Tracks", a
// dictionary from track numbers (texts) to one dictionary per media item. Of each item
// these members are read; every other member, and every other top-level key ("Playlists",
// "Music Folder", ...), is skipped without being built:
//
//   "Persistent ID"   string   up to 16 hexadecimal digits: the 64-bit persistent id
//   "Name"            string   title
//   "Artist"          string   artist name
//   "Album"           string   album title
//   "Album Artist"    string   album artist
//   "Compilation"     true     part of a compilation
//   "Disc Number"     integer  disc of the album (absent: 0)
//   "Track Number"    integer  position on the disc
//   "Total Time"      integer  length in milliseconds
//   "Disabled"        true     unticked by the user
//   "Kind"            string   the file's description; with the flags below it gives the
//   "Podcast", "Movie", "TV Show", "Music Video", "Has Video", "Voice Memo", "iTunesU",
//                     true     media kind: a flag names its kind (any named kind outranks
//                              "Has Video"), a Kind that mentions an audiobook, a ringtone
//                              or a book names that, and every other item is a song
//   "Location"        string   file:// URL of the media file (its picture is read from that
//                              file: MusicLibrary::artworkForFile)
//
// Reading is lenient per member: a member whose value has another type than the one above
// is ignored, as if absent. The document as a whole is read strictly, all or nothing: a
// damaged file is refused whole, and what it handed out before its damage showed is to be
// dropped (see readItems). It is unreadable when
//  - it is not well-formed XML 1.0 (bytes that are not sound in its encoding, a '&' that
//    starts no reference, a malformed XML declaration, end tags that do not match, ...);
//    every well-formed document reads, whatever comments, processing instructions, CDATA
//    sections and character references (with any number of leading zeros) it holds;
//  - its DOCTYPE has an internal subset ("[...]"), whatever the subset holds, or it refers to
//    an entity other than XML's five predefined ones: the reader never reads, expands or
//    fetches anything a document declares;
//  - elements nest more than 512 deep (the root at depth 1);
//  - its root is not a "plist" element holding one dictionary and nothing else but white
//    space, comments, processing instructions and text, which is passed over.
// Utf8XmlScanner lists the rules one by one.
//
// Library files are UTF-8, and a file of 100,000 songs runs to well over 100 MB, more than a
// general XML reader gets through in the time a first search may take. So the document is
// read by a scanner that checks XML's rules byte-wise and decodes only the members kept,
// over the memory-mapped file, letting go of the pages it has read. A document in another
// encoding (UTF-16 or UTF-32 by its byte-order mark or first character, or an encoding its
// declaration names) is decoded to UTF-8 first and read by the same scanner, so both forms
// of a document read alike; the encoding its declaration names must then agree with its
// bytes.
//
// Static only: the items go to the caller as they are read, and nothing is kept.
class ITunesXmlLibrary
{
public:
    // Reads the file at `path`, handing each item to `sink` as soon as it is read, in the
    // file's order (songs and other kinds alike), instead of keeping a list: for a reader
    // that keeps only part of each item. False, with the reason in `error`, when the file is
    // missing or unreadable; the first failure of a run is also logged (later ones are not,
    // so a missing library does not fill the log). A document is known to be sound only once
    // it has been read to its end, so when this returns false the items handed over so far
    // come from a damaged file and must be dropped, all of them. The sink is called on the
    // calling thread.
    using ItemSink = std::function<void(MusicLibraryItem &&item)>;
    static bool readItems(const QString &path, const ItemSink &sink, QString *error = nullptr);
    // The same for a document already at hand (tests, and callers that read it themselves);
    // a failure is not logged.
    static bool readItems(QIODevice *device, const ItemSink &sink, QString *error = nullptr);
    // Reads the first items of the file at `path`, handing each to `filter` as readItems()
    // does, until the filter returns false or the items end: the rest of the file is not
    // read, nor checked, so a large library is looked into at the cost of its first items.
    // True when the reading came that far; false, with the reason in `error`, when the file
    // is missing or unreadable up to there (a failure is not logged). For a look at what a
    // library holds, never for reading it: the document is known to be sound only as far as
    // it was read.
    using ItemFilter = std::function<bool(MusicLibraryItem &&item)>;
    static bool readFirstItems(const QString &path, const ItemFilter &filter, QString *error = nullptr);

    ITunesXmlLibrary() = delete;
};
