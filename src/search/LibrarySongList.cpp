#include "search/LibrarySongList.h"

#include "platform/EmbeddedArtwork.h"
#include "platform/MusicLibrary.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace {

size_t trackHash(const QString &foldedTitle, const QString &foldedAlbum)
{
    return qHashMulti(0, foldedTitle, foldedAlbum);
}

size_t albumHash(const QString &foldedAlbum)
{
    return qHash(foldedAlbum, 0);
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isPlayable(const MusicLibraryItem &item)
{
    return item.mediaKind == MusicLibraryItem::MediaKind::Song && !item.isUserDisabled && !item.title.isNull()
        && item.hasPersistentID && !item.albumTitle.isNull() && !item.artistName.isNull();
}

// File addresses are nearly always percent-encoded ASCII: copied byte by byte, without the
// temporary a UTF-8 conversion makes.
void appendUtf8(QByteArray &out, const QString &text)
{
    if (!isAscii(text)) {
        out.append(text.toUtf8());
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *bytes = out.data() + start;
    for (QChar c : text)
        *bytes++ = char(c.unicode());
}

quint32 poolPosition(qsizetype size)
{
    // Positions are 32 bits wide: a library would need billions of characters of titles or
    // addresses to reach the limit.
    if (size > qsizetype(std::numeric_limits<quint32>::max()))
        qFatal("library song list too large");
    return quint32(size);
}

} // namespace

LibrarySongList::LibrarySongList()
    : LibrarySongList(QList<MusicLibraryItem>())
{
}

LibrarySongList::LibrarySongList(QList<MusicLibraryItem> songs, ArtworkReader artworkReader)
    : m_artworkReader(std::move(artworkReader))
{
    const auto count = size_t(songs.size());
    m_songs.reserve(count);
    m_titleStarts.reserve(count + 1);
    m_locationStarts.reserve(count + 1);
    for (const MusicLibraryItem &item : std::as_const(songs)) {
        Song song;
        song.persistentID = item.persistentID;
        song.totalTime = item.totalTime;
        song.trackNumber = item.trackNumber;
        song.discNumber = item.discNumber;
        song.artist = m_texts.intern(item.artistName);
        song.album = m_texts.intern(item.albumTitle);
        song.albumArtist = m_texts.intern(item.albumArtist);
        song.kind = m_texts.intern(item.kind);
        song.mediaKind = quint8(item.mediaKind);
        song.flags = (item.isCompilation ? kCompilation : 0) | (item.hasPersistentID ? kHasPersistentID : 0)
            | (item.isUserDisabled ? kUserDisabled : 0) | (item.title.isNull() ? 0 : kHasTitle)
            | (item.location.isNull() ? 0 : kHasLocation);
        m_titleStarts.push_back(poolPosition(qsizetype(m_titles.size())));
        m_titles.append(reinterpret_cast<const char16_t *>(item.title.utf16()), size_t(item.title.size()));
        m_locationStarts.push_back(poolPosition(m_locations.size()));
        appendUtf8(m_locations, item.location);
        m_songs.push_back(song);
    }
    m_titleStarts.push_back(poolPosition(qsizetype(m_titles.size())));
    m_locationStarts.push_back(poolPosition(m_locations.size()));
    // The items are no longer needed: let them go before the indexes are built.
    songs = QList<MusicLibraryItem>();
    m_texts.finishInterning();
    m_titles.shrink_to_fit();
    m_locations.squeeze();

    // The play-key look-ups' hash tables.
    m_foldedTexts.reserve(size_t(m_texts.size()));
    for (qsizetype id = 0; id < m_texts.size(); ++id)
        m_foldedTexts.push_back(foldedText(m_texts.text(LibraryTextTable::Id(id))));
    m_trackIndex.reserve(count);
    m_albumIndex.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Song &song = m_songs[i];
        if (song.album == LibraryTextTable::kNull)
            continue; // a song without album title matches no look-up
        const QString &foldedAlbum = m_foldedTexts[song.album];
        m_albumIndex.emplace_back(albumHash(foldedAlbum), qsizetype(i));
        if (song.flags & kHasTitle)
            m_trackIndex.emplace_back(trackHash(foldedText(title(qsizetype(i))), foldedAlbum), qsizetype(i));
    }
    // Pairs sort by hash, then by index: equal hashes stay in list order.
    std::sort(m_trackIndex.begin(), m_trackIndex.end());
    std::sort(m_albumIndex.begin(), m_albumIndex.end());

    m_searchIndex.build(*this);
}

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

QList<MusicLibraryItem> LibrarySongList::playableSongs(const QList<MusicLibraryItem> &items)
{
    QList<MusicLibraryItem> songs;
    songs.reserve(items.size());
    for (const MusicLibraryItem &item : items) {
        if (isPlayable(item))
            songs.append(item);
    }
    songs.squeeze();
    return songs;
}

