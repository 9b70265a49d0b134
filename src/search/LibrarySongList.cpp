#include "search/LibrarySongList.h"

#include "platform/Fnv1a.h"
#include "platform/MemoryAdvice.h"
#include "platform/MusicLibrary.h"
#include "platform/WorkerThread.h"
#include "search/LibrarySearchStage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The form in which two addresses of one file compare equal, whatever their spelling
// ("file://localhost/...", "file:///...", percent-encoded or not): the canonical address of a
// local file, the fully encoded address of anything else.
QString comparableAddress(const QString &address)
{
    const QString local = MusicLibraryItem::localFileAddress(address);
    return local.isNull() ? QUrl(address).toString(QUrl::FullyEncoded) : local;
}

quint32 pairHash(QStringView foldedAlbum, QStringView foldedArtist)
{
    // 32 bits are plenty to keep the walks short; every candidate is compared in full.
    return quint32(qHashMulti(0, foldedAlbum, foldedArtist));
}

bool isAscii(QStringView text)
{
    char16_t seen = 0;
    for (const QChar c : text)
        seen |= c.unicode();
    return seen < 0x80;
}

bool isPlayable(const MusicLibraryItem &item)
{
    return item.mediaKind == MusicLibraryItem::MediaKind::Song && !item.isUserDisabled && !item.title.isNull()
        && item.hasPersistentID && !item.albumTitle.isNull() && !item.artistName.isNull();
}

// File addresses are nearly always percent-encoded ASCII: copied unit by unit in one pass
// that also notes whether any unit lay beyond ASCII (then the UTF-8 conversion is made).
void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + size);
    char *bytes = out.data() + start;
    const char16_t *units = text.utf16();
    char16_t seen = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    __m128i seenUnits = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        seenUnits = _mm_or_si128(seenUnits, eight);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(bytes + i), _mm_packus_epi16(eight, eight));
    }
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), seenUnits);
    for (const char16_t lane : lanes)
        seen |= lane;
#endif
    for (; i < size; ++i) {
        seen |= units[i];
        bytes[i] = char(units[i]);
    }
    if (seen >= 0x80) {
        out.resize(start);
        out.append(text.toUtf8());
    }
}

