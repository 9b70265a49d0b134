#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// One media item of the local music library, as the library reader hands it out.
//
// A field that the library does not hold is a null QString (isNull()), so "no artist" is
// told apart from an artist whose name is empty only where the library makes that
// difference; the readers of the song list treat both as the empty text. The texts of
// repeated values (artist, album, album artist) are shared between items, so a large library
// keeps one copy of each.
struct MusicLibraryItem {
    // The kinds of media a library holds, numbered as the music library framework of the
    // platform the library files come from numbers them (2 is a song).
    enum class MediaKind : quint8 {
        Unknown = 1,
        Song = 2,
        Movie = 3,
        Podcast = 4,
        Audiobook = 5,
        MusicVideo = 7,
        TVShow = 8,
        HomeVideo = 12,
        Ringtone = 14,
        VoiceMemo = 17,
        ITunesU = 18,
        Book = 19,
    };
    // Where a song's title came from, for a library that reads the files' tags itself (the
    // music folder): its tags, or the file's name when they give none. Not known for a song of
    // another library, nor for one an older build's library file kept (MusicFolderCache).
    enum class TitleSource : quint8 {
        NotKnown,
        Tags,
        FileName,
    };

    QString title;       // the song title
    QString artistName;  // the name of the song's artist
    QString albumTitle;  // the title of the song's album
    QString albumArtist; // the album artist of the song's album
    QString kind;        // the library's own description of the file ("MPEG audio file")
    QString location;    // a file:// URL of the media file, as the library stores it

    quint64 persistentID = 0; // the song's permanent identifier in the library
    quint32 totalTime = 0;    // length in milliseconds, 0 when unknown
    qint32 trackNumber = 0;   // position on its disc, 0 when unknown
    quint32 discNumber = 0;   // the disc of the song's album, 0 when the library has none
    qint64 fileSize = 0;      // size of the media file in bytes, 0 when unknown
    MediaKind mediaKind = MediaKind::Song;
    TitleSource titleSource = TitleSource::NotKnown;
    bool hasPersistentID = false;
    bool isCompilation = false;
    bool isUserDisabled = false; // unticked by the user in the library
    // The title, artist or album is one the reader made up because the file's tags give none
    // (its file name, "Unknown Artist", "Unknown Album"; MusicFolderLibrary). Such names say
    // nothing about the recording: songs that share them are not copies of one song. A title
    // the tags give is never made up, whatever the file is called.
    bool hasMadeUpName = false;

    // The play key of the item: the 64 bits of the persistent id as 16 upper-case
    // hexadecimal digits, zero-padded ("%016llX"); an id with its top bit set still gives 16.
    static QString formatPersistentID(quint64 id);
    QString persistentIDString() const { return formatPersistentID(persistentID); }

    // The absolute local path a file address names, as the file system's bytes: the address's
    // path percent-decoded byte for byte ("%E9" is the byte 0xE9, whatever encoding the name
    // is in; an encoded '/' is a separator, as no file name can hold one), and cleaned of "."
    // and ".." segments, doubled slashes and a slash at its end (QDir::cleanPath's rules). A
    // null QByteArray when the address names no local file: another scheme, a host other than
    // this machine, or a relative path. Library files write "file://localhost/..."; that host
    // is this machine (left in, the path would be the network-share form "//localhost/...",
    // which no file here has). A path holding a NUL byte ("%00") is none either: the system
    // would read it as the name before the NUL. Open a song's file by these bytes: a name
    // that is not UTF-8 (Latin-1 names are common in old collections) has no QString spelling
    // that gives its bytes back.
    static QByteArray localFilePathBytes(const QString &location);
    QByteArray localFilePathBytes() const { return localFilePathBytes(location); }

    // The address to hand a player for the file a location names: "file:///absolute/path",
    // the bytes of localFilePathBytes() percent-encoded as they are, each byte QUrl would
    // encode written %XX (for a UTF-8 name, the text QUrl::fromLocalFile gives); a null
    // QString when the location names no local file. Players that pass addresses to their own
    // loaders cannot all open the library's "file://localhost/..." form, so only this one is
    // sent.
    static QString localFileAddress(const QString &location);
    QString localFileAddress() const { return localFileAddress(location); }
    // The "file:///" address of an absolute path given as the file system's bytes: each byte
    // QUrl leaves as it is in a fully encoded address kept, every other one written %XX. For
    // a UTF-8 name, the text QUrl::fromLocalFile gives; for another, its bytes as they are.
    static QString fileAddress(QByteArrayView path);
};

// Texts and plain numbers only: a list of items may move them in memory as a block when it
// grows, instead of copying each item (a library holds 100,000 of them).
Q_DECLARE_TYPEINFO(MusicLibraryItem, Q_RELOCATABLE_TYPE);
