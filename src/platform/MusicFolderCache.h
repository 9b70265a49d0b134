#pragma once

#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <vector>

// What the last read of a music folder found, file by file: the file's size and modification
// time when it was read and what was read of it. Kept so that the next start reads only the
// files that are new or changed.
//
// One file, written whole and atomically, so a crash while writing leaves the previous cache,
// and a cache being read is never cut short under its reader: the bytes go to a temporary
// file in the same folder, are flushed to the disk, and the temporary file is renamed over
// the old one. The temporary file is hidden and carries a marker no user gives a file of
// their own: a dot, the file's name, ".trovine-save-" and six letters or digits (mkstemp's,
// so the file is its user's alone), ".music-folder.library.trovine-save-a1B2c3".
// When the file is a symbolic link (a dotfiles folder), the save writes through it, as
// QSaveFile does: the link is followed to the file it leads to, and the temporary file is
// made beside that file and renamed onto it, so the link stays.
// A save that fails removes its temporary file; one the program was killed in the middle of
// leaves it, and the next start removes it (MusicFolderLibraryFile). All numbers are
// little-endian:
//
//   8 bytes   "TRVMFC\r\n"                         what the file is
//   u32       version (kVersion)                   2 and 3 are read, another is not
//   text      the music folder's canonical path     what the paths below lie in (moveTo)
//   u32       number of mount points               (version 3 on)
//   mount points  sorted by folder, byte-wise, no folder twice (version 3 on)
//   u32       number of entries
//   entries   sorted by path, byte-wise, no path twice
//   u64       checksum of every byte before it (below)
//
// A mount point: a folder that was on another device than the folder the walk found it in
// (for the music folder, the folder that holds it), as the walk read it; every other folder
// was on the device of the folder above it, so these say each folder's device as read. A
// pass tells by them an empty mount point whose disk is away from a folder the user emptied
// (MusicFolderPass).
//   u32 + bytes  the folder's canonical path, ending in '/'
//   u64       its device (st_dev)
//
// An entry:
//   u32 + bytes  the file's canonical path (the file system's bytes), never empty
//   i64       size in bytes
//   i64       modification time, nanoseconds since 1970
//   u8        1: a song, 2: a file that holds no song (not read again until it changes)
//   for a song:
//     u64     persistent id
//     u32     length in milliseconds
//     i32     track number
//     u32     disc number
//     u8      1: part of a compilation; else where the title came from: 2 its tags, 4 the
//             file's name (the tags give none), 0 (or another value) not told (an older
//             build's entry)
//     text x5 title, artist, album, album artist, kind
//
// The byte after the disc number held only 0 and 1 up to version 3, and the builds that wrote
// those take a song for a compilation's when it is exactly 1, and ignore it otherwise: the
// title's source is written in it for the songs of no compilation, so a file this build
// writes is still read by them, songs, ids and all. A compilation's song is written 1 as
// before, its title's source not told; a song whose title's source is not told is taken as
// made up when its title is its file's name, as those builds took it (MusicFolderPass).
//
// A text is a u32 count and as many UTF-8 bytes; the count 0xFFFFFFFF is an absent text.
// A count with its top bit set (and not 0xFFFFFFFF) is a repeat: the same text as the last
// text written in full for the same field (title, artist ...), whose count lies at the byte
// offset the other 31 bits give. Songs of one album follow one another in path order, so an
// album's artist, title and kind are written once and repeated in 4 bytes: at 94,000 songs
// the file is a quarter smaller (15.6 MB against 21.0 MB) and a load holds 5 MB less at its
// peak than with every text in full.
//
// The checksum: four 64-bit lanes, lane j starting at 0xcbf29ce484222325 + j; the bytes are
// taken as little-endian 64-bit words, word i going to lane i % 4 as
// lane = (lane ^ word) * 0x100000001b3, then lane ^= lane >> 29; a last partial word is
// padded with zero bytes. The lanes are folded in order into the first,
// h = (h ^ lane) * 0x100000001b3, and h ^= the number of bytes. Words, not bytes, because a
// cache of 100,000 songs is 20 MB that the start reads whole.
//
// The file is outside input: anything that does not follow this layout to the last byte
// (short, too long, wrong checksum, unknown version, entries or mount points out of order,
// counts past the end, a repeat of anything but the field's last full text) makes the whole
// cache unreadable, and the folder is read anew.
//
// A file written for another folder (the music folder renamed, or a link to it re-pointed to
// a copy) is read all the same: moveTo() gives its paths below that folder the same place
// below this one.
class MusicFolderCache
{
public:
    // 1: texts always written in full, and a byte-wise checksum (not read). 2: no mount
    // points, read as a file that knows of none.
    static constexpr quint32 kVersion = 3;
    static constexpr quint32 kOldestVersionRead = 2;