int hexDigit(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

// The bytes of `path` percent-decoded into `out`; -1 when it holds a unit beyond ASCII or a
// '%' without two hexadecimal digits after it, or does not fit.
qsizetype decodeAsciiPath(QStringView path, char *out, size_t room)
{
    size_t size = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        if (unit >= 0x80 || size == room)
            return -1;
        if (unit != u'%') {
            out[size++] = char(unit);
            continue;
        }
        const int high = i + 2 < path.size() ? hexDigit(path[i + 1].unicode()) : -1;
        const int low = high >= 0 ? hexDigit(path[i + 2].unicode()) : -1;
        if (low < 0)
            return -1;
        out[size++] = char(high << 4 | low);
        i += 2;
    }
    return qsizetype(size);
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
    : LibrarySongList(Building(), std::move(artworkReader))
{
    reserve(songs);
    for (const MusicLibraryItem &item : std::as_const(songs))
        addSong(item);
    // The items are no longer needed: let them go before the indexes are built.
    songs = QList<MusicLibraryItem>();
    finishSongs();
}

LibrarySongList::LibrarySongList(Building, ArtworkReader artworkReader)
    : m_artworkReader(std::move(artworkReader))
{
}

void LibrarySongList::reserve(const QList<MusicLibraryItem> &songs)
{
    qsizetype titleUnits = 0, nameUnits = 0;
    for (const MusicLibraryItem &item : songs) {
        titleUnits += item.title.size();
        nameUnits += item.location.size() - item.location.lastIndexOf(QLatin1Char('/')) - 1;
    }
    // One byte a unit: addresses are percent-encoded ASCII.
    reserve(size_t(songs.size()), size_t(titleUnits), nameUnits);
}

void LibrarySongList::reserve(size_t songs, size_t titleUnits, qsizetype nameBytes)
{
    // The pools are sized once: grown song by song they would be copied over and over, each
    // time into memory never touched before, which is what a load costs most.
    m_songs.reserve(songs);
    m_titleStarts.reserve(songs + 1);
    m_locationStarts.reserve(songs + 1);
    m_locationFolders.reserve(songs);
    m_titles.reserve(titleUnits);
    m_locations.reserve(nameBytes);
    m_searchIndex.reserve(songs, titleUnits);
    // Filling the pools touches megabytes of fresh memory, page by page.
    MemoryAdvice::preferHugePages(m_songs.data(), m_songs.capacity() * sizeof(Song));
    MemoryAdvice::preferHugePages(m_titles.data(), m_titles.capacity() * sizeof(char16_t));
    MemoryAdvice::preferHugePages(m_locations.constData(), size_t(m_locations.capacity()));
}

void LibrarySongList::reserveForDocument(qint64 documentBytes)
{
    // A library file bounds what its songs hold: an item takes well over 600 bytes of the
    // file, its title a small share of them and its address about a tenth, the file's name
    // in it less. Room reserved and never used is never touched either, so it costs address
    // space, not memory; a guess too small only lets the pools grow as they would have.
    if (documentBytes <= 0)
        return;
    reserve(size_t(documentBytes / 600) + 1, size_t(documentBytes / 64), qsizetype(documentBytes / 16));
}

void LibrarySongList::reserveForMusicFolderCache(qint64 cacheBytes)
{
    // The music folder's cache bounds its songs the same way: an entry takes well over 64
    // bytes of it, its title's UTF-8 is in it, and its file's name in its address is about as
    // long as in its path, a small share of the entry (longer for names beyond ASCII, which
    // are percent-encoded: the pool grows then).
    if (cacheBytes <= 0)
        return;
    reserve(size_t(cacheBytes / 64) + 1, size_t(cacheBytes / 4), qsizetype(cacheBytes / 4));
}

void LibrarySongList::addSong(const MusicLibraryItem &item)
{
    auto intern = [this](const QString &text, int field) {
        RecentText &last = m_recentTexts[field];
        // Empty texts are left out: a null and an empty text share the same static storage.
        if (text.isEmpty() || text.constData() != last.text.constData() || text.size() != last.text.size())
            last = {text, m_texts.intern(text)};
        return last.id;
    };
    Song song;
    song.persistentID = item.persistentID;
    song.totalTime = item.totalTime;
    song.trackNumber = item.trackNumber;
    song.discNumber = item.discNumber;
    song.artist = intern(item.artistName, 0);
    song.album = intern(item.albumTitle, 1);
    song.albumArtist = intern(item.albumArtist, 2);
    song.kind = intern(item.kind, 3);
    song.mediaKind = quint8(item.mediaKind);
    song.sizeClass = sizeClass(item.fileSize);
    song.flags = (item.isCompilation ? kCompilation : 0) | (item.hasPersistentID ? kHasPersistentID : 0)
        | (item.isUserDisabled ? kUserDisabled : 0) | (item.title.isNull() ? 0 : kHasTitle)
        | (item.location.isNull() ? 0 : kHasLocation) | (item.hasMadeUpName ? kMadeUpName : 0);
    m_titleStarts.push_back(poolPosition(qsizetype(m_titles.size())));
    m_titles.append(reinterpret_cast<const char16_t *>(item.title.utf16()), size_t(item.title.size()));
    // The address in two pieces: its folder's, up to its last '/', kept once for every song
    // in the folder, and the file's name.
    const qsizetype nameStart = item.location.lastIndexOf(QLatin1Char('/')) + 1;
    m_locationFolders.push_back(folderId(QStringView(item.location).first(nameStart)));
    m_locationStarts.push_back(poolPosition(m_locations.size()));
    appendUtf8(m_locations, QStringView(item.location).sliced(nameStart));
    m_searchIndex.addTitle(item.title);
    m_songs.push_back(song);
}

quint16 LibrarySongList::sizeClass(qint64 bytes)
{
    constexpr int kMantissaBits = 11;
    constexpr quint16 kLargest = 0xFFFF;
    if (bytes <= 0)
        return 0;
    const quint64 size = quint64(bytes);
    const int width = std::bit_width(size);
    if (width <= kMantissaBits)
        return quint16(size); // below 2048: exact
    // The magnitude above the exact range, then the 11 bits below the size's leading one:
    // classes grow with the size, each twice as wide as the one 2048 classes before it.
    const int shift = width - kMantissaBits - 1;
    const quint64 magnitude = quint64(shift) + 1;
    if (magnitude > (kLargest >> kMantissaBits))
        return kLargest;
    return quint16((magnitude << kMantissaBits) | ((size >> shift) & ((1u << kMantissaBits) - 1)));
}

quint32 LibrarySongList::folderId(QStringView folder)
{
    QByteArray &utf8 = m_folderUtf8;
    utf8.resize(0);
    appendUtf8(utf8, folder);
    // Songs of one folder mostly follow one another: the folder of the song before is
    // recognised without a look-up.
    if (m_lastFolderId != kNoFolder && folderView(m_lastFolderId) == QByteArrayView(utf8))
        return m_lastFolderId;
    const size_t hash = qHash(utf8);
    quint32 id = kNoFolder;
    for (auto it = m_folderIds.constFind(hash); it != m_folderIds.cend() && it.key() == hash; ++it) {
        if (folderView(*it) == QByteArrayView(utf8)) {
            id = *it;
            break;
        }
    }
    if (id == kNoFolder) {
        id = quint32(m_folderStarts.size() - 1);
        m_folders.append(utf8);
        m_folderStarts.push_back(poolPosition(m_folders.size()));
        m_folderIds.insert(hash, id);
    }
    m_lastFolderId = id;
    return id;
}

QByteArrayView LibrarySongList::folderView(quint32 id) const
{
    return QByteArrayView(m_folders.constData() + m_folderStarts[id], m_folderStarts[id + 1] - m_folderStarts[id]);
}

QString LibrarySongList::folderPath(quint32 folder) const
{
    const QString address = QString::fromUtf8(folderView(folder));
    const QByteArray path = MusicLibraryItem::localFilePathBytes(address);
    return path.isNull() ? address : QFile::decodeName(path);
}

void LibrarySongList::finishSongs()
{
    const size_t count = m_songs.size();
    m_titleStarts.push_back(poolPosition(qsizetype(m_titles.size())));
    m_locationStarts.push_back(poolPosition(m_locations.size()));
    m_lastFolderId = kNoFolder;
    m_folderUtf8 = QByteArray();
    m_folderIds = QMultiHash<size_t, quint32>();
    m_folders.squeeze();
    for (RecentText &recent : m_recentTexts)
        recent = RecentText();
    m_texts.finishInterning();

    // The play-key look-ups' hash table: every song under (album, artist) and, when that
    // differs, under (album, album artist).
    m_foldedStarts.reserve(size_t(m_texts.size()) + 1);
    for (qsizetype id = 0; id < m_texts.size(); ++id) {
        m_foldedStarts.push_back(poolPosition(qsizetype(m_foldedTexts.size())));
        const QString folded = foldedText(m_texts.text(LibraryTextTable::Id(id)));
        m_foldedTexts.append(reinterpret_cast<const char16_t *>(folded.utf16()), size_t(folded.size()));
    }
    m_foldedStarts.push_back(poolPosition(qsizetype(m_foldedTexts.size())));
    m_foldedTexts.shrink_to_fit();
    m_pairIndex.reserve(count + count / 2);
    for (size_t i = 0; i < count; ++i) {
        const Song &song = m_songs[i];
        if (song.album == LibraryTextTable::kNull)
            continue; // a song without album title matches no look-up
        const QStringView foldedAlbum = foldedTableText(song.album);
        const QStringView foldedArtist = foldedTableText(song.artist);
        const QStringView foldedAlbumArtist = foldedTableText(song.albumArtist);
        m_pairIndex.emplace_back(pairHash(foldedAlbum, foldedArtist), qint32(i));
        if (foldedAlbumArtist != foldedArtist)
            m_pairIndex.emplace_back(pairHash(foldedAlbum, foldedAlbumArtist), qint32(i));
    }
    // Pairs sort by hash, then by index: equal hashes stay in list order.
    std::sort(m_pairIndex.begin(), m_pairIndex.end());
    m_pairIndex.shrink_to_fit();

    m_fileIndex.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (m_songs[i].flags & kHasLocation)
            m_fileIndex.emplace_back(fileHash(location(qsizetype(i))), qint32(i));
    }
    std::sort(m_fileIndex.begin(), m_fileIndex.end());

    m_searchIndex.build(*this);
}

