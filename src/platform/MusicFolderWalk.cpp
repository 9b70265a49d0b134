#include "platform/MusicFolderWalk.h"

#include "platform/AudioFileTags.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace {

struct KeyHash {
    template <typename Key>
    size_t operator()(const Key &key) const
    {
        return std::hash<quint64>()(key.device * 0x9E3779B97F4A7C15ull ^ key.inode);
    }
};

// Byte-wise order.
bool lessThan(QByteArrayView a, QByteArrayView b)
{
    const int order = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return order < 0 || (order == 0 && a.size() < b.size());
}

} // namespace

// What the walk's threads share: the folders still to list, how many are being listed, and
// the folders taken. All under `mutex`.
struct MusicFolderWalk::Shared {
    std::mutex mutex;
    std::condition_variable changed; // a folder was queued, or the last one listed
    std::vector<QByteArray> queued;
    int listing = 0; // folders taken from the queue and not yet listed
    std::unordered_set<Listing::FileKey, KeyHash> seenFolders;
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

quint32 MusicFolderWalk::Listing::addFolder(const QByteArray &folder)
{
    m_folders.push_back(folder.endsWith('/') ? folder : folder + '/');
    return quint32(m_folders.size() - 1);
}

void MusicFolderWalk::Listing::add(quint32 folder, QByteArrayView name, qint64 size, qint64 modifiedNs,
                                   const FileKey *otherNames)
{
    const auto length = size_t(name.size());
    char *at;
    if (length > kBlockBytes / 4) { // far beyond any real name: a block of its own
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(length));
        at = m_blocks.back().get();
    } else {
        if (!m_block || kBlockBytes - m_blockUsed < length) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
            m_block = m_blocks.back().get();
            m_blockUsed = 0;
        }
        at = m_block + m_blockUsed;
        m_blockUsed += length;
    }
    std::memcpy(at, name.data(), length);
    quint32 linked = 0;
    if (otherNames) {
        m_linked.push_back(*otherNames);
        linked = quint32(m_linked.size());
    }
    m_files.push_back({folder, quint32(length), at, size, modifiedNs, linked});
}

void MusicFolderWalk::Listing::append(Listing &&other)
{
    const auto folderOffset = quint32(m_folders.size());
    const auto linkedOffset = quint32(m_linked.size());
    std::move(other.m_folders.begin(), other.m_folders.end(), std::back_inserter(m_folders));
    std::move(other.m_blocks.begin(), other.m_blocks.end(), std::back_inserter(m_blocks));
    m_linked.insert(m_linked.end(), other.m_linked.begin(), other.m_linked.end());
    m_files.reserve(m_files.size() + other.m_files.size());
    for (File file : other.m_files) {
        file.folder += folderOffset;
        if (file.otherNames)
            file.otherNames += linkedOffset;
        m_files.push_back(file);
    }
    m_counts.unreadable += other.m_counts.unreadable;
    m_counts.otherFiles += other.m_counts.otherFiles;
    m_counts.emptyFiles += other.m_counts.emptyFiles;
    m_counts.repeats += other.m_counts.repeats;
    other = Listing();
}

void MusicFolderWalk::Listing::sortAndDropRepeats()
{
    std::sort(m_files.begin(), m_files.end(), [this](const File &a, const File &b) {
        if (a.folder == b.folder)
            return ::lessThan(QByteArrayView(a.name, a.nameLength), QByteArrayView(b.name, b.nameLength));
        return compare(path(a), path(b)) < 0;
    });
    // A path met twice (a file and a link to it) is one file; of a file with more names, the
    // name that sorts first is kept.
    std::unordered_set<FileKey, KeyHash> seenLinked;
    auto end = m_files.begin();
    for (const File &file : m_files) {
        if (end != m_files.begin() && compare(path(*(end - 1)), path(file)) == 0)
            continue;
        if (file.otherNames && !seenLinked.insert(m_linked[file.otherNames - 1]).second)
            continue;
        *end++ = file;
    }
    m_counts.repeats += int(m_files.end() - end);
    m_files.erase(end, m_files.end());
}

int MusicFolderWalk::threadCount()
{
    // The walk is system calls on cached metadata: a few threads take most of the gain, and
    // more would only contend for the directory caches' locks.
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
}

