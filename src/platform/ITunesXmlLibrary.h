#pragma once

#include "platform/MusicLibrary.h"

#include <QIODevice>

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
//   "Location"        string   file:// URL of the media file
//
// Reading is lenient per member: a member whose value has another type than the one above
// is ignored, as if absent. A document that is not well-formed XML, that declares entities
// or any other markup in a DOCTYPE subset (the reader never expands or fetches anything a
// document declares), or that lacks the property-list root makes the whole file unreadable:
// no partial list comes out of a damaged file.
//
// Library files are UTF-8, and a file of 100,000 songs runs to well over 100 MB, more than a
// general XML reader gets through in the time a first search may take. So a UTF-8 document
// goes through a scanner written for exactly this layout, over the memory-mapped file, which
// decodes only the members it keeps and lets go of the pages it has read; a document in any
// other encoding goes through QXmlStreamReader with the same rules.
class ITunesXmlLibrary : public MusicLibrary
{
public:
    // Reads the file at `path`; null, with the reason in `error`, when it is missing or
    // unreadable. The first failure of a run is also logged (later ones are not, so a
    // missing library does not fill the log).
    static std::unique_ptr<ITunesXmlLibrary> open(const QString &path, QString *error = nullptr);
    // The same for a document already at hand (tests, and callers that read it themselves).
    static std::unique_ptr<ITunesXmlLibrary> read(QIODevice *device, QString *error = nullptr);

    QList<MusicLibraryItem> allMediaItems() const override { return m_items; }
    QImage artworkImage(const MusicLibraryItem &item) const override;

private:
    explicit ITunesXmlLibrary(QList<MusicLibraryItem> items) : m_items(std::move(items)) {}
    QList<MusicLibraryItem> m_items;
};
