#include "search/LibraryAlbumDiscs.h"

#include "search/LibrarySongList.h"

#include <QCollator>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <limits>
#include <numeric>

namespace {

using Levels = std::span<const QStringView>;

// Paths as a person reads them, folder by folder: "Disc 2" before "Disc 10", a folder before
// the folders inside it and before a longer name it begins ("Night Ferry" before "Night Ferry
// (Remaster)"). Qt 6.4's collator compares code units in the C locale, numeric mode or not (a
// session with no language set): English stands in. Paths the collator reads alike are
// ordered by their code units, so that two paths are never in doubt.
class ReadingOrder
{
public:
    ReadingOrder()
        : m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale())
    {
        m_collator.setNumericMode(true);
    }

    int compare(Levels a, Levels b) const
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i) {
            if (const int order = m_collator.compare(a[i], b[i]); order != 0)
                return order;
        }
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        for (size_t i = 0; i < common; ++i) {
            if (const int order = a[i].compare(b[i]); order != 0)
                return order;
        }
        return 0;
    }

private:
    QCollator m_collator;
};

// One of the album's folders: its path's levels, and where its name begins among them.
struct Folder {
    QString path;
    QList<QStringView> levels; // views into `path`
    qsizetype nameLevel = 0;
    size_t songs = 0;

    Levels release() const { return Levels(levels.constData(), size_t(nameLevel)); }
    Levels name() const { return Levels(levels.constData() + nameLevel, size_t(levels.size() - nameLevel)); }
    QStringView nameText() const
    {
        return levels.isEmpty() ? QStringView() : QStringView(path).sliced(levels[nameLevel].data() - path.constData());
    }
};

// Folders joined into discs (a disjoint-set forest, by index).
class Joined
{
public:
    explicit Joined(size_t count)
        : m_parent(count)
    {
        std::iota(m_parent.begin(), m_parent.end(), size_t(0));
    }
    size_t root(size_t folder)
    {
        while (m_parent[folder] != folder)
            folder = m_parent[folder] = m_parent[m_parent[folder]];
        return folder;
    }
    void join(size_t a, size_t b) { m_parent[root(a)] = root(b); }

private:
    std::vector<size_t> m_parent;
};

} // namespace

