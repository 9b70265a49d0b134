#pragma once

#include "platform/MusicLibraryItem.h"

#include <QString>

// A playable song of a small in-memory library, for the tests of the song list and of the
// library search: the fields they read, in the order a test lists them. Whatever is not
// given keeps the library's "none" (no album artist, no disc, no track number, no length, no
// file, no file size), and its names are the tags'.
struct LibrarySong {
    QString title;
    QString artist;
    QString album;
    QString albumArtist = QString();
    quint32 disc = 0;
    qint32 number = 0;
    bool compilation = false;
    quint64 id = 1;
    quint32 totalTime = 0;
    // A file:// address; none when empty.
    QString location = QString();
    bool hasMadeUpName = false;
    qint64 fileSize = 0; // bytes; 0: not known

    MusicLibraryItem item() const
    {
        MusicLibraryItem item;
        item.title = title;
        item.artistName = artist;
        item.albumTitle = album;
        item.albumArtist = albumArtist;
        item.discNumber = disc;
        item.trackNumber = number;
        item.isCompilation = compilation;
        item.persistentID = id;
        item.hasPersistentID = true;
        item.totalTime = totalTime;
        item.location = location;
        item.hasMadeUpName = hasMadeUpName;
        item.fileSize = fileSize;
        return item;
    }
};
