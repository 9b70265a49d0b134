#include "platform/MusicFolderWalk.h"

#include "platform/AudioFileTags.h"

#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// The device of the folder above one whose own could not be learnt: the folder counts as on
// the same device.
constexpr quint64 kSameDevice = ~quint64(0);

// True when `key` was not in `set`, which now holds it.
template <typename Key>
bool insertNew(QSet<Key> &set, const Key &key)
{
    const qsizetype before = set.size();
    set.insert(key);
    return set.size() != before;
}

} // namespace

// What the walk's threads share: the folders still to list, how many are being listed, and
// the folders taken. All under `mutex`.
struct MusicFolderWalk::Shared {
    std::mutex mutex;
    std::condition_variable changed; // a folder was queued, the last one listed, or a stop asked
    std::vector<Queued> queued; // the folders kept in the blocks of the listing that met them
    int listing = 0;                    // folders taken from the queue and not yet listed
    QSet<Listing::FileKey> seenFolders;
    std::stop_token stop;
    // Wakes the threads waiting for a folder when the stop is asked.
    std::optional<std::stop_callback<std::function<void()>>> wake;
};

int MusicFolderWalk::compare(const SplitPath &a, const SplitPath &b)
{
    const QByteArrayView as[2] = {a.folder, a.name};
    const QByteArrayView bs[2] = {b.folder, b.name};
    int ai = 0, bi = 0;
    qsizetype ao = 0, bo = 0;
    for (;;) {
        while (ai < 2 && ao == as[ai].size()) {
            ++ai;
            ao = 0;
        }
        while (bi < 2 && bo == bs[bi].size()) {
            ++bi;
            bo = 0;
        }
        if (ai == 2 || bi == 2)
            return (ai == 2 ? 0 : 1) - (bi == 2 ? 0 : 1);
        const qsizetype count = std::min(as[ai].size() - ao, bs[bi].size() - bo);
        if (const int order = std::memcmp(as[ai].data() + ao, bs[bi].data() + bo, size_t(count)))
            return order;
        ao += count;
        bo += count;
    }
}

