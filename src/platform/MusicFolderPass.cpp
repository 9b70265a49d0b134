#include "platform/MusicFolderPass.h"

#include "platform/AudioFileTags.h"
#include "platform/MusicFolderTagReader.h"

#include <QFile>
#include <QMultiHash>
#include <QStringBuilder>
#include <algorithm>
#include <deque>
#include <glib.h>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// What a moved file is recognised by: its tags and its length.
QString signature(const MusicLibraryItem &song)
{
    const QChar separator(0x1F);
    return song.title % separator % song.artistName % separator % song.albumTitle % separator % song.albumArtist
        % separator % QString::number(song.trackNumber) % separator % QString::number(song.discNumber)
        % separator % QString::number(song.totalTime) % separator % QString::number(song.isCompilation);
}

// The file's name without its extension.
QByteArrayView baseName(QByteArrayView path)
{
    QByteArrayView name = path.sliced(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.first(dot) : name;
}

// The title of a song that has none in its tags is its file name, read when the file was:
// for a name that is not UTF-8 (Latin-1 in old collections) that reading lost the bytes
// beyond ASCII. Shown instead as the desktop's file manager shows the name: GLib's display
// name, which honours G_FILENAME_ENCODING.
void mendTitleFromName(QString &title, QByteArrayView path)
{
    if (!title.contains(QChar::ReplacementCharacter))
        return;
    const QByteArrayView name = baseName(path);
    if (name.isValidUtf8() || title != QFile::decodeName(name.toByteArray()))
        return; // a title of the tags
    const std::unique_ptr<gchar, decltype(&g_free)> display(g_filename_display_name(name.toByteArray().constData()),
                                                             &g_free);
    title = QString::fromUtf8(display.get());
}

// What a song whose tags name no artist or album is listed under, as desktop players list
// such songs: the search and the play-key look-ups keep only songs with both.
const QString &unknownArtist()
{
    static const QString text = QStringLiteral("Unknown Artist");
    return text;
}

const QString &unknownAlbum()
{
    static const QString text = QStringLiteral("Unknown Album");
    return text;
}

MusicFolderPass::BeforeRead &beforeReadHook()
{
    static MusicFolderPass::BeforeRead hook;
    return hook;
}

size_t &songsPerBlockForTesting()
{
    static size_t count = 0;
    return count;
}

} // namespace

void MusicFolderPass::setBeforeReadHookForTesting(BeforeRead hook)
{
    beforeReadHook() = std::move(hook);
}

void MusicFolderPass::setSongsPerBlockForTesting(size_t count)
{
    songsPerBlockForTesting() = count;
}

MusicFolderPass::MusicFolderPass(const MusicFolderWalk::Listing &listing, MusicFolderCache::Contents &cached,
                                 MusicFolderCache::Status cacheStatus, Report &report)
    : m_listing(listing)
    , m_cached(cached)
    , m_cacheStatus(cacheStatus)
    , m_report(report)
    , m_freshPerBlock(songsPerBlockForTesting() > 0 ? songsPerBlockForTesting() : kFreshPerBlock)
{
}

void MusicFolderPass::merge()
{
    // Listing and library file are both sorted by path: one walk down both. An entry of the
    // file kept as it is stays where the file holds it, decoded only when it is handed out.
    const std::vector<MusicFolderWalk::File> &files = m_listing.files();
    m_slots.reserve(files.size());
    m_usedIDs.reserve(qsizetype(files.size()));
    size_t c = 0;
    const auto unlisted = [&](size_t index) {
        m_slots.push_back({qint32(index), -1, -1, Fate::Unlisted});
        m_anyUnlisted = true;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const MusicFolderWalk::File &file = files[i];
        const MusicFolderWalk::SplitPath path = m_listing.path(file);
        int order = 0; // of the file's next path against this one
        while (c < m_cached.size() && (order = MusicFolderWalk::compare({m_cached.path(c), {}}, path)) < 0)
            unlisted(c++);
        Slot slot{-1, qint32(i), -1, Fate::ToRead};
        if (c < m_cached.size() && order == 0) {
            slot.cached = qint32(c++);
            // Unchanged, and its id not met before (the file is outside input): kept as it is.
            if (m_cached.fileSize(size_t(slot.cached)) == file.size && m_cached.modifiedNs(size_t(slot.cached)) == file.modifiedNs
                && (!isCachedSong(slot) || (!m_usedIDs.contains(cachedID(slot)) && !titleSourceToLearn(slot)))) {
                slot.fate = Fate::Offered;
                if (isCachedSong(slot)) {
                    m_usedIDs.insert(cachedID(slot));
                    ++m_report.fromCache;
                }
            }
        }
        m_slots.push_back(slot);
    }
    while (c < m_cached.size())
        unlisted(c++);
}

