#include "platform/MusicFolderTagReader.h"

#include "platform/AudioFileStream.h"

#include <algorithm>
#include <fcntl.h>
#include <sched.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// Files given and not taken, per reading thread: enough that a file slow to read does not
// leave the other threads without work, few enough that a stop, which waits for the files
// given, ends soon even on a disk that serves one request at a time.
constexpr size_t kWindowPerThread = 4;
// What is read ahead of a file: the blocks a read of its tags reads first (AudioFileStream):
// its first block (the tags of most formats and the audio's first frame) and, of a longer
// file, those that hold its last kTailBytes (ID3v1 and APE tags).
constexpr qint64 kBlockBytes = AudioFileStream::kBlockBytes;
constexpr qint64 kTailBytes = 16 * 1024;

int &threadCountForTesting()
{
    static int count = 0;
    return count;
}

MusicFolderTagReader::BeforeRead &beforeReadHook()
{
    static MusicFolderTagReader::BeforeRead hook;
    return hook;
}

} // namespace

void MusicFolderTagReader::setThreadCountForTesting(int count)
{
    threadCountForTesting() = count;
}

void MusicFolderTagReader::setBeforeReadHookForTesting(BeforeRead hook)
{
    beforeReadHook() = std::move(hook);
}

int MusicFolderTagReader::threadCount()
{
    // The disk is kept busy by the reading ahead; what is left is the parsing, work for the
    // processors. Each thread's heap keeps some hundreds of kilobytes once the thread has
    // gone, so no more than that. Processors are those this process may run on (a
    // container's or taskset's share).
    int processors = int(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    return std::clamp(processors, 1, 16);
}

MusicFolderTagReader::MusicFolderTagReader(size_t files)
    : m_threadsWanted(std::max<size_t>(
        1, std::min(files, size_t(threadCountForTesting() > 0 ? threadCountForTesting() : threadCount()))))
{
    m_window.resize(m_threadsWanted * kWindowPerThread);
}

MusicFolderTagReader::~MusicFolderTagReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
        m_aheadQueue.clear();
    }
    m_work.notify_all();
    m_ahead.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    if (m_aheadThread.joinable())
        m_aheadThread.join();
}

void MusicFolderTagReader::startThreads()
{
    m_threadsStarted = true;
    try {
        m_aheadThread = std::thread(&MusicFolderTagReader::workAhead, this);
        while (m_threads.size() < m_threadsWanted)
            m_threads.emplace_back(&MusicFolderTagReader::work, this);
    } catch (const std::system_error &) {
        // No more threads to be had: those started read every file; with none, take() reads
        // them on the giving thread.
    }
}

void MusicFolderTagReader::readAhead(QByteArray path, qint64 size)
{
    if (!m_threadsStarted)
        startThreads();
    if (!m_aheadThread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_aheadQueue.push_back({std::move(path), size});
    }
    m_ahead.notify_one();
}

void MusicFolderTagReader::workAhead()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ahead.wait(lock, [this] { return !m_aheadQueue.empty() || m_ending; });
        if (m_ending)
            return;
        const Ahead ahead = std::move(m_aheadQueue.front());
        m_aheadQueue.pop_front();
        lock.unlock();
        // Not blocking: a file that became a pipe since it was listed is not waited on.
        const int fd = ::open(ahead.path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, std::min(ahead.size, kBlockBytes), POSIX_FADV_WILLNEED);
            const qint64 tail = std::max(kBlockBytes, (ahead.size - kTailBytes) / kBlockBytes * kBlockBytes);
            if (ahead.size > tail)
                ::posix_fadvise(fd, tail, ahead.size - tail, POSIX_FADV_WILLNEED);
            ::close(fd);
        }
        lock.lock();
    }
}

void MusicFolderTagReader::give(QByteArray path)
{
    if (!m_threadsStarted)
        startThreads();
    {
        const std::lock_guard lock(m_mutex);
        Slot &slot = m_window[m_given % m_window.size()];
        slot.result.path = std::move(path);
        slot.result.song = MusicLibraryItem();
        slot.read = false;
        ++m_given;
    }
    m_work.notify_one();
}

MusicFolderTagReader::Result MusicFolderTagReader::take()
{
    Slot &slot = m_window[m_taken % m_window.size()];
    if (m_threads.empty()) {
        slot.result.outcome = AudioFileTags::read(slot.result.path, slot.result.song);
        ++m_taken;
        ++m_started;
        return std::move(slot.result);
    }
    std::unique_lock lock(m_mutex);
    m_read.wait(lock, [&] { return slot.read; });
    ++m_taken;
    return std::move(slot.result);
}

void MusicFolderTagReader::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_started < m_given || m_ending; });
        if (m_started == m_given)
            return; // ending, and every file given is read
        const size_t index = m_started++;
        Slot &slot = m_window[index % m_window.size()];
        lock.unlock();
        // The slot is this thread's alone until it is marked read: the giving thread gives
        // no file into it before taking this one.
        Result &result = slot.result;
        if (const BeforeRead &hook = beforeReadHook())
            hook(result.path);
        result.outcome = AudioFileTags::read(result.path, result.song);
        lock.lock();
        slot.read = true;
        if (index == m_taken)
            m_read.notify_one();
    }
}