std::shared_ptr<const LibrarySongList> LibrarySongList::loadFromLibrary()
{
    // A library that cannot be opened gives the empty list; the reader logs why, once.
    std::unique_ptr<MusicLibrary> library = MusicLibrary::open(QLatin1String(MusicLibrary::kAPIVersion));
    if (!library)
        return std::make_shared<const LibrarySongList>();
    QList<MusicLibraryItem> items = library->allMediaItems();
    // With the library gone the list is ours alone, so leaving out what is not playable
    // happens in place, without a second list of 100,000 items.
    library.reset();
    items.removeIf([](const MusicLibraryItem &item) { return !isPlayable(item); });
    // The picture is read from the song's own file, as the library reader reads it; the
    // reader itself is not kept, since it holds every item of the library.
    return std::make_shared<const LibrarySongList>(std::move(items), [](const MusicLibraryItem &song) {
        const QString path = song.localFilePath();
        return path.isNull() ? QImage() : EmbeddedArtwork::read(path);
    });
}

QStringView LibrarySongList::titleView(qsizetype index) const
{
    const size_t start = m_titleStarts[size_t(index)];
    return QStringView(m_titles.data() + start, qsizetype(m_titleStarts[size_t(index) + 1] - start));
}

QString LibrarySongList::title(qsizetype index) const
{
    if (!(m_songs[size_t(index)].flags & kHasTitle))
        return QString();
    return titleView(index).toString();
}

QString LibrarySongList::location(qsizetype index) const
{
    if (!(m_songs[size_t(index)].flags & kHasLocation))
        return QString();
    const qsizetype start = m_locationStarts[size_t(index)];
    const QString text = QString::fromUtf8(m_locations.constData() + start, m_locationStarts[size_t(index) + 1] - start);
    // An empty address stays an (empty, not null) address.
    return text.isNull() ? QLatin1String("") : text;
}

MusicLibraryItem LibrarySongList::song(qsizetype index) const
{
    const Song &song = m_songs[size_t(index)];
    MusicLibraryItem item;
    item.title = title(index);
    item.artistName = m_texts.text(song.artist);
    item.albumTitle = m_texts.text(song.album);
    item.albumArtist = m_texts.text(song.albumArtist);
    item.kind = m_texts.text(song.kind);
    item.location = location(index);
    item.persistentID = song.persistentID;
    item.totalTime = song.totalTime;
    item.trackNumber = song.trackNumber;
    item.discNumber = song.discNumber;
    item.mediaKind = MusicLibraryItem::MediaKind(song.mediaKind);
    item.hasPersistentID = song.flags & kHasPersistentID;
    item.isCompilation = song.flags & kCompilation;
    item.isUserDisabled = song.flags & kUserDisabled;
    return item;
}

QList<MusicLibraryItem> LibrarySongList::songs() const
{
    QList<MusicLibraryItem> items;
    items.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        items.append(song(i));
    return items;
}

QImage LibrarySongList::artworkImage(qsizetype index) const
{
    return m_artworkReader ? m_artworkReader(song(index)) : QImage();
}

const QString &LibrarySongList::foldedTableText(LibraryTextTable::Id id) const
{
    static const QString empty = QLatin1String("");
    return id == LibraryTextTable::kNull ? empty : m_foldedTexts[id];
}

bool LibrarySongList::artistMatches(qsizetype index, const QString &foldedArtist) const
{
    // The artist's name is compared first, then the album artist; absent ones are the empty
    // text, so an empty artist name matches a song that has neither.
    const Song &song = m_songs[size_t(index)];
    return foldedTableText(song.artist) == foldedArtist || foldedTableText(song.albumArtist) == foldedArtist;
}

std::optional<MusicLibraryItem> LibrarySongList::firstTrackMatch(const QString &title, const QString &artistName,
                                                                 const QString &albumTitle) const
{
    const QString foldedTitle = foldedText(title);
    const QString foldedAlbum = foldedText(albumTitle);
    const QString foldedArtist = foldedText(artistName);
    const size_t hash = trackHash(foldedTitle, foldedAlbum);
    auto it = std::lower_bound(m_trackIndex.begin(), m_trackIndex.end(), HashEntry(hash, 0));
    for (; it != m_trackIndex.end() && it->first == hash; ++it) {
        const qsizetype index = it->second;
        if (foldedTableText(m_songs[size_t(index)].album) == foldedAlbum && artistMatches(index, foldedArtist)
            && foldedText(this->title(index)) == foldedTitle)
            return song(index);
    }
    return std::nullopt;
}

bool LibrarySongList::containsAlbum(const QString &albumTitle, const QString &artistName) const
{
    const QString foldedAlbum = foldedText(albumTitle);
    const QString foldedArtist = foldedText(artistName);
    const size_t hash = albumHash(foldedAlbum);
    auto it = std::lower_bound(m_albumIndex.begin(), m_albumIndex.end(), HashEntry(hash, 0));
    for (; it != m_albumIndex.end() && it->first == hash; ++it) {
        if (foldedTableText(m_songs[size_t(it->second)].album) == foldedAlbum && artistMatches(it->second, foldedArtist))
            return true;
    }
    return false;
}
