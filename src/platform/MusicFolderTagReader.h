#pragma once

#include "platform/AudioFileTags.h"
#include "platform/MusicLibraryItem.h"

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Reads the tags of a pass's files (AudioFileTags) on a few threads of its own, and hands the
// results back in the order the files were given, so that the pass's bookkeeping (ids, their
// collision counters, the moved songs, the library file) goes on in path order on its own
// thread, as if it read them one after the other.
//
// A first read of a large folder waits on the disk for each file: one file at a time leaves
// the disk idle between requests and every processor but one idle. Here the files' first and
// last bytes are asked of the disk well ahead of their reading (readAhead(), on a thread of
// its own that only asks), so that the disk always has many requests before it, and the
// tags are parsed on a thread for each processor.
//
// One thread gives files and takes their results (the pass's); the other threads start with
// the first file and end when the reader goes. At most window() files are given and not
// taken at once, so that the results held at any time stay few, however large the folder.
// Each reading thread reads one file at a time with TagLib objects of its own; the threads
// meet only at the window and the queue of files to read ahead, under one lock. A file given
// is read, whatever happens after: a pass that is stopped stops giving files and takes the
// results of those given (a window's worth at most, read on every thread at once, most of
// them from the page cache by then). What is asked ahead and not yet asked is dropped when
// the reader goes: it is a hint to the system, nothing waits for it.
class MusicFolderTagReader
{
public:
    // The result of one file: its path as given, what AudioFileTags::read said, and the song
    // when it read one.
    struct Result {
        QByteArray path;
        AudioFileTags::Outcome outcome = AudioFileTags::Outcome::Unreadable;
        MusicLibraryItem song;
    };

    // A reader of at most `files` files (a pass knows how many it will give): no more threads
    // are started than there are files.
    explicit MusicFolderTagReader(size_t files);
    // Waits for the files given and not taken to be read, and ends the threads.
    ~MusicFolderTagReader();
    MusicFolderTagReader(const MusicFolderTagReader &) = delete;
    MusicFolderTagReader &operator=(const MusicFolderTagReader &) = delete;

    // Asks for what a read of the file at `path`, `size` bytes long, reads first (its first
    // and last bytes) to be brought into the page cache, for a file to be given later. At
    // most kReadAheadFiles files asked ahead and not given yet is what keeps the disk busy.
    void readAhead(QByteArray path, qint64 size);
    static constexpr size_t kReadAheadFiles = 256;

    // True when window() files are given and not taken: take() one before giving another.
    bool isFull() const { return m_given - m_taken == m_window.size(); }
    // True when every file given was taken.
    bool isEmpty() const { return m_given == m_taken; }
    // Gives the file at `path` (the file system's bytes) to be read. Not when isFull().
    void give(QByteArray path);
    // The result of the file given first of those not taken, once it is read. Not when
    // isEmpty().
    Result take();

    // How many files may be given and not taken at once.
    size_t window() const { return m_window.size(); }
    // How many threads read at most: one for each processor this process may run on.
    static int threadCount();

    // For tests only, set while no reader is: `count` threads at most instead of
    // threadCount() (0 goes back to it), and `hook` called on the reading thread with each
    // file's path just before the file is read, so that a test can hold a read there and make
    // the files read later finish first. The program sets neither.
    static void setThreadCountForTesting(int count);
    using BeforeRead = std::function<void(const QByteArray &path)>;
    static void setBeforeReadHookForTesting(BeforeRead hook);

private:
    struct Slot {
        Result result;
        bool read = false;
    };
    struct Ahead {
        QByteArray path;
        qint64 size;
    };
    void startThreads();
    void work();
    void workAhead();

    const size_t m_threadsWanted;
    std::vector<std::thread> m_threads;
    std::thread m_aheadThread;
    std::mutex m_mutex;
    std::condition_variable m_work;  // a file was given, or the reader goes
    std::condition_variable m_read;  // the oldest file not taken was read
    std::condition_variable m_ahead; // a file was asked ahead, or the reader goes
    std::vector<Slot> m_window;      // file n is in slot n % size
    std::deque<Ahead> m_aheadQueue;
    // Counts of files, only ever growing: given, begun by a reading thread, and taken back.
    // m_given and m_taken change on the giving thread alone, under the lock.
    size_t m_given = 0;
    size_t m_started = 0;
    size_t m_taken = 0;
    bool m_threadsStarted = false;
    bool m_ending = false;
};