MusicFolderWalk::MusicFolderWalk(const QByteArray &root)
    : m_shared(std::make_unique<Shared>())
{
    m_shared->queued.push_back(root);
    const int count = threadCount();
    m_listings.resize(size_t(count)); // never resized again: each thread writes its own
    try {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back(&MusicFolderWalk::work, std::ref(*m_shared), std::ref(m_listings[size_t(i)]));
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
    Listing merged = std::move(m_listings.front());
    for (size_t i = 1; i < m_listings.size(); ++i)
        merged.append(std::move(m_listings[i]));
    m_listings.clear();
    merged.sortAndDropRepeats();
    return merged;
}

void MusicFolderWalk::work(Shared &shared, Listing &listed)
{
    // The folders' entries are read straight from the system, into one buffer for all:
    // opendir() would look at each folder's kind once more and give each its own buffer.
    constexpr size_t kEntryBytes = 64 * 1024;
    const auto entries = std::make_unique_for_overwrite<char[]>(kEntryBytes);
    std::vector<QByteArray> found; // the folders met in the folder being listed
    QByteArray path;               // the path of a folder or link in it, built in place
    Counts &counts = listed.m_counts;
    for (;;) {
        QByteArray folder;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [&shared] { return !shared.queued.empty() || shared.listing == 0; });
            if (shared.queued.empty())
                return; // nothing queued and nothing being listed that could queue more
            folder = std::move(shared.queued.back());
            shared.queued.pop_back();
            ++shared.listing;
        }
        found.clear();
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat folderInfo {};
        bool taken = false;
        if (dirFd < 0 || ::fstat(dirFd, &folderInfo) != 0) {
            ++counts.unreadable;
        } else {
            // A folder is taken once, when it is opened: a second way into it (a link back up
            // the tree, a link to a folder walked already) ends here.
            std::lock_guard lock(shared.mutex);
            taken = shared.seenFolders.insert({quint64(folderInfo.st_dev), quint64(folderInfo.st_ino)}).second;
            if (!taken)
                ++counts.repeats;
        }
        if (taken) {
            const quint32 folderIndex = listed.addFolder(folder);
            const QByteArray prefix = listed.m_folders.back();
            for (;;) {
                const ssize_t got = ::getdents64(dirFd, entries.get(), kEntryBytes);
                if (got <= 0)
                    break; // the end, or a folder gone meanwhile: what was read of it is kept
                for (ssize_t at = 0; at < got;) {
                    const auto *entry = reinterpret_cast<const struct dirent64 *>(entries.get() + at);
                    at += entry->d_reclen;
                    const char *name = entry->d_name;
                    if (name[0] == '.') // ".", ".." and hidden files
                        continue;
                    // Pictures, playlists and notes need no look at their size, nor a folder at
                    // its kind: it is looked at when opened.
                    if (entry->d_type == DT_REG && !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
                        ++counts.otherFiles;
                        continue;
                    }
                    if (entry->d_type == DT_DIR) {
                        path.resize(0); // keeps its room
                        path.append(prefix).append(name);
                        found.push_back(path);
                        continue;
                    }
                    struct stat info {};
                    if (::fstatat(dirFd, name, &info, 0) != 0) {
                        if (errno == ELOOP)
                            ++counts.repeats;
                        else
                            ++counts.unreadable; // a dangling link, or a file that went away
                        continue;
                    }
                    bool isLink = entry->d_type == DT_LNK;
                    if (entry->d_type == DT_UNKNOWN) {
                        struct stat linkInfo {};
                        isLink = ::fstatat(dirFd, name, &linkInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(linkInfo.st_mode);
                    }
                    if (S_ISDIR(info.st_mode)) {
                        path.resize(0);
                        path.append(prefix).append(name);
                        const QByteArray folderPath = isLink ? canonicalPath(path) : path;
                        if (!folderPath.isEmpty())
                            found.push_back(folderPath);
                        continue;
                    }
                    if (!S_ISREG(info.st_mode) || !AudioFileTags::hasAudioExtension(QByteArrayView(name))) {
                        ++counts.otherFiles;
                        continue;
                    }
                    if (info.st_size == 0) {
                        ++counts.emptyFiles;
                        continue;
                    }
                    const qint64 modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
                    const Listing::FileKey key{quint64(info.st_dev), quint64(info.st_ino)};
                    const Listing::FileKey *otherNames = info.st_nlink > 1 ? &key : nullptr;
                    if (isLink) {
                        // Listed by the path of the file it names, in a folder of its own.
                        const QByteArray target = canonicalPath(prefix + name);
                        const qsizetype slash = target.lastIndexOf('/');
                        if (slash < 0) {
                            ++counts.unreadable;
                            continue;
                        }
                        listed.add(listed.addFolder(target.left(slash + 1)), QByteArrayView(target).sliced(slash + 1),
                                   qint64(info.st_size), modifiedNs, otherNames);
                        continue;
                    }
                    listed.add(folderIndex, QByteArrayView(name), qint64(info.st_size), modifiedNs, otherNames);
                }
            }
        }
        if (dirFd >= 0)
            ::close(dirFd);
        {
            std::lock_guard lock(shared.mutex);
            std::move(found.begin(), found.end(), std::back_inserter(shared.queued));
            --shared.listing;
        }
        // Wakes those waiting for folders, and all of them once the last folder is listed.
        shared.changed.notify_all();
    }
}