bool MusicFolderPass::titleSourceToLearn(const Slot &slot) const
{
    // An older build's entry does not tell whether a title that is the file's name came from
    // the tags: the file is read again, once, rather than its song kept from its copies
    // (finish). A compilation's song cannot tell it in the file (MusicFolderCache.h).
    const size_t cached = size_t(slot.cached);
    if (m_cached.titleSource(cached) != MusicLibraryItem::TitleSource::NotKnown || m_cached.isCompilation(cached))
        return false;
    return QString::fromUtf8(m_cached.titleBytes(cached)) == QFile::decodeName(baseName(m_cached.path(cached)).toByteArray());
}

bool MusicFolderPass::listsSomethingKnownBelow(QByteArrayView folder) const
{
    // The file's entries below `folder` (which ends in '/') are one run of it: from the first
    // path not before `folder` to the first not before `folder` with its '/' made '0', the
    // byte after it.
    const QByteArray end = folder.chopped(1).toByteArray() + '0';
    const auto firstNotBefore = [this](QByteArrayView bound) {
        size_t low = 0, high = m_cached.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (m_cached.path(middle) < bound)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    return m_knownListed[firstNotBefore(end)] > m_knownListed[firstNotBefore(folder)];
}

bool MusicFolderPass::isAway(QByteArrayView folder, QByteArrayView listed) const
{
    if (listed.isEmpty() || m_cached.mountPointCount() == 0)
        return false;
    // From the deepest folder listed up: the first that was a mount point and is there now.
    for (qsizetype slash = listed.size() - 1; slash >= 0; slash = slash > 0 ? folder.lastIndexOf('/', slash - 1) : -1) {
        const QByteArrayView above = folder.first(slash + 1);
        if (m_cached.mountPointIndex(above) == m_cached.mountPointCount() || !m_listing.isListedFolder(above))
            continue;
        return !m_listing.isMountPoint(above) && !listsSomethingKnownBelow(above);
    }
    return false;
}

void MusicFolderPass::carryMountPointsAbove(QByteArrayView folder)
{
    for (qsizetype slash = folder.size() - 1; slash >= 0; slash = slash > 0 ? folder.lastIndexOf('/', slash - 1) : -1) {
        const size_t index = m_cached.mountPointIndex(folder.first(slash + 1));
        if (index < m_carried.size())
            m_carried[index] = true;
    }
}

std::vector<MusicFolderCache::MountPoint> MusicFolderPass::mountPointsToSave() const
{
    std::vector<MusicFolderCache::MountPoint> points;
    for (const MusicFolderWalk::Listing::MountPoint &point : m_listing.mountPoints())
        points.push_back({point.folder.toByteArray(), point.device});
    // A mount point whose disk is away, or below a folder out of sight: as it was read.
    for (size_t i = 0; i < m_carried.size(); ++i) {
        if (m_carried[i] && !m_listing.isMountPoint(m_cached.mountPoint(i)))
            points.push_back({m_cached.mountPoint(i).toByteArray(), m_cached.mountPointDevice(i)});
    }
    std::sort(points.begin(), points.end(), [](const MusicFolderCache::MountPoint &a, const MusicFolderCache::MountPoint &b) {
        return QByteArrayView(a.folder) < QByteArrayView(b.folder);
    });
    return points;
}

void MusicFolderPass::keep(Slot &slot)
{
    slot.fate = Fate::Kept;
    if (isCachedSong(slot))
        m_usedIDs.insert(cachedID(slot));
}

void MusicFolderPass::sortOutUnlisted()
{
    if (!m_anyUnlisted)
        return;
    // The slots hold every entry of the library file once, in its order.
    m_knownListed.resize(m_cached.size() + 1);
    quint32 known = 0;
    for (const Slot &slot : m_slots) {
        if (slot.cached >= 0)
            m_knownListed[size_t(slot.cached)] = slot.listed >= 0 ? known++ : known;
    }
    m_knownListed[m_cached.size()] = known;

    m_carried.assign(m_cached.mountPointCount(), false);
    // Entries of one folder follow one another: each question is asked once for them.
    QByteArrayView lastFolder;
    bool lastFolderAway = false;
    QByteArrayView lastCarried;
    for (Slot &slot : m_slots) {
        if (slot.fate != Fate::Unlisted)
            continue;
        const QByteArrayView path = m_cached.path(size_t(slot.cached));
        const QByteArrayView folder = path.first(path.lastIndexOf('/') + 1);
        bool kept = false;
        if (m_listing.isUnseen(path)) {
            keep(slot);
            m_report.kept += isCachedSong(slot) ? 1 : 0;
            kept = true;
        } else {
            if (folder != lastFolder) {
                lastFolder = folder;
                // No folder listed above it: what led there (a link) was removed, and it with it.
                lastFolderAway = isAway(folder, m_listing.nearestListedFolder(path));
            }
            if (lastFolderAway) {
                slot.fate = Fate::Away;
                kept = true;
            }
        }
        if (kept && folder != lastCarried) {
            lastCarried = folder;
            carryMountPointsAbove(folder);
        }
    }
}

void MusicFolderPass::readFiles(const std::stop_token &stop)
{
    const std::vector<MusicFolderWalk::File> &files = m_listing.files();
    const BeforeRead &hook = beforeReadHook();
    const size_t toRead = size_t(
        std::count_if(m_slots.begin(), m_slots.end(), [](const Slot &slot) { return slot.fate == Fate::ToRead; }));
    if (toRead == 0)
        return;
    // The files are read on the reader's threads, several at once; their results are taken
    // back here in path order, so that what follows is done as if they were read one after
    // the other. A stop ends the giving: the files given before it are read, and kept.
    m_fresh.reserve((toRead + m_freshPerBlock - 1) / m_freshPerBlock);
    MusicFolderTagReader reader(toRead);
    std::deque<size_t> given; // the slots whose files were given and not taken, in path order
    // The files are asked of the disk MusicFolderTagReader::kReadAheadFiles ahead of their
    // reading: `ahead` of those from the slot being given on were, up to the slot `aheadAt`.
    size_t aheadAt = 0, ahead = 0;
    const auto takeOne = [&] {
        finishRead(given.front(), reader.take());
        given.pop_front();
    };
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.fate != Fate::ToRead)
            continue;
        QByteArray path = m_listing.wholePath(files[size_t(slot.listed)]);
        if (!m_stopped) {
            if (hook)
                hook(path);
            m_stopped = stop.stop_requested();
        }
        if (m_stopped) {
            while (!given.empty())
                takeOne();
            // Not reached: the next pass finds it changed or new, as this one did.
            ++m_report.notReached;
            if (slot.cached >= 0)
                keep(slot);
            else
                slot.fate = Fate::Dropped;
            continue;
        }
        for (; aheadAt < m_slots.size() && (aheadAt <= i || ahead < MusicFolderTagReader::kReadAheadFiles); ++aheadAt) {
            if (m_slots[aheadAt].fate != Fate::ToRead)
                continue;
            const MusicFolderWalk::File &next = files[size_t(m_slots[aheadAt].listed)];
            reader.readAhead(m_listing.wholePath(next), next.size);
            ++ahead;
        }
        --ahead;
        ++m_report.read;
        if (reader.isFull())
            takeOne();
        reader.give(std::move(path));
        given.push_back(i);
    }
    while (!given.empty())
        takeOne();
    m_report.stopped = m_stopped;
}