    struct Entry {
        QByteArray path;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool isSong = false;
        MusicLibraryItem song; // persistent id and tags; its location is not kept
    };

    struct MountPoint {
        QByteArray folder; // canonical, ending in '/'
        quint64 device = 0;
    };

    enum class Status {
        Read,        // the cache was read
        OtherFolder, // the cache was read, and was written for another folder (Contents::folder)
        Missing,     // no cache file
        Foreign,     // a cache of another version
        Damaged,     // not a cache file, or a damaged one
    };

    // A cache as read: the file mapped into memory, checked, and the place of each entry in
    // it. Nothing of an entry is copied until asked for, so a pass that finds nothing changed
    // decodes each song once, as it hands it out. Owned by one thread at a time.
    class Contents
    {
    public:
        Contents() = default;
        Contents(const Contents &) = delete;
        Contents &operator=(const Contents &) = delete;
        ~Contents();

        // The layout's version the file was written in.
        quint32 version() const { return m_version; }
        // The music folder the file was written for (its canonical path): a view into the file.
        QByteArrayView folder() const { return m_folder; }
        // Gives every path below folder() the same place below `folder` (a canonical path), the
        // entries' and the mount points', re-sorted, unless one of the two folders lies in the
        // other (the paths then stay as they are). A path that comes out twice is kept once.
        // Any texts longer than a read keeps are cut, as song() cuts them.
        void moveTo(const QByteArray &folder);

        size_t mountPointCount() const { return m_mountPoints.size(); }
        QByteArrayView mountPoint(size_t index) const;
        quint64 mountPointDevice(size_t index) const
        {
            return numberAt<quint64>(m_mountPoints[index] + 4 + numberAt<quint32>(m_mountPoints[index]));
        }
        // The index of the mount point `folder` (ending in '/'); mountPointCount() when it is
        // none.
        size_t mountPointIndex(QByteArrayView folder) const;

        size_t size() const { return m_entries.size(); }
        // The entry's path, a view into the file: valid while this lives.
        QByteArrayView path(size_t index) const;
        qint64 fileSize(size_t index) const { return numberAt<qint64>(pathEnd(index)); }
        qint64 modifiedNs(size_t index) const { return numberAt<qint64>(pathEnd(index) + 8); }
        bool isSong(size_t index) const { return quint8(m_data[pathEnd(index) + 16]) == 1; }
        quint64 persistentID(size_t index) const { return numberAt<quint64>(pathEnd(index) + 17); }
        // Of a song (isSong): whether it is a compilation's, where its title came from, and
        // the UTF-8 bytes of its title as the file holds them (a view into it; empty when it
        // has none), read without decoding the song.
        bool isCompilation(size_t index) const;
        MusicLibraryItem::TitleSource titleSource(size_t index) const;
        QByteArrayView titleBytes(size_t index) const;
        // The song of an entry that is one (isSong): tags, length and id; no location. A text
        // repeated from the song decoded just before shares that song's string, so that the
        // songs of one album share one copy of its texts. Texts are cut as a read of a song
        // file cuts them (TagText::bounded): a file of an older build may hold more.
        MusicLibraryItem song(size_t index);
        Entry entry(size_t index);

        // Lets the pages of the file that hold the entries before `index` (size() for all of
        // them) go from the process's memory, in steps of a megabyte or more: for a reader
        // that goes through the entries in order and is done with those behind it, so that
        // the song list it fills grows while the file gives way, rather than on top of the
        // whole file. They stay in the system's page cache, and anything read there again
        // comes back from it as it was. Nothing for contents not mapped from a file.
        void releaseBefore(size_t index);

    private:
        friend class MusicFolderCache;
        void clear();
        size_t pathEnd(size_t index) const;
        template <typename T>
        T numberAt(size_t at) const
        {
            T value;
            std::memcpy(&value, m_data + at, sizeof value);
            return qFromLittleEndian(value);
        }

