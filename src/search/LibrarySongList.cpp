#include "search/LibrarySongList.h"

#include "platform/Logging.h"
#include "platform/MusicLibrary.h"

#include <QHash>
#include <algorithm>

namespace {

size_t trackHash(const QString &foldedTitle, const QString &foldedAlbum)
{
    return qHashMulti(0, foldedTitle, foldedAlbum);
}

size_t albumHash(const QString &foldedAlbum)
{
    return qHash(foldedAlbum, 0);
}

bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString LibrarySongList::foldedText(const QString &text)
{
    // ASCII text is its own canonical form: folding alone suffices, and it is most of a
    // library.
    if (isAscii(text))
        return text.toCaseFolded();
    // toCaseFolded() alone is Unicode's simple folding, which leaves "ß" apart from "SS";
    // upper-casing first applies the full mappings (ß to SS, ligatures split), so the result
    // is full case folding.
    return text.normalized(QString::NormalizationForm_D).toUpper().toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool LibrarySongList::equalIgnoringCase(const QString &a, const QString &b)
{
    if (a.size() == b.size() && a.compare(b, Qt::CaseSensitive) == 0)
        return true;
    return foldedText(a) == foldedText(b);
}

LibrarySongList::LibrarySongList(QList<MusicLibraryItem> songs)
    : m_songs(std::move(songs))
{
    m_trackIndex.reserve(size_t(m_songs.size()));
    m_albumIndex.reserve(size_t(m_songs.size()));
    // Albums repeat for every song: fold each distinct title once.
    QHash<QString, QString> foldedAlbums;
    for (qsizetype i = 0; i < m_songs.size(); ++i) {
        const MusicLibraryItem &song = m_songs.at(i);
        if (song.albumTitle.isNull())
            continue; // a song without album title matches no look-up
        auto folded = foldedAlbums.constFind(song.albumTitle);
        if (folded == foldedAlbums.constEnd())
            folded = foldedAlbums.insert(song.albumTitle, foldedText(song.albumTitle));
        m_albumIndex.emplace_back(albumHash(folded.value()), i);
        if (!song.title.isNull())
            m_trackIndex.emplace_back(trackHash(foldedText(song.title), folded.value()), i);
    }
    // Pairs sort by hash, then by index: equal hashes stay in list order.
    std::sort(m_trackIndex.begin(), m_trackIndex.end());
    std::sort(m_albumIndex.begin(), m_albumIndex.end());
}

QList<MusicLibraryItem> LibrarySongList::playableSongs(const QList<MusicLibraryItem> &items)
{
    QList<MusicLibraryItem> songs;
    songs.reserve(items.size());
    for (const MusicLibraryItem &item : items) {
        if (item.mediaKind != MusicLibraryItem::MediaKind::Song || item.isUserDisabled)
            continue;
        if (item.title.isNull() || !item.hasPersistentID || item.albumTitle.isNull() || item.artistName.isNull())
            continue;
        songs.append(item);
    }
    songs.squeeze();
    return songs;
}

std::shared_ptr<const LibrarySongList> LibrarySongList::loadFromLibrary()
{
    // A library that cannot be opened gives the empty list; the reader logs why, once.
    const std::unique_ptr<MusicLibrary> library = MusicLibrary::open(QLatin1String(MusicLibrary::kAPIVersion));
    if (!library)
        return std::make_shared<const LibrarySongList>();
    return std::make_shared<const LibrarySongList>(playableSongs(library->allMediaItems()));
}

bool LibrarySongList::artistMatches(const MusicLibraryItem &song, const QString &foldedArtist)
{
    // The artist's name is compared first, then the album artist; absent ones are the empty
    // text, so an empty artist name matches a song that has neither.
    if (foldedText(song.artistName) == foldedArtist)
        return true;
    return foldedText(song.albumArtist) == foldedArtist;
}

const MusicLibraryItem *LibrarySongList::firstTrackMatch(const QString &title, const QString &artistName,
                                                         const QString &albumTitle) const
{
    const QString foldedTitle = foldedText(title);
    const QString foldedAlbum = foldedText(albumTitle);
    const QString foldedArtist = foldedText(artistName);
    const size_t hash = trackHash(foldedTitle, foldedAlbum);
    auto it = std::lower_bound(m_trackIndex.begin(), m_trackIndex.end(), HashEntry(hash, 0));
    for (; it != m_trackIndex.end() && it->first == hash; ++it) {
        const MusicLibraryItem &song = m_songs.at(it->second);
        if (foldedText(song.title) == foldedTitle && artistMatches(song, foldedArtist)
            && foldedText(song.albumTitle) == foldedAlbum)
            return &song;
    }
    return nullptr;
}

bool LibrarySongList::containsAlbum(const QString &albumTitle, const QString &artistName) const
{
    const QString foldedAlbum = foldedText(albumTitle);
    const QString foldedArtist = foldedText(artistName);
    const size_t hash = albumHash(foldedAlbum);
    auto it = std::lower_bound(m_albumIndex.begin(), m_albumIndex.end(), HashEntry(hash, 0));
    for (; it != m_albumIndex.end() && it->first == hash; ++it) {
        const MusicLibraryItem &song = m_songs.at(it->second);
        if (foldedText(song.albumTitle) == foldedAlbum && artistMatches(song, foldedArtist))
            return true;
    }
    return false;
}