void MusicFolderPass::finishRead(size_t index, MusicFolderTagReader::Result &&result)
{
    Slot &slot = m_slots[index];
    Fresh read;
    switch (result.outcome) {
    case AudioFileTags::Outcome::Unreadable:
        // Tried again next time, when its rights may have been mended; what the library
        // file knew of it is kept meanwhile.
        ++m_report.unreadable;
        if (slot.cached >= 0) {
            keep(slot);
            m_report.kept += isCachedSong(slot) ? 1 : 0;
        } else {
            slot.fate = Fate::Dropped;
        }
        return;
    case AudioFileTags::Outcome::NotAudio:
        ++m_report.notAudio;
        break;
    case AudioFileTags::Outcome::Read:
        read.isSong = true;
        read.song = std::move(result.song);
        takeTexts(read.song);
        break;
    }
    // A changed file keeps the id it had.
    if (read.isSong && isCachedSong(slot) && !m_usedIDs.contains(cachedID(slot))) {
        read.song.persistentID = cachedID(slot);
        read.song.hasPersistentID = true;
        m_usedIDs.insert(read.song.persistentID);
    } else if (read.isSong) {
        m_newSongs.push_back(index);
    }
    slot.fresh = qint32(m_freshCount++);
    slot.fate = Fate::Offered;
    if (m_fresh.empty() || m_fresh.back().size() == m_freshPerBlock) {
        m_fresh.emplace_back();
        m_fresh.back().reserve(m_freshPerBlock); // untouched until filled
    }
    m_fresh.back().push_back(std::move(read));
}