quint64 LibrarySongList::fileHash(QStringView address)
{
    // Equal for any two spellings of one file's address (comparableAddress), without QUrl's
    // cost: the path of a "file:" address with an empty or "localhost" host, up to its query
    // or fragment, percent-decoded to its bytes and, where it holds "." or ".." segments,
    // doubled slashes or a slash at its end, cleaned as localFilePathBytes cleans it. Any
    // other address is hashed as it stands. Unequal addresses may share a hash; songOfFile
    // compares its candidates in full.
    QStringView path;
    if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        QStringView rest = address.sliced(5);
        if (rest.startsWith(QLatin1String("//"))) {
            const qsizetype slash = rest.indexOf(QLatin1Char('/'), 2);
            const QStringView host = slash < 0 ? QStringView() : rest.sliced(2, slash - 2);
            if (slash >= 0 && (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0))
                path = rest.sliced(slash);
        } else if (rest.startsWith(QLatin1Char('/'))) {
            path = rest;
        }
    }
    QByteArray bytes;
    if (path.isNull()) {
        bytes = address.toUtf8();
    } else {
        for (qsizetype i = 0; i < path.size(); ++i) {
            if (path[i] == QLatin1Char('?') || path[i] == QLatin1Char('#')) {
                path.truncate(i);
                break;
            }
        }
        // Nearly every address is percent-encoded ASCII, as a load makes one for each song:
        // decoded on the stack and hashed there (QByteArray's decoding, with its copies, made
        // a load slower; MusicFolderLibrary::fileAddress says by how much). Anything else
        // takes the general way, whose result is the same.
        char decoded[1024];
        if (const qsizetype size = decodeAsciiPath(path, decoded, sizeof decoded); size >= 0) {
            const std::string_view plain(decoded, size_t(size));
            if (plain.find("//") == plain.npos && plain.find("/./") == plain.npos && plain.find("/../") == plain.npos
                && !plain.ends_with("/.") && !plain.ends_with("/..") && (plain.size() < 2 || !plain.ends_with('/')))
                return Fnv1a::ofBytes(plain);
        }
        // The bytes the address names, as comparableAddress sees them (never through text,
        // which would lose a name that is not UTF-8).
        bytes = MusicLibraryItem::localFilePathBytes(address.toString());
        if (bytes.isNull())
            bytes = address.toUtf8();
    }
    return Fnv1a::ofBytes(std::string_view(bytes.constData(), size_t(bytes.size())));
}

