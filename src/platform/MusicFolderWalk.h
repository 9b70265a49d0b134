#pragma once

#include "platform/MemoryAdvice.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QtGlobal>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

// The listing of a music folder: every audio file below it, each by its canonical path, with
// its size and modification time (what decides whether the cache still holds it), sorted
// byte-wise by path.
//
// The walk starts when the object is made and runs on a few threads of its own (one on a
// single processor), so that the caller can read the cache meanwhile; listing() waits for it.
// Each thread lists the folders it takes into a listing of its own; they meet only at the
// queue of folders still to list and at the set of folders taken, both under one lock. The
// listings are merged and sorted once every thread has ended, so which thread listed what
// never shows in the result. A stop requested through the walk's token ends every thread
// before its next folder; the listing then says it is incomplete (interrupted()).
//
// What is listed, and what is counted instead:
// - names starting with a dot (hidden files and folders) are passed over, uncounted;
// - a folder is taken once, by its device and inode, so a symbolic link back up the tree or a
//   second way into a folder ends there (a repeat); folders are walked from a queue, not by
//   recursion, so no depth of nesting can exhaust a stack;
// - a folder or file reached through a symbolic link is listed by its canonical path, so a
//   file met twice that way is met under one path (a repeat); a link loop is a repeat too;
// - a file with more than one name (hard links) is listed once, under the name that sorts
//   first, whatever order the threads met its names in (the others are repeats);
// - what is out of sight is unreadable, and named in the listing (isUnseen): a folder that
//   cannot be opened, a link to what is not there (a disk not mounted; named by the path it
//   leads to, resolved as far as it exists), an entry whose status cannot be read (EACCES in
//   a folder that can be listed but not entered, EIO). What was known there is not known to
//   be gone. A file that went away between the listing and the look at it is neither;
// - files that are not regular (pipes, devices) or have no audio extension are other files;
//   empty audio files are empty files. No file is opened.
//
// Every folder the walk listed is named too (nearestListedFolder, isListedFolder), and so is
// each one on another device than the folder it was found in (mountPoints; the music folder's
// is the folder that holds it, a folder reached through a link that of the link), so that a
// pass can tell a folder that is there but shows none of what it held because its disk is
// not mounted (an empty mount point) from one that was emptied or is gone.
class MusicFolderWalk
{
public:
    // A path in two pieces, compared as the one text they make: a folder's path, ending in
    // '/', and a name in it.
    struct SplitPath {
        QByteArrayView folder;
        QByteArrayView name;
    };
    // <0, 0 or >0 as the whole of `a` sorts byte-wise (in the order of QByteArrayView's
    // operators, which whole paths are sorted by) before, with or after the whole of `b`.
    static int compare(const SplitPath &a, const SplitPath &b);

    // The canonical form of `path` (realpath), empty when it cannot be resolved.
    static QByteArray canonicalPath(const QByteArray &path);

    struct Counts {
        int unreadable = 0;
        int otherFiles = 0;
        int emptyFiles = 0;
        int repeats = 0;
    };

    // One listed file. Its name sits in the listing's blocks of names, its folder's path once
    // in the listing's folders.
    struct File {
        quint32 folder;
        quint32 nameLength;
        const char *name;
        qint64 size;
        qint64 modifiedNs;
        quint32 otherNames; // 1 + index in the listing's multiply linked files, 0 for one name
    };

    // What a walk found. Names and folders' paths are kept one after the other in blocks of a
    // few megabytes rather than in a string each (100,000 allocations fewer on a large
    // folder), and blocks are added, never grown, so no name is ever copied again. Movable,
    // not copyable: files point into the blocks.
    //
    // The blocks, and the room a walking thread's listing takes for its files at once, are
    // large enough that the allocator maps each of its own (MemoryAdvice::kMappedBlockBytes):
    // what is not filled is never touched, and all of it goes back to the system when the
    // listing goes. Made in the walking thread's own heap, they would stay in memory after
    // the thread ended: a heap keeps the top it grew to (3 MB for each of four threads on a
    // folder of 100,000 songs), up to the trim threshold, for the rest of the run.
    class Listing
    {
    public:
        Listing() = default;
        Listing(Listing &&) = default;
        Listing &operator=(Listing &&) = default;

