#pragma once

#include "platform/MemoryAdvice.h"
#include "platform/MusicFolderCache.h"
#include "platform/MusicFolderLibrary.h"
#include "platform/MusicFolderTagReader.h"
#include "platform/MusicFolderWalk.h"

#include <QSet>
#include <functional>
#include <stop_token>
#include <vector>

// The steps of one pass over a music folder, between the walk's listing and the library file
// of the last pass (MusicFolderLibrary says what a pass does as a whole). Called in this
// order, each once, on one thread:
//
//   merge()            the listing and the library file side by side, both sorted by path:
//                      what the file holds as it is, what must be read (new or changed), and
//                      what the folder no longer lists;
//   sortOutUnlisted()  the keep rule: of what is no longer listed, what is out of sight;
//   readFiles()        reads what must be read, several files at once (MusicFolderTagReader),
//                      taking the results in path order, until a stop;
//   placeIDs()         moved songs keep their ids, new songs get theirs; what no longer
//                      listed is gone or kept;
//   save()             writes the library file when anything changed;
//   handOut()          hands the songs out in path order.
//
// The keep rule: what the file holds but the folder does not list now is kept as it was, not
// handed out, when it is out of sight: below a folder that cannot be opened, a link to what is
// not there, a file whose status cannot be read (the walk names those), or below a mount point
// whose disk is away. That is a folder the library file names as a mount point (on another
// device than the folder above it when it was read) which is there now on the device of the
// folder above it and lists none of what the file holds below it; of the mount points above a
// file, the deepest that is listed now decides. A folder on the device it always was on that
// lists none of what it held was emptied, by the user or a move: what it held is gone. A file
// that changed and cannot be opened now is kept as it was too. Such songs keep their ids for
// when they are back, and the mount points above them stay in the library file as they were
// read; one below a mount point whose disk is away may be found moved (a new file with its
// tags and length takes its id). A library file of version 2 names no mount points: below a
// folder that lists none of what it held, what it held is gone. A pass that is stopped keeps
// what it did not reach: files not read stay as the file had them (a changed one still looks
// changed next time, a new one still new), and nothing is gone.
//
// Each song is counted once in the report: a moved one as moved, not also as gone.
class MusicFolderPass
{
public:
    using Report = MusicFolderLibrary::Report;

    MusicFolderPass(const MusicFolderWalk::Listing &listing, MusicFolderCache::Contents &cached,
                    MusicFolderCache::Status cacheStatus, Report &report);

    void merge();
    void sortOutUnlisted();
    // Gives no file to be read once `stop` is requested; those given before are read and
    // kept.
    void readFiles(const std::stop_token &stop);
    void placeIDs();
    void save(const QString &libraryFile, const QByteArray &root);
    void handOut(const MusicFolderLibrary::ItemSink &sink);

    // For tests only: `hook` is called with each file's path before the file is given to be
    // read, on the pass's thread, in path order, so that a test can hold the read at a file or
    // stop it there (the files before it are read, those after it not). The program never
    // sets one. Set it while no pass runs; an empty function removes it.
    using BeforeRead = std::function<void(const QByteArray &path)>;
    static void setBeforeReadHookForTesting(BeforeRead hook);
    // For tests only, set while no pass runs: the songs read are kept in blocks of `count`
    // songs instead of the blocks the allocator maps of their own (0 goes back to those), so
    // that a small folder is handed out across many blocks. The program never sets it.
    static void setSongsPerBlockForTesting(size_t count);

private:
    enum class Fate : quint8 {
        Offered,  // in the library file and handed out: as the file had it, or read now
        Kept,     // in the library file as it was, not handed out
        ToRead,   // listed, new or changed: readFiles decides
        Unlisted, // not listed, not out of sight: gone, unless a new file took its place
        Away,     // below a folder that lists none of what it held: kept, unless a new file took its place
        Dropped,  // not in the library file any more
    };
    // One entry of the pass, in path order: a file listed, or an entry of the library file,
    // or both.
    struct Slot {
        qint32 cached = -1; // index in the library file's entries
        qint32 listed = -1; // index in the listing's files
        qint32 fresh = -1;  // index in m_fresh, once read
        Fate fate = Fate::Offered;
    };