LibraryAlbumDiscs::LibraryAlbumDiscs(const LibrarySongList &songs, std::span<const qsizetype> ofKey,
                                     const std::unordered_map<qsizetype, qsizetype> &keptFor)
    : m_songs(songs)
{
    // The album's folders, with the songs of each.
    std::unordered_map<quint32, size_t> indexOf;
    std::vector<Folder> folders;
    for (const qsizetype song : ofKey) {
        const auto [entry, added] = indexOf.try_emplace(songs.folderOf(song), folders.size());
        if (added)
            folders.push_back({songs.folderPath(songs.folderOf(song)), {}, 0, 0});
        ++folders[entry->second].songs;
    }
    const size_t count = folders.size();

    // Each folder's name: from the outermost of the album's folders above it (itself included)
    // on. Its folders above it looked up from the top, so an album in thousands of folders
    // ("Unknown Album") costs a look-up per level of each.
    QSet<QStringView> known;
    for (const Folder &folder : folders)
        known.insert(folder.path);
    for (Folder &folder : folders) {
        folder.levels = QStringView(folder.path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        folder.nameLevel = std::max<qsizetype>(folder.levels.size() - 1, 0);
        for (qsizetype level = 0; level + 1 < folder.levels.size(); ++level) {
            const QStringView name = folder.levels[level];
            if (known.contains(QStringView(folder.path).first(name.data() + name.size() - folder.path.constData()))) {
                folder.nameLevel = level;
                break;
            }
        }
    }

    // Discs: a folder all of whose songs have copies in another folder is that one's disc.
    Joined discs(count);
    std::unordered_map<qsizetype, std::vector<size_t>> recordings; // the folders of each, by the song kept
    for (const auto &[copy, kept] : keptFor)
        recordings[kept].push_back(indexOf.at(songs.folderOf(copy)));
    std::unordered_map<quint64, size_t> covered; // folder a, folder b: a's songs with a copy in b
    for (auto &[kept, where] : recordings) {
        where.push_back(indexOf.at(songs.folderOf(kept)));
        std::vector<size_t> places = where;
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        for (const size_t a : where) {
            for (const size_t b : places) {
                if (a != b)
                    ++covered[(quint64(a) << 32) | b];
            }
        }
    }
    for (const auto &[pair, songsCovered] : covered) {
        const size_t a = size_t(pair >> 32);
        if (songsCovered == folders[a].songs)
            discs.join(a, size_t(pair & 0xFFFFFFFFu));
    }

    // Each disc as its folder of the fewest levels, of equal levels the first read.
    const ReadingOrder reading;
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    std::vector<size_t> shownAs(count, kNone); // by a disc's root
    for (size_t folder = 0; folder < count; ++folder) {
        size_t &shown = shownAs[discs.root(folder)];
        if (shown == kNone || folders[folder].levels.size() < folders[shown].levels.size()
            || (folders[folder].levels.size() == folders[shown].levels.size()
                && reading.compare(folders[folder].levels, folders[shown].levels) < 0))
            shown = folder;
    }
    std::vector<size_t> discFolders; // each disc as the folder it is shown as
    for (const size_t shown : shownAs) {
        if (shown != kNone)
            discFolders.push_back(shown);
    }

    // Releases in reading order; each joins the first group before it that holds none of its
    // discs' names, else starts a group of its own.
    std::sort(discFolders.begin(), discFolders.end(), [&](size_t a, size_t b) {
        return reading.compare(folders[a].release(), folders[b].release()) < 0;
    });
    struct Group {
        std::vector<size_t> discs;
        QSet<QStringView> names;
    };
    std::vector<Group> groups;
    // For each name, the first group that does not hold it: the groups before it cannot take a
    // release of that name, so an album in thousands of folders of one name ("Unknown Album")
    // tries one group for each.
    QHash<QStringView, size_t> firstFree;
    for (size_t first = 0; first < discFolders.size();) {
        size_t end = first + 1;
        while (end < discFolders.size()
               && reading.compare(folders[discFolders[first]].release(), folders[discFolders[end]].release()) == 0)
            ++end;
        const auto holdsAName = [&](const Group &group) {
            for (size_t i = first; i < end; ++i) {
                if (group.names.contains(folders[discFolders[i]].nameText()))
                    return true;
            }
            return false;
        };
        size_t group = 0;
        for (size_t i = first; i < end; ++i)
            group = std::max(group, firstFree.value(folders[discFolders[i]].nameText(), 0));
        while (group < groups.size() && holdsAName(groups[group]))
            ++group;
        if (group == groups.size())
            groups.emplace_back();
        for (size_t i = first; i < end; ++i) {
            const QStringView name = folders[discFolders[i]].nameText();
            groups[group].discs.push_back(discFolders[i]);
            groups[group].names.insert(name);
            size_t &free = firstFree[name];
            while (free < groups.size() && groups[free].names.contains(name))
                ++free;
        }
        first = end;
    }

    // Each group's discs by name, then the release.
    std::vector<size_t> placeOfDisc(count);
    size_t place = 0;
    for (Group &group : groups) {
        std::sort(group.discs.begin(), group.discs.end(), [&](size_t a, size_t b) {
            const int byName = reading.compare(folders[a].name(), folders[b].name());
            return byName != 0 ? byName < 0 : reading.compare(folders[a].release(), folders[b].release()) < 0;
        });
        for (const size_t disc : group.discs)
            placeOfDisc[discs.root(disc)] = place++;
    }
    for (const auto &[folder, index] : indexOf)
        m_placeOfFolder.emplace(folder, placeOfDisc[discs.root(index)]);
}

size_t LibraryAlbumDiscs::place(qsizetype song) const
{
    return m_placeOfFolder.at(m_songs.folderOf(song));
}