QByteArray MusicFolderWalk::canonicalPath(const QByteArray &path)
{
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

char *MusicFolderWalk::Listing::room(size_t bytes)
{
    const auto newBlock = [this](size_t size) {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        return m_blocks.back().get();
    };
    if (bytes > kBlockBytes / 4) // far beyond any real name: a block of its own
        return newBlock(bytes);
    if (!m_block || kBlockBytes - m_blockUsed < bytes) {
        m_block = newBlock(kBlockBytes);
        m_blockUsed = 0;
    }
    char *at = m_block + m_blockUsed;
    m_blockUsed += bytes;
    return at;
}

QByteArrayView MusicFolderWalk::Listing::keepFolder(QByteArrayView folder, QByteArrayView name)
{
    const qsizetype length = folder.size() + name.size();
    const bool slash = length > 0 && (name.isEmpty() ? folder : name).back() == '/';
    char *at = room(size_t(length) + (slash ? 1 : 2));
    std::memcpy(at, folder.data(), size_t(folder.size()));
    std::memcpy(at + folder.size(), name.data(), size_t(name.size()));
    if (!slash)
        at[length] = '/';
    at[length + (slash ? 0 : 1)] = '\0';
    return QByteArrayView(at, length + (slash ? 0 : 1));
}

QByteArrayView MusicFolderWalk::Listing::keep(QByteArrayView path)
{
    char *at = room(size_t(path.size()));
    std::memcpy(at, path.data(), size_t(path.size()));
    return QByteArrayView(at, path.size());
}

void MusicFolderWalk::Listing::addUnseen(QByteArrayView path, bool mayBeFolder)
{
    if (path.isEmpty())
        return;
    m_unseenFiles.push_back(keep(path));
    if (mayBeFolder)
        m_unseenFolders.push_back(keepFolder(path));
}

quint32 MusicFolderWalk::Listing::addFolder(QByteArrayView folder)
{
    m_folders.push_back(folder);
    return quint32(m_folders.size() - 1);
}

void MusicFolderWalk::Listing::add(quint32 folder, QByteArrayView name, qint64 size, qint64 modifiedNs,
                                   const FileKey *otherNames)
{
    const auto length = size_t(name.size());
    char *at = room(length);
    std::memcpy(at, name.data(), length);
    quint32 linked = 0;
    if (otherNames) {
        m_linked.push_back(*otherNames);
        linked = quint32(m_linked.size());
    }
    m_files.push_back({folder, quint32(length), at, size, modifiedNs, linked});
}

void MusicFolderWalk::Listing::sort()
{
    std::sort(m_files.begin(), m_files.end(), [this](const File &a, const File &b) {
        if (a.folder == b.folder)
            return QByteArrayView(a.name, a.nameLength) < QByteArrayView(b.name, b.nameLength);
        return compare(path(a), path(b)) < 0;
    });
}

MusicFolderWalk::Listing MusicFolderWalk::Listing::merged(std::vector<Listing> &&parts)
{
    Listing all;
    size_t total = 0;
    for (const Listing &part : parts)
        total += part.m_files.size();
    all.m_files.reserve(total); // once: the list is copied no more than this once
    struct Next {
        const File *at;
        const File *end;
        quint32 folderOffset;
        quint32 linkedOffset;
    };
    std::vector<Next> next;
    for (Listing &part : parts) {
        next.push_back({part.m_files.data(), part.m_files.data() + part.m_files.size(), quint32(all.m_folders.size()),
                        quint32(all.m_linked.size())});
        all.m_folders.reserve(all.m_folders.size() + part.m_folders.size());
        for (const QByteArrayView folder : part.m_folders)
            all.m_folders.push_back(folder);
        std::move(part.m_blocks.begin(), part.m_blocks.end(), std::back_inserter(all.m_blocks));
        for (const FileKey &key : part.m_linked)
            all.m_linked.push_back(key);
        all.m_counts.unreadable += part.m_counts.unreadable;
        all.m_counts.otherFiles += part.m_counts.otherFiles;
        all.m_counts.emptyFiles += part.m_counts.emptyFiles;
        all.m_counts.repeats += part.m_counts.repeats;
        all.m_unseenFolders.insert(all.m_unseenFolders.end(), part.m_unseenFolders.begin(), part.m_unseenFolders.end());
        all.m_unseenFiles.insert(all.m_unseenFiles.end(), part.m_unseenFiles.begin(), part.m_unseenFiles.end());
        all.m_listedFolders.insert(all.m_listedFolders.end(), part.m_listedFolders.begin(), part.m_listedFolders.end());
        all.m_mountPoints.insert(all.m_mountPoints.end(), part.m_mountPoints.begin(), part.m_mountPoints.end());
        all.m_interrupted = all.m_interrupted || part.m_interrupted;
    }
    // Sorted, a folder's sub-folders follow it: those below one kept are dropped.
    std::vector<QByteArrayView> &unseen = all.m_unseenFolders;
    std::sort(unseen.begin(), unseen.end());
    size_t kept = 0;
    for (const QByteArrayView folder : unseen) {
        if (kept == 0 || !folder.startsWith(unseen[kept - 1]))
            unseen[kept++] = folder;
    }
    unseen.resize(kept);
    std::sort(all.m_mountPoints.begin(), all.m_mountPoints.end(),
              [](const MountPoint &a, const MountPoint &b) { return a.folder < b.folder; });
    std::sort(all.m_unseenFiles.begin(), all.m_unseenFiles.end());
    all.m_unseenFiles.erase(std::unique(all.m_unseenFiles.begin(), all.m_unseenFiles.end()), all.m_unseenFiles.end());
    const auto pathOf = [&all](const Next &part) {
        return SplitPath{all.m_folders[part.at->folder + part.folderOffset], QByteArrayView(part.at->name, part.at->nameLength)};
    };
    // A path met twice (a file and a link to it) is one file; of a file with more names, the
    // name that sorts first is kept.
    QSet<FileKey> seenLinked;
    const auto take = [&all, &seenLinked, &pathOf](Next &part) {
        File file = *part.at;
        const SplitPath path = pathOf(part);
        ++part.at;
        file.folder += part.folderOffset;
        if (file.otherNames)
            file.otherNames += part.linkedOffset;
        if (!all.m_files.empty()) {
            const SplitPath last = all.path(all.m_files.back());
            if (last.folder.size() + last.name.size() == path.folder.size() + path.name.size() && compare(last, path) == 0) {
                ++all.m_counts.repeats;
                return;
            }
        }
        if (file.otherNames && !insertNew(seenLinked, all.m_linked[file.otherNames - 1])) {
            ++all.m_counts.repeats;
            return;
        }
        all.m_files.push_back(file);
    };
    // The parts hand over runs of files (a folder's files mostly come from one thread): the
    // part with the first file is taken from for as long as its files come before the first
    // file of every other part.
    for (;;) {
        Next *first = nullptr;
        Next *second = nullptr;
        for (Next &part : next) {
            if (part.at == part.end)
                continue;
            if (!first || compare(pathOf(part), pathOf(*first)) < 0) {
                second = first;
                first = &part;
            } else if (!second || compare(pathOf(part), pathOf(*second)) < 0) {
                second = &part;
            }
        }
        if (!first)
            break;
        do
            take(*first);
        while (first->at != first->end && (!second || compare(pathOf(*first), pathOf(*second)) < 0));
    }
    parts.clear();
    return all;
}

bool MusicFolderWalk::Listing::isUnseen(QByteArrayView path) const
{
    // No two folders are one below the other, so the one `path` may lie below is the last
    // that sorts before it: any folder between that one and `path` would lie below it.
    const auto after = std::upper_bound(m_unseenFolders.begin(), m_unseenFolders.end(), path);
    if (after != m_unseenFolders.begin() && path.startsWith(*(after - 1)))
        return true;
    return std::binary_search(m_unseenFiles.begin(), m_unseenFiles.end(), path);
}

bool MusicFolderWalk::Listing::isListedFolder(QByteArrayView folder) const
{
    if (!m_listedFoldersSorted) {
        std::sort(m_listedFolders.begin(), m_listedFolders.end());
        m_listedFoldersSorted = true;
    }
    return std::binary_search(m_listedFolders.begin(), m_listedFolders.end(), folder);
}

bool MusicFolderWalk::Listing::isMountPoint(QByteArrayView folder) const
{
    const auto found = std::lower_bound(m_mountPoints.begin(), m_mountPoints.end(), folder,
                                        [](const MountPoint &a, QByteArrayView b) { return a.folder < b; });
    return found != m_mountPoints.end() && found->folder == folder;
}

QByteArrayView MusicFolderWalk::Listing::nearestListedFolder(QByteArrayView path) const
{
    // Sorted at the first question: a pass asks only when the folder no longer lists some
    // file the library file holds, which most passes never do.
    if (!m_listedFoldersSorted) {
        std::sort(m_listedFolders.begin(), m_listedFolders.end());
        m_listedFoldersSorted = true;
    }
    // Listed folders nest, so the one wanted is found by trying each folder of the path from
    // the deepest up.
    for (qsizetype slash = path.lastIndexOf('/'); slash >= 0; slash = slash > 0 ? path.lastIndexOf('/', slash - 1) : -1) {
        const QByteArrayView folder = path.first(slash + 1);
        const auto found = std::lower_bound(m_listedFolders.begin(), m_listedFolders.end(), folder);
        if (found != m_listedFolders.end() && *found == folder)
            return *found;
    }
    return {};
}

int MusicFolderWalk::threadCount()
{
    // The walk is system calls on cached metadata: a few threads take most of the gain (eight
    // listed a large folder no faster than four), and two for each processor kept the load
    // of a large folder faster on two busy processors than one each did; on one processor a
    // second thread only adds switches. Processors are those this process may run on (a
    // container's or taskset's share), not all the machine has. On an idle machine of eight,
    // the threads halve the load of 94,000 songs with an unchanged library file (0.49 s
    // against 0.93 s on one).
    int processors = int(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    return processors <= 1 ? 1 : std::min(processors * 2, 4);
}

MusicFolderWalk::MusicFolderWalk(const QByteArray &root, std::stop_token stop)
    : m_shared(std::make_unique<Shared>())
{
    m_listings.resize(size_t(threadCount())); // never resized again: each thread writes its own
    // The music folder is found in the folder that holds it ("/" in itself).
    struct stat above {};
    const quint64 aboveDevice = ::stat(QByteArray(root + "/..").constData(), &above) == 0 ? quint64(above.st_dev) : kSameDevice;
    m_shared->queued.push_back({m_listings.front().keepFolder(root), aboveDevice});
    m_shared->stop = std::move(stop);
    m_shared->wake.emplace(m_shared->stop, [shared = m_shared.get()] {
        // Under the lock, so that no thread is between its look at the token and its wait.
        { const std::lock_guard lock(shared->mutex); }
        shared->changed.notify_all();
    });
    const auto count = m_listings.size();
    try {
        for (size_t i = 0; i < count; ++i)
            m_threads.emplace_back(&MusicFolderWalk::work, std::ref(*m_shared), std::ref(m_listings[i]));
    } catch (const std::system_error &) {
        // No more threads to be had: those started list the whole folder; with none,
        // listing() lists it on the caller's thread.
    }
}

MusicFolderWalk::~MusicFolderWalk()
{
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

MusicFolderWalk::Listing MusicFolderWalk::listing()
{
    if (m_threads.empty())
        work(*m_shared, m_listings.front());
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
    return Listing::merged(std::move(m_listings));
}

// The reading of one open folder: its audio files go into `listed`, the folders met in it
// into `found`.
struct MusicFolderWalk::FolderReader {
    int dirFd;
    QByteArrayView prefix; // the folder's path, ending in '/'
    quint32 folderIndex;
    Listing &listed;
    std::vector<QByteArrayView> &found;
    QByteArray &path; // the path of a link in the folder, built in place

    // The folder's entries are read straight from the system, into `entries` (one buffer for
    // every folder): opendir() would look at each folder's kind once more and give each its
    // own buffer.
    void read(std::vector<char> &entries)
    {
        for (;;) {
            const ssize_t got = ::getdents64(dirFd, entries.data(), entries.size());
            if (got <= 0)
                return; // the end, or a folder gone meanwhile: what was read of it is kept
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(entries.data() + at);
                at += entry->d_reclen;
                add(entry->d_name, entry->d_type);
            }
        }
    }

    void add(const char *name, unsigned char type)
    {
        Counts &counts = listed.m_counts;
        if (name[0] == '.') // ".", ".." and hidden files
            return;
        // Pictures, playlists and notes need no look at their size, nor a folder at its kind:
        // it is looked at when opened.
        if (type == DT_REG && !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
            ++counts.otherFiles;
            return;
        }
        if (type == DT_DIR) {
            found.push_back(listed.keepFolder(prefix, QByteArrayView(name)));
            return;
        }
        bool isLink = type == DT_LNK;
        const auto learnIfLink = [&] {
            if (type == DT_UNKNOWN) {
                struct stat linkInfo {};
                isLink = ::fstatat(dirFd, name, &linkInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(linkInfo.st_mode);
            }
        };
        struct stat info {};
        if (::fstatat(dirFd, name, &info, 0) != 0) {
            const int error = errno;
            if (error == ELOOP) {
                ++counts.repeats;
                return;
            }
            learnIfLink();
            if (error == ENOENT && !isLink)
                return; // went away since the folder was read: nothing to tell
            ++counts.unreadable;
            if (isLink)
                listed.addUnseen(awayPath(linkTarget(name)), true);
            else
                listed.addUnseen(linkPath(name), type != DT_REG);
            return;
        }
        learnIfLink();
        if (S_ISDIR(info.st_mode)) {
            if (!isLink) {
                found.push_back(listed.keepFolder(prefix, QByteArrayView(name)));
                return;
            }
            const QByteArray folderPath = canonicalPath(linkPath(name));
            if (!folderPath.isEmpty())
                found.push_back(listed.keepFolder(folderPath));
            return;
        }
        if (!S_ISREG(info.st_mode) || !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
            ++counts.otherFiles;
            return;
        }
        if (info.st_size == 0) {
            ++counts.emptyFiles;
            return;
        }
        const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        const Listing::FileKey key{quint64(info.st_dev), quint64(info.st_ino)};
        const Listing::FileKey *otherNames = info.st_nlink > 1 ? &key : nullptr;
        if (!isLink) {
            listed.add(folderIndex, QByteArrayView(name), qint64(info.st_size), modifiedNs, otherNames);
            return;
        }
        // Listed by the path of the file it names, in a folder of its own.
        const QByteArray target = canonicalPath(linkPath(name));
        const qsizetype slash = target.lastIndexOf('/');
        if (slash < 0) {
            ++counts.unreadable;
            return;
        }
        listed.add(listed.addFolder(listed.keepFolder(QByteArrayView(target).first(slash + 1))),
                   QByteArrayView(target).sliced(slash + 1), qint64(info.st_size), modifiedNs, otherNames);
    }

    const QByteArray &linkPath(const char *name)
    {
        path.resize(0); // keeps its room
        path.append(prefix).append(name);
        return path;
    }

    // The path the link `name` leads to, absolute; empty when it cannot be read.
    QByteArray linkTarget(const char *name) const
    {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlinkat(dirFd, name, target.data(), size_t(target.size()));
        if (size <= 0 || size >= target.size())
            return QByteArray();
        target.truncate(size);
        return target.startsWith('/') ? target : prefix.toByteArray() + target;
    }

    // The canonical form of `path`, which does not all exist: the part that exists resolved,
    // the rest as it stands (std::filesystem::weakly_canonical). What was listed below a link
    // to a disk that is away was listed by this path when the disk was there (its missing
    // part holds no links to resolve). Where even the part that exists cannot be looked at,
    // the path as written, tidied.
    static QByteArray awayPath(const QByteArray &path)
    {
        const std::filesystem::path written(path.toStdString());
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(written, error);
        return QByteArray::fromStdString((error ? written.lexically_normal() : resolved).native());
    }
};

void MusicFolderWalk::work(Shared &shared, Listing &listed)
{
    listed.m_files.reserve(Listing::kFilesAtOnce); // mapped, not in this thread's heap
    std::vector<char> entries(64 * 1024);
    std::vector<QByteArrayView> found; // the folders met in the folder being listed
    QByteArray path;
    for (;;) {
        QByteArrayView folder; // ends in '/', then a NUL
        quint64 aboveDevice;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&shared] {
                return !shared.queued.empty() || shared.listing == 0 || shared.stop.stop_requested();
            });
            if (shared.stop.stop_requested()) {
                listed.m_interrupted = true;
                break;
            }
            if (shared.queued.empty())
                break; // nothing queued and nothing being listed that could queue more
            folder = shared.queued.back().folder;
            aboveDevice = shared.queued.back().aboveDevice;
            shared.queued.pop_back();
            ++shared.listing;
        }
        found.clear();
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat folderInfo {};
        bool taken = false;
        if (dirFd < 0 || ::fstat(dirFd, &folderInfo) != 0) {
            ++listed.m_counts.unreadable;
            listed.m_unseenFolders.push_back(folder);
        } else {
            // A folder is taken once, when it is opened: a second way into it (a link back up
            // the tree, a link to a folder walked already) ends here.
            std::lock_guard lock(shared.mutex);
            taken = insertNew(shared.seenFolders, Listing::FileKey{quint64(folderInfo.st_dev), quint64(folderInfo.st_ino)});
            if (!taken)
                ++listed.m_counts.repeats;
        }
        if (taken) {
            listed.m_listedFolders.push_back(folder);
            if (aboveDevice != kSameDevice && quint64(folderInfo.st_dev) != aboveDevice)
                listed.m_mountPoints.push_back({folder, quint64(folderInfo.st_dev)});
            FolderReader{dirFd, folder, listed.addFolder(folder), listed, found, path}.read(entries);
        }
        if (dirFd >= 0)
            ::close(dirFd);
        bool ended;
        {
            std::lock_guard lock(shared.mutex);
            for (const QByteArrayView below : found)
                shared.queued.push_back({below, quint64(folderInfo.st_dev)});
            --shared.listing;
            ended = shared.listing == 0 && shared.queued.empty();
        }
        // Wakes those waiting for the folders queued, and all of them once the last folder is
        // listed. Most folders hold none (an album's): no one is woken for them.
        if (ended || found.size() > 1)
            shared.changed.notify_all();
        else if (!found.empty())
            shared.changed.notify_one();
    }
    listed.sort(); // on each thread, for its own files
}