void MusicFolderPass::takeTexts(MusicLibraryItem &song)
{
    // Copied here, on the pass's thread: a reading thread's heap keeps the memory of its
    // last allocations when the thread has gone (its top is not given back below the
    // program's trim threshold), so the texts that outlive the read (until the hand-out,
    // and in the song list after it) must not be allocated there.
    const auto copied = [](const QString &text) { return text.isNull() ? QString() : QString(text.constData(), text.size()); };
    song.title = copied(song.title);
    QString MusicLibraryItem::*const fields[] = {&MusicLibraryItem::artistName, &MusicLibraryItem::albumTitle,
                                                 &MusicLibraryItem::albumArtist};
    for (size_t i = 0; i < std::size(fields); ++i) {
        QString &text = song.*fields[i];
        // Null and empty texts compare equal, yet the library file tells them apart.
        if (text.isEmpty() || text != m_lastTexts[i])
            m_lastTexts[i] = copied(text);
        text = m_lastTexts[i];
    }
}

void MusicFolderPass::placeIDs()
{
    // New songs take the id of a song no longer listed with the same tags and length.
    QMultiHash<QString, size_t> movedFrom;
    if (!m_newSongs.empty()) {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const Slot &slot = m_slots[i];
            if ((slot.fate == Fate::Unlisted || slot.fate == Fate::Away) && isCachedSong(slot))
                movedFrom.insert(signature(m_cached.song(size_t(slot.cached))), i);
        }
    }
    for (const size_t index : m_newSongs) {
        MusicLibraryItem &song = fresh(m_slots[index].fresh).song;
        if (movedFrom.isEmpty())
            break;
        const QString key = signature(song);
        for (auto it = movedFrom.find(key); it != movedFrom.end() && it.key() == key; ++it) {
            Slot &from = m_slots[*it];
            if (m_usedIDs.contains(cachedID(from)))
                continue;
            song.persistentID = cachedID(from);
            song.hasPersistentID = true;
            m_usedIDs.insert(song.persistentID);
            from.fate = Fate::Dropped;
            movedFrom.erase(it);
            ++m_report.moved;
            break;
        }
    }
    // What did not move: kept while out of sight, and by a stopped pass, which read too
    // little to call anything gone; else gone.
    for (Slot &slot : m_slots) {
        if (slot.fate == Fate::Away) {
            keep(slot);
            m_report.kept += isCachedSong(slot) ? 1 : 0;
        } else if (slot.fate == Fate::Unlisted && m_stopped) {
            keep(slot);
        } else if (slot.fate == Fate::Unlisted) {
            slot.fate = Fate::Dropped;
            m_report.removed += isCachedSong(slot) ? 1 : 0;
        }
    }
    // The others their own, derived from the path; ids kept above are not given again.
    for (const size_t index : m_newSongs) {
        MusicLibraryItem &song = fresh(m_slots[index].fresh).song;
        const QByteArray path = m_listing.wholePath(m_listing.files()[size_t(m_slots[index].listed)]);
        for (int attempt = 0; !song.hasPersistentID; ++attempt) {
            song.persistentID = MusicFolderLibrary::persistentIDForPath(path, attempt);
            song.hasPersistentID = !m_usedIDs.contains(song.persistentID);
        }
        m_usedIDs.insert(song.persistentID);
    }
    m_usedIDs = QSet<quint64>();
}

