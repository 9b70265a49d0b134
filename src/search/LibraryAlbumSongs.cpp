#include "search/LibraryAlbumSongs.h"

#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <QStringView>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

bool hasAlbumArtist(const LibrarySongList &songs, qsizetype song)
{
    // An album artist written empty names no one (an empty Album Artist of a library file).
    return !songs.texts().view(songs.albumArtistId(song)).isEmpty();
}

// Two copies of one recording (one CD ripped to several formats) differ in length by their
// encoders' padding only. TagLib's lengths, as the music folder reads them, of one 44.1 kHz
// source of 12.4, 62.3, 100.3 and 240.0 s encoded with Debian 12's encoders, against the WAV:
// - 0 ms: AIFF, FLAC (flac, ffmpeg, GStreamer, SoX; Ogg FLAC), ALAC, WavPack, TTA, Musepack,
//   Vorbis (oggenc, ffmpeg, GStreamer, SoX), Opus (opusenc, ffmpeg, GStreamer), Speex (speexenc);
// - MP3: +28 to +39 by LAME (lame, CBR or VBR, ffmpeg), +54 to +65 by GStreamer's lamemp3enc
//   with xingmux, -24 to +10 by shine; MP2: +2 to +13 by ffmpeg;
// - AAC in M4A: +23 by ffmpeg and GStreamer's avenc_aac, -1 to -22 by voaacenc;
// - WMA by ffmpeg: +1 to +45; Speex by ffmpeg: -11.
// The widest spread between two copies of one source is 87 ms (240 s, GStreamer's MP3 against
// voaacenc's AAC): the tolerance is over twice that, and stays under the half second that
// parts two songs of one name ("Skit"s of 12.4 and 12.9 s). Lengths TagLib estimates from a
// bit rate are not covered, being off in proportion to the length: a VBR MP3 without Xing
// header (GStreamer's lamemp3enc alone: a fifth of its length) and twolame's MP2 (-346 ms at
// 240 s). Such a copy stays a song of its own: shown twice, never hidden.
constexpr quint32 kCopyLengthToleranceMs = 200;

bool withinCopyTolerance(quint32 a, quint32 b)
{
    if (a == 0 || b == 0)
        return false; // 0: not known, which tells nothing of the song
    return (a > b ? a - b : b - a) <= kCopyLengthToleranceMs;
}

// The key of the songs a song can be a copy of: its track number and artist.
quint64 numberAndArtist(const LibrarySongList &songs, qsizetype song)
{
    return (quint64(quint32(songs.trackNumber(song))) << 32) | songs.searchIndex().keyId(songs.artistId(song));
}

} // namespace

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, const QString &title, const QString &artistName,
                                     quint64 disc)
    : m_songs(songs)
    , m_titleKey(songs.searchIndex().keyIdOf(title, songs.texts()))
    , m_artistKey(songs.searchIndex().keyIdOf(artistName, songs.texts()))
    , m_disc(std::max<quint64>(disc, 1)) // an album from elsewhere may name no disc (0): the first
{
}

LibraryAlbumSongs::LibraryAlbumSongs(const LibrarySongList &songs, Id titleKey, Id artistKey, quint64 disc)
    : m_songs(songs)
    , m_titleKey(titleKey)
    , m_artistKey(artistKey)
    , m_disc(disc)
{
}

LibraryAlbumSongs::Id LibraryAlbumSongs::artistKeyOf(const LibrarySongList &songs, qsizetype song)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    if (hasAlbumArtist(songs, song))
        return index.keyId(songs.albumArtistId(song));
    if (songs.isCompilation(song))
        return index.compilationKeyId();
    return index.keyId(songs.artistId(song));
}

QString LibraryAlbumSongs::artistNameOf(const LibrarySongList &songs, qsizetype song)
{
    if (hasAlbumArtist(songs, song))
        return songs.albumArtist(song);
    if (songs.isCompilation(song))
        return QLatin1String(kCompilationAlbumArtistName);
    return songs.artistName(song);
}

bool LibraryAlbumSongs::holds(qsizetype song) const
{
    const LibrarySearchIndex &index = m_songs.searchIndex();
    return m_titleKey && m_artistKey && index.keyId(m_songs.albumId(song)) == *m_titleKey
        && LibrarySearchStage::discNumber(m_songs.discNumber(song)) == m_disc
        && artistKeyOf(m_songs, song) == *m_artistKey;
}

bool LibraryAlbumSongs::isSameRecording(const LibrarySongList &songs, qsizetype a, qsizetype b)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    return index.keyId(songs.albumId(a)) == index.keyId(songs.albumId(b))
        && LibrarySearchStage::discNumber(songs.discNumber(a)) == LibrarySearchStage::discNumber(songs.discNumber(b))
        && artistKeyOf(songs, a) == artistKeyOf(songs, b) && isCopy(songs, a, b);
}

std::span<const qint32> LibraryAlbumSongs::titleGroup() const
{
    return m_songs.searchIndex().albumGroup(*m_titleKey);
}

bool LibraryAlbumSongs::isCopy(const LibrarySongList &songs, qsizetype a, qsizetype b)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    return !songs.hasMadeUpName(a) && !songs.hasMadeUpName(b) && songs.trackNumber(a) == songs.trackNumber(b)
        && index.keyId(songs.artistId(a)) == index.keyId(songs.artistId(b))
        && withinCopyTolerance(songs.totalTime(a), songs.totalTime(b)) && index.foldedTitle(a) == index.foldedTitle(b);
}