    bool isCachedSong(const Slot &slot) const { return slot.cached >= 0 && m_cached.isSong(size_t(slot.cached)); }
    quint64 cachedID(const Slot &slot) const { return m_cached.persistentID(size_t(slot.cached)); }
    // True when the library file's song of `slot` does not tell where its title came from and
    // must be read again to learn it (finish).
    bool titleSourceToLearn(const Slot &slot) const;
    // True when the listing holds some entry of the library file below `folder`.
    bool listsSomethingKnownBelow(QByteArrayView folder) const;
    // True when what the library file holds below `folder` (ending in '/') and the folder does
    // not list is below a mount point whose disk is away (the keep rule, above); the listing's
    // deepest folder above it is `listed`.
    bool isAway(QByteArrayView folder, QByteArrayView listed) const;
    // Keeps the library file's mount points above `folder` (ending in '/') for the next file.
    void carryMountPointsAbove(QByteArrayView folder);
    // What save() writes: the mount points the walk met, and those carried.
    std::vector<MusicFolderCache::MountPoint> mountPointsToSave() const;
    // Takes what the reader read of the file of the slot at `index`.
    void finishRead(size_t index, MusicFolderTagReader::Result &&result);
    // Makes the texts of a song read on a reading thread copies of this thread's. Songs of
    // one album follow one another in path order: the artist and album texts `song` has in
    // common with the song read before it share one copy, as the songs of the library file
    // do. (Its kind is a text of the program's own, in no heap.)
    void takeTexts(MusicLibraryItem &song);
    // Marks `slot` as kept as the library file has it, its id reserved.
    void keep(Slot &slot);
    // Makes a song of the library file or of this pass one to hand out: its id, its address,
    // its file's size, and the texts its tags do not give.
    void finish(MusicLibraryItem &song, QByteArrayView path, qint64 fileSize);

    const MusicFolderWalk::Listing &m_listing;
    MusicFolderCache::Contents &m_cached;
    const MusicFolderCache::Status m_cacheStatus;
    Report &m_report;

    std::vector<Slot> m_slots;
    // knownListed[i]: how many of the library file's first i entries the folder lists; made
    // only when it does not list them all.
    std::vector<quint32> m_knownListed;
    // Per mount point of the library file: something out of sight is kept below it.
    std::vector<bool> m_carried;
    // What was read of a file in this pass; its path, size and time are the listing's.
    struct Fresh {
        MusicLibraryItem song;
        bool isSong = false;
    };
    // The files read in this pass, in the order they were read (path order), in blocks the
    // allocator maps of their own (MemoryAdvice::kMappedBlockBytes): handOut() gives each
    // back to the system once it has handed out its songs, while the sink it hands them to
    // grows, rather than holding every song read until the pass ends.
    static constexpr size_t kFreshPerBlock = (MemoryAdvice::kMappedBlockBytes + sizeof(Fresh) - 1) / sizeof(Fresh);
    const size_t m_freshPerBlock;
    std::vector<std::vector<Fresh>> m_fresh;
    size_t m_freshCount = 0;
    Fresh &fresh(qint32 index) { return m_fresh[size_t(index) / m_freshPerBlock][size_t(index) % m_freshPerBlock]; }
    QString m_lastTexts[3];       // the artist, album and album artist last read (takeTexts)
    std::vector<size_t> m_newSongs; // songs that need an id, by index in m_slots
    QSet<quint64> m_usedIDs;      // ids given out or reserved
    bool m_anyUnlisted = false;   // the library file holds an entry the folder does not list
    bool m_stopped = false;
};
