#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QString>
#include <vector>

// What the last read of a music folder found, file by file: the file's size and modification
// time when it was read and what was read of it. Kept so that the next start reads only the
// files that are new or changed.
//
// One file, written whole and atomically (a temporary file renamed over the old one), so a
// crash while writing leaves the previous cache. All numbers are little-endian:
//
//   8 bytes   "TRVMFC\r\n"                         what the file is
//   u32       version (kVersion)                   another version is not read
//   text      the music folder's canonical path     a cache of another folder is not read
//   u32       number of entries
//   entries   sorted by path, byte-wise, no path twice
//   u64       checksum: FNV-1a (64 bits) of every byte before it
//
// An entry:
//   text      the file's canonical path (the file system's bytes)
//   i64       size in bytes
//   i64       modification time, nanoseconds since 1970
//   u8        1: a song, 2: a file that holds no song (not read again until it changes)
//   for a song:
//     u64     persistent id
//     u32     length in milliseconds
//     i32     track number
//     u32     disc number
//     u8      1: part of a compilation
//     text x5 title, artist, album, album artist, kind
//
// A text is a u32 byte count and as many UTF-8 bytes; the count 0xFFFFFFFF is an absent text.
//
// The file is outside input: anything that does not follow this layout to the last byte
// (short, too long, wrong checksum, unknown version, entries out of order, counts past the
// end) makes the whole cache unreadable, and the folder is read anew.
class MusicFolderCache
{
public:
    static constexpr quint32 kVersion = 1;

    struct Entry {
        QByteArray path;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool isSong = false;
        MusicLibraryItem song; // persistent id and tags; its location is not kept
    };

    enum class Status {
        Read,    // `entries` holds the cache
        Missing, // no cache file
        Foreign, // a cache of another folder, or of another version
        Damaged, // not a cache file, or a damaged one
    };

    // Reads the cache at `path` for the folder whose canonical path is `folder`. Any thread.
    static Status read(const QString &path, const QByteArray &folder, std::vector<Entry> &entries);
    // Writes `entries` (sorted by path) as the cache of `folder`; false when it could not be
    // written, in which case the old cache, if any, is left as it was.
    static bool write(const QString &path, const QByteArray &folder, const std::vector<Entry> &entries);
};