        const std::vector<File> &files() const { return m_files; }
        const Counts &counts() const { return m_counts; }
        // True when the walk was stopped before its end: what was not listed may be there.
        bool interrupted() const { return m_interrupted; }
        // True when the file at `path` (a canonical path) is out of sight: below a folder that
        // could not be opened or a link to what is not there, or a path whose status could
        // not be read.
        bool isUnseen(QByteArrayView path) const;
        // The deepest folder the walk listed that `path` lies below (ending in '/'); empty when
        // none does. Not for two threads at once.
        QByteArrayView nearestListedFolder(QByteArrayView path) const;
        // True when the walk listed the folder `folder` (ending in '/'). Not for two threads
        // at once.
        bool isListedFolder(QByteArrayView folder) const;
        // A folder the walk listed that is on another device than the folder it was found in.
        struct MountPoint {
            QByteArrayView folder; // ending in '/'
            quint64 device;
        };
        // Sorted by folder.
        const std::vector<MountPoint> &mountPoints() const { return m_mountPoints; }
        // True when `folder` (ending in '/') is one of mountPoints().
        bool isMountPoint(QByteArrayView folder) const;
        SplitPath path(const File &file) const { return {m_folders[file.folder], QByteArrayView(file.name, file.nameLength)}; }
        QByteArray wholePath(const File &file) const
        {
            return m_folders[file.folder] + QByteArrayView(file.name, file.nameLength);
        }

    private:
        friend class MusicFolderWalk;
        struct FileKey {
            quint64 device;
            quint64 inode;
            bool operator==(const FileKey &other) const = default;
            friend size_t qHash(const FileKey &key, size_t seed = 0) { return qHashMulti(seed, key.device, key.inode); }
        };
        // Keeps `folder` + `name` + '/' (unless it ends in one already) and a NUL, for open();
        // the view leaves out the NUL.
        QByteArrayView keepFolder(QByteArrayView folder, QByteArrayView name = {});
        // Keeps `path` as it is.
        QByteArrayView keep(QByteArrayView path);
        // Names `path` (a canonical path, no '/' at its end) as out of sight: as a file, and
        // when `mayBeFolder`, as a folder too.
        void addUnseen(QByteArrayView path, bool mayBeFolder);
        char *room(size_t bytes);
        quint32 addFolder(QByteArrayView folder);
        void add(quint32 folder, QByteArrayView name, qint64 size, qint64 modifiedNs, const FileKey *otherNames);
        void sort();
        // The listings of one walk's threads, each sorted, merged into one; the second
        // sightings of a path or of a file with more names are dropped and counted as repeats.
        static Listing merged(std::vector<Listing> &&parts);

        static constexpr size_t kBlockBytes = MemoryAdvice::kMappedBlockBytes;
        static constexpr size_t kFilesAtOnce = MemoryAdvice::kMappedBlockBytes / sizeof(File) + 1;
        std::vector<QByteArrayView> m_folders; // each ending in '/', kept in a block
        std::vector<std::unique_ptr<char[]>> m_blocks; // room for names
        char *m_block = nullptr; // the block being filled
        size_t m_blockUsed = 0;
        std::vector<File> m_files;
        std::vector<FileKey> m_linked; // files with more than one name, by File::otherNames
        Counts m_counts;
        // The folders out of sight, each by its canonical path ending in '/' (kept in a
        // block), sorted byte-wise once merged; one below another is left out, the one above
        // says it all.
        std::vector<QByteArrayView> m_unseenFolders;
        // The files out of sight, by canonical path (kept in a block), sorted once merged.
        std::vector<QByteArrayView> m_unseenFiles;
        // The folders listed, each ending in '/', sorted at the first question.
        mutable std::vector<QByteArrayView> m_listedFolders;
        mutable bool m_listedFoldersSorted = false;
        std::vector<MountPoint> m_mountPoints; // sorted once merged
        bool m_interrupted = false;
    };

    // Starts listing `root`, a canonical path, until done or `stop` is requested.
    explicit MusicFolderWalk(const QByteArray &root, std::stop_token stop = {});
    MusicFolderWalk(const MusicFolderWalk &) = delete;
    MusicFolderWalk &operator=(const MusicFolderWalk &) = delete;
    // Waits for the walk when listing() was not called.
    ~MusicFolderWalk();

    // Waits for the walk and hands out what it found. Once.
    Listing listing();

    // How many threads a walk lists folders on.
    static int threadCount();

private:
    struct Shared;
    struct FolderReader;
    // A folder to list and the device of the folder it was found in.
    struct Queued {
        QByteArrayView folder;
        quint64 aboveDevice;
    };
    static void work(Shared &shared, Listing &listed);

    std::unique_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
    std::vector<Listing> m_listings; // one per thread, each written by its thread alone
};