std::optional<qsizetype> LibrarySongList::songOfFile(const QString &address) const
{
    const quint64 hash = fileHash(address);
    auto it = std::lower_bound(m_fileIndex.begin(), m_fileIndex.end(), std::make_pair(hash, qint32(-1)));
    QString wanted;
    for (; it != m_fileIndex.end() && it->first == hash; ++it) {
        if (wanted.isNull())
            wanted = comparableAddress(address);
        if (comparableAddress(location(it->second)) == wanted)
            return it->second;
    }
    return std::nullopt;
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
    // The picture is read from the song's own file (or beside it), as the library reader
    // reads it.
    // The source is decided once, for the songs and their pictures alike.
    const MusicLibrary::Reading reading = MusicLibrary::prepareRead();
    auto artwork = [source = reading.source](const MusicLibraryItem &song) {
        const QByteArray path = song.localFilePathBytes();
        return path.isNull() ? QImage() : MusicLibrary::artworkForFile(source, path);
    };
    // The songs are taken in as the reader reads them: no list of every item of the library
    // is ever held. The text table holds the storages it knows texts by while it interns,
    // so a text the reader lets go cannot lend its storage to another.
    std::shared_ptr<LibrarySongList> list(new LibrarySongList(Building(), artwork));
    // A music folder's library file is sized once it is readied: on the first start after an
    // upgrade it is still at the former place until then.
    if (reading.source == MusicLibrary::Source::LibraryFile)
        list->reserveForDocument(QFileInfo(reading.file).size());
    else
        list->reserveForMusicFolderCache(QFileInfo(reading.file).size());
    // A read on a worker stops when the worker does (the program quits), as early as it can.
    const bool read = MusicLibrary::readMediaItems(
        QLatin1String(MusicLibrary::kAPIVersion), reading,
        [&list](MusicLibraryItem &&item) {
            if (isPlayable(item))
                list->addSong(item);
        },
        nullptr, WorkerThread::currentStopToken());
    // A library that cannot be read gives the empty list (the reader logs why, once), also
    // when the damage showed only after some songs had come.
    if (!read)
        list = std::make_shared<LibrarySongList>();
    else
        list->finishSongs();
#ifdef __GLIBC__
    // Reading a large library leaves tens of megabytes of freed items scattered through the
    // heap, which the allocator keeps unless asked: hand them back to the system.
    malloc_trim(0);
#endif
    return list;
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
    const QByteArrayView folder = folderView(m_locationFolders[size_t(index)]);
    const QByteArrayView name(m_locations.constData() + start, m_locationStarts[size_t(index) + 1] - start);
    QVarLengthArray<char, 1024> address(folder.size() + name.size());
    std::memcpy(address.data(), folder.data(), size_t(folder.size()));
    std::memcpy(address.data() + folder.size(), name.data(), size_t(name.size()));
    const QString text = QString::fromUtf8(address.constData(), address.size());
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
    // Its size is not kept, only its class (fileSizeClass): the item's is not known.
    item.mediaKind = MusicLibraryItem::MediaKind(song.mediaKind);
    item.hasPersistentID = song.flags & kHasPersistentID;
    item.isCompilation = song.flags & kCompilation;
    item.isUserDisabled = song.flags & kUserDisabled;
    item.hasMadeUpName = song.flags & kMadeUpName;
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

QStringView LibrarySongList::foldedTableText(LibraryTextTable::Id id) const
{
    if (id == LibraryTextTable::kNull)
        return {};
    return QStringView(m_foldedTexts.data() + m_foldedStarts[id], qsizetype(m_foldedStarts[id + 1] - m_foldedStarts[id]));
}

bool LibrarySongList::artistMatches(qsizetype index, QStringView foldedArtist) const
{
    // The artist's name is compared first, then the album artist; absent ones are the empty
    // text, so an empty artist name matches a song that has neither.
    const Song &song = m_songs[size_t(index)];
    return foldedTableText(song.artist) == foldedArtist || foldedTableText(song.albumArtist) == foldedArtist;
}

template <typename Visit>
bool LibrarySongList::visitPair(QStringView foldedAlbum, QStringView foldedArtist, Visit visit) const
{
    const quint32 hash = pairHash(foldedAlbum, foldedArtist);
    auto it = std::lower_bound(m_pairIndex.begin(), m_pairIndex.end(), HashEntry(hash, 0));
    for (; it != m_pairIndex.end() && it->first == hash; ++it) {
        const qsizetype index = it->second;
        if (foldedTableText(m_songs[size_t(index)].album) == foldedAlbum && artistMatches(index, foldedArtist)
            && visit(index))
            return true;
    }
    return false;
}

template <typename Visit>
bool LibrarySongList::visitTrackMatches(const QString &title, const QString &artistName, const QString &albumTitle,
                                        Visit visit) const
{
    const QString foldedTitle = foldedText(title);
    // A song whose artist and album artist fold differently is indexed under both pairs; the
    // two entries can only meet under one hash by a collision, and then side by side.
    qsizetype last = -1;
    return visitPair(foldedText(albumTitle), foldedText(artistName), [&](qsizetype index) {
        if (index == last || !(m_songs[size_t(index)].flags & kHasTitle)
            || foldedText(this->title(index)) != foldedTitle)
            return false;
        last = index;
        return visit(index);
    });
}

std::optional<MusicLibraryItem> LibrarySongList::firstTrackMatch(const QString &title, const QString &artistName,
                                                                 const QString &albumTitle) const
{
    qsizetype found = -1;
    visitTrackMatches(title, artistName, albumTitle, [&](qsizetype index) {
        found = index;
        return true;
    });
    if (found < 0)
        return std::nullopt;
    return song(found);
}

std::vector<qsizetype> LibrarySongList::trackMatches(const QString &title, const QString &artistName,
                                                     const QString &albumTitle) const
{
    std::vector<qsizetype> matches;
    visitTrackMatches(title, artistName, albumTitle, [&](qsizetype index) {
        matches.push_back(index);
        return false;
    });
    return matches;
}

bool LibrarySongList::containsAlbum(const QString &albumTitle, const QString &artistName) const
{
    const QString foldedAlbum = foldedText(albumTitle);
    const QString foldedArtist = foldedText(artistName);
    // Each song is indexed under its artist name and its album artist, so the songs whose
    // album's artist has the name are among those visited.
    const bool found = visitPair(foldedAlbum, foldedArtist, [&](qsizetype index) {
        const Song &song = m_songs[size_t(index)];
        if (!m_texts.view(song.albumArtist).isEmpty())
            return foldedTableText(song.albumArtist) == foldedArtist;
        if (song.flags & kCompilation)
            return foldedArtist == foldedText(QLatin1String(kCompilationAlbumArtistName));
        return foldedTableText(song.artist) == foldedArtist;
    });
    if (found || foldedArtist != foldedText(QLatin1String(kCompilationAlbumArtistName)))
        return found;
    // A compilation's song without album artist: indexed under the empty album artist.
    return visitPair(foldedAlbum, QStringView(), [&](qsizetype index) {
        const Song &song = m_songs[size_t(index)];
        return (song.flags & kCompilation) && m_texts.view(song.albumArtist).isEmpty();
    });
}