void MusicFolderPass::save(const QString &libraryFile, const QByteArray &root)
{
    bool changed = m_freshCount > 0 || m_cacheStatus != MusicFolderCache::Status::Read
        || m_cached.version() != MusicFolderCache::kVersion;
    for (size_t i = 0; i < m_slots.size() && !changed; ++i)
        changed = m_slots[i].cached >= 0 && m_slots[i].fate == Fate::Dropped;
    const std::vector<MusicFolderCache::MountPoint> mountPoints = mountPointsToSave();
    changed = changed || mountPoints.size() != m_cached.mountPointCount();
    for (size_t i = 0; i < mountPoints.size() && !changed; ++i)
        changed = QByteArrayView(mountPoints[i].folder) != m_cached.mountPoint(i) || mountPoints[i].device != m_cached.mountPointDevice(i);
    if (!changed)
        return;
    // What the slots keep, in their order, each entry made as the writer asks for it: the
    // songs read stay where they are, those of the library file are decoded one at a time.
    std::vector<size_t> written;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].fate == Fate::Offered || m_slots[i].fate == Fate::Kept)
            written.push_back(i);
    }
    MusicLibraryItem decoded;
    const auto entryAt = [&](size_t index) {
        const Slot &slot = m_slots[written[index]];
        MusicFolderCache::EntryView entry;
        if (slot.fresh >= 0) {
            const MusicFolderWalk::File &file = m_listing.files()[size_t(slot.listed)];
            const MusicFolderWalk::SplitPath path = m_listing.path(file);
            const Fresh &read = fresh(slot.fresh);
            entry = {path.folder, path.name, file.size, file.modifiedNs, read.isSong, &read.song};
        } else {
            const size_t cached = size_t(slot.cached);
            entry = {m_cached.path(cached), {}, m_cached.fileSize(cached), m_cached.modifiedNs(cached), m_cached.isSong(cached), nullptr};
            if (entry.isSong) {
                decoded = m_cached.song(cached);
                entry.song = &decoded;
            }
        }
        return entry;
    };
    m_report.cacheWritten = MusicFolderCache::write(libraryFile, root, written.size(), entryAt, &m_report.saveError, mountPoints);
}

void MusicFolderPass::handOut(const MusicFolderLibrary::ItemSink &sink)
{
    size_t released = 0; // blocks of m_fresh given back
    for (const Slot &slot : m_slots) {
        if (slot.fate != Fate::Offered)
            continue;
        // The blocks before this song's are handed out: gone, while the sink grows.
        for (; slot.fresh >= 0 && released < size_t(slot.fresh) / m_freshPerBlock; ++released)
            m_fresh[released] = std::vector<Fresh>();
        if (slot.fresh >= 0 && fresh(slot.fresh).isSong) {
            // Let go as soon as the sink has it: the sink keeps what it wants of it.
            MusicLibraryItem song = std::move(fresh(slot.fresh).song);
            const MusicFolderWalk::File &file = m_listing.files()[size_t(slot.listed)];
            finish(song, m_listing.wholePath(file), file.size);
            sink(std::move(song));
        } else if (slot.fresh < 0 && isCachedSong(slot)) {
            MusicLibraryItem song = m_cached.song(size_t(slot.cached));
            finish(song, m_cached.path(size_t(slot.cached)), m_cached.fileSize(size_t(slot.cached)));
            sink(std::move(song));
            // The library file behind this song is done with: it gives way as the sink grows.
            m_cached.releaseBefore(size_t(slot.cached));
        }
    }
    m_cached.releaseBefore(m_cached.size());
}

void MusicFolderPass::finish(MusicLibraryItem &song, QByteArrayView path, qint64 fileSize)
{
    ++m_report.songs;
    song.hasPersistentID = true;
    song.mediaKind = MusicLibraryItem::MediaKind::Song;
    song.location = MusicLibraryItem::fileAddress(path);
    song.fileSize = fileSize;
    // The library file keeps the artist and album as the tags give them, and the title a file
    // without one was given (its file name) with where it came from. A title tag that spells
    // the file's name ("Artist/Album/Title.flac") is the tags' all the same. The file cannot
    // tell it of a compilation's song (MusicFolderCache.h), so for one it is not known on the
    // pass that reads the file either, and the song is the same on every pass: where it is
    // not known, a title that is the file's name is taken for made up, as older builds took
    // every such title, and the song is kept apart from its namesakes, shown twice rather
    // than hidden.
    const MusicLibraryItem::TitleSource source =
        song.isCompilation ? MusicLibraryItem::TitleSource::NotKnown : song.titleSource;
    const bool madeUpTitle = source == MusicLibraryItem::TitleSource::FileName
        || (source == MusicLibraryItem::TitleSource::NotKnown && song.title == QFile::decodeName(baseName(path).toByteArray()));
    song.hasMadeUpName = madeUpTitle || song.artistName.isEmpty() || song.albumTitle.isEmpty();
    mendTitleFromName(song.title, path);
    if (song.artistName.isEmpty())
        song.artistName = song.albumArtist.isEmpty() ? unknownArtist() : song.albumArtist;
    if (song.albumTitle.isEmpty())
        song.albumTitle = unknownAlbum();
}