std::unordered_map<qsizetype, qsizetype> LibraryAlbumSongs::keptCopies(const LibrarySongList &songs,
                                                                        std::span<const qsizetype> held)
{
    // Largest file first, equal sizes in list order: the first of copies taken is kept.
    std::vector<qsizetype> order(held.begin(), held.end());
    std::stable_sort(order.begin(), order.end(),
                     [&songs](qsizetype a, qsizetype b) { return songs.fileSizeClass(a) > songs.fileSizeClass(b); });
    // The songs kept so far by track number and artist: only those can be a later song's
    // copy, so an album of thousands of songs is not compared song by song. A song is compared
    // with the songs kept only, so of three takes 0.15 s apart in turn the third, 0.3 s from
    // the first, is kept.
    std::unordered_map<quint64, std::vector<qsizetype>> kept;
    std::unordered_map<qsizetype, qsizetype> copies;
    for (const qsizetype song : order) {
        std::vector<qsizetype> &alike = kept[numberAndArtist(songs, song)];
        const auto copyOf = std::find_if(alike.begin(), alike.end(), [&](qsizetype k) { return isCopy(songs, k, song); });
        if (copyOf == alike.end())
            alike.push_back(song);
        else
            copies.emplace(song, *copyOf);
    }
    return copies;
}

void LibraryAlbumSongs::dropSecondCopies(std::vector<qsizetype> &held) const
{
    const std::unordered_map<qsizetype, qsizetype> copies = keptCopies(m_songs, held);
    std::erase_if(held, [&copies](qsizetype song) { return copies.contains(song); });
}

qsizetype LibraryAlbumSongs::keptCopy(const LibrarySongList &songs, qsizetype song)
{
    if (songs.hasMadeUpName(song))
        return song; // a copy of none
    // The album's songs that can be copies of it, taken as the album takes them
    // (dropSecondCopies): a song's copies share its track number and artist.
    const LibraryAlbumSongs album(songs, songs.searchIndex().keyId(songs.albumId(song)), artistKeyOf(songs, song),
                                  LibrarySearchStage::discNumber(songs.discNumber(song)));
    const quint64 key = numberAndArtist(songs, song);
    std::vector<qsizetype> alike;
    for (const qint32 other : album.titleGroup()) {
        if (numberAndArtist(songs, other) == key && album.holds(other))
            alike.push_back(other);
    }
    const std::unordered_map<qsizetype, qsizetype> copies = keptCopies(songs, alike);
    const auto copy = copies.find(song);
    return copy == copies.end() ? song : copy->second;
}

void LibraryAlbumSongs::putInAlbumOrder(const LibrarySongList &songs, std::vector<qsizetype> &held)
{
    const auto byNumber = [&songs](qsizetype a, qsizetype b) { return songs.trackNumber(a) < songs.trackNumber(b); };
    if (!numbersRepeat(songs, held)) {
        std::stable_sort(held.begin(), held.end(), byNumber);
        return;
    }
    // Disc by disc. The album's folders, and each one's path from the outermost of them above
    // it (itself included) on, from that one's name: "CD1", "CD2", "Set/Bonus". A disc is
    // known by that path wherever its copy lies, so a disc kept from a backup of part of the
    // set ("Archive/Band/Set/CD2") takes its place among the others; and the folders of one
    // disc in two places (a song kept from the backup, being the whole copy) are one disc.
    std::vector<quint32> folders;
    for (const qsizetype song : held)
        folders.push_back(songs.folderOf(song));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<QString> paths;
    paths.reserve(folders.size());
    for (const quint32 folder : folders)
        paths.push_back(songs.folderPath(folder));
    // Each folder's folders above it looked up from the top, so an album in thousands of
    // folders ("Unknown Album") costs a look-up per level of each.
    const QSet<QStringView> known(paths.begin(), paths.end());
    std::vector<QString> discs;
    discs.reserve(paths.size());
    for (const QString &path : paths) {
        qsizetype outermost = path.size();
        for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash > 0; slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            if (known.contains(QStringView(path).first(slash))) {
                outermost = slash;
                break;
            }
        }
        discs.push_back(path.sliced(path.lastIndexOf(QLatin1Char('/'), outermost - 1) + 1));
    }
    // "Disc 2" before "Disc 10", as a person reads them. Qt 6.4's collator compares code units
    // in the C locale, numeric mode or not (a session with no language set): English stands in.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    std::vector<size_t> byDisc(folders.size());
    for (size_t i = 0; i < byDisc.size(); ++i)
        byDisc[i] = i;
    std::sort(byDisc.begin(), byDisc.end(), [&](size_t a, size_t b) {
        const int order = collator.compare(discs[a], discs[b]);
        return order != 0 ? order < 0 : discs[a] != discs[b] ? discs[a] < discs[b] : paths[a] < paths[b];
    });
    std::unordered_map<quint32, size_t> rank;
    for (size_t i = 0, disc = 0; i < byDisc.size(); ++i) {
        if (i > 0 && discs[byDisc[i]] != discs[byDisc[i - 1]])
            ++disc;
        rank.emplace(folders[byDisc[i]], disc);
    }
    std::stable_sort(held.begin(), held.end(), [&](qsizetype a, qsizetype b) {
        const size_t discA = rank.at(songs.folderOf(a)), discB = rank.at(songs.folderOf(b));
        return discA != discB ? discA < discB : byNumber(a, b);
    });
}

bool LibraryAlbumSongs::numbersRepeat(const LibrarySongList &songs, const std::vector<qsizetype> &held)
{
    std::unordered_set<qint32> seen;
    for (const qsizetype song : held) {
        const qint32 number = songs.trackNumber(song);
        if (number > 0 && !seen.insert(number).second)
            return true;
    }
    return false;
}