        const char *m_data = nullptr;
        size_t m_size = 0;
        bool m_mapped = false; // m_data is a mapping of the file, unmapped by clear()
        size_t m_released = 0; // the mapping's bytes before this are let go (releaseBefore)
        QByteArray m_owned;    // m_data's bytes, when moveTo() made them
        quint32 m_version = 0;
        QByteArrayView m_folder;
        std::vector<quint32> m_mountPoints; // the byte offset of each mount point
        std::vector<quint32> m_entries; // the byte offset of each entry
        // Per text field: the offset of the text last decoded and its string.
        struct Recent {
            quint32 at = 0;
            QString text;
        };
        Recent m_recent[5];
    };

    // Reads the cache at `path` for the folder whose canonical path is `folder`. Any thread.
    static Status read(const QString &path, const QByteArray &folder, Contents &contents);
    // Writes `entries` (sorted by path) and `mountPoints` (sorted by folder) as the cache of
    // `folder`, making the folders of `path` that are missing; false, with the system's reason
    // in `error` (the text of the failing call's errno), when it could not be written, in
    // which case the old cache, if any, is left as it was and no temporary file is left behind.
    static bool write(const QString &path, const QByteArray &folder, const std::vector<Entry> &entries,
                      QString *error = nullptr, const std::vector<MountPoint> &mountPoints = {});
    // An entry as the write below takes it, pointing into what holds it: its path in two
    // pieces that make the path one after the other (a folder's path and a name in it, or the
    // whole path and nothing), and for a song (isSong) the song, valid until the next entry
    // is asked for.
    struct EntryView {
        QByteArrayView folder;
        QByteArrayView name;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool isSong = false;
        const MusicLibraryItem *song = nullptr;
    };
    // The same, the `count` entries asked of `entryAt` one after the other (0 to count - 1),
    // in path order: for a writer that keeps its entries in pieces of its own rather than
    // in one list of copies.
    static bool write(const QString &path, const QByteArray &folder, size_t count,
                      const std::function<EntryView(size_t index)> &entryAt, QString *error = nullptr,
                      const std::vector<MountPoint> &mountPoints = {});
    // Writes `bytes` as the file at `path` the way write() writes a cache (above), whatever
    // they hold: for a library file copied from another file system.
    static bool saveFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);
    // The file a save of `path` replaces, as the file system's bytes, absolute: `path`
    // itself, or when it is a symbolic link, the file the link leads to, link after link (one
    // that leads nowhere yet still names it). A chain of links that does not end (a loop)
    // gives `path`, as QSaveFile takes it.
    static QByteArray saveTarget(const QString &path);
    // Whether `name` is the name of a temporary file a save of the file named `fileName`
    // makes beside it (above); both as the file system's bytes.
    static bool isSaveTemporaryName(QByteArrayView name, QByteArrayView fileName);

    // Reads a cache held in memory, with the checks read() makes of a file; `contents` refers
    // into `bytes`, which must outlive it. The fuzz target reads its inputs so, from a buffer
    // of their exact size, where a read past the end is caught: past the end of a mapped file,
    // the rest of its last page reads as zeros.
    static Status readBytes(QByteArrayView bytes, const QByteArray &folder, Contents &contents);
    // The checksum the file ends with, of the `size` bytes before it (above).
    static quint64 checksum(const char *bytes, size_t size);

private:
    // The checks of the layout, on the bytes `contents` holds; a refused file is let go.
    static Status readStructure(const QByteArray &folder, Contents &contents);
    // Hands the whole file's bytes, its checksum included, to `out` in order, a piece at a
    // time; false when `out` refused a piece, or, with the reason in `error`, when they are
    // more than the layout can address (`out` has then had all but the checksum).
    using ByteSink = std::function<bool(QByteArrayView bytes)>;
    static bool encode(const QByteArray &folder, size_t count, const std::function<EntryView(size_t index)> &entryAt,
                       const std::vector<MountPoint> &mountPoints, const ByteSink &out, QString *error);
    // Writes the file at `path` as a cache is written (above): `writeContents` writes its
    // bytes to the temporary file `fd`, or says why it could not in `why`.
    static bool save(const QString &path, const std::function<bool(int fd, QString *why)> &writeContents, QString *error);
    // Writes all of `bytes` to `fd`; 0, or the errno of the write that failed.
    static int writeAll(int fd, QByteArrayView bytes);
};
