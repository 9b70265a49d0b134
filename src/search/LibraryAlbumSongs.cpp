#include "search/LibraryAlbumSongs.h"

#include "search/LibraryAlbumDiscs.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"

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

std::span<const qint32> LibraryAlbumSongs::titleGroup() const
{
    return m_songs.searchIndex().albumGroup(*m_titleKey);
}

std::vector<qsizetype> LibraryAlbumSongs::songsOfKey() const
{
    std::vector<qsizetype> ofKey;
    if (!m_titleKey || !m_artistKey)
        return ofKey;
    for (const qint32 song : titleGroup()) {
        if (holds(song))
            ofKey.push_back(song);
    }
    return ofKey;
}

std::vector<qsizetype> LibraryAlbumSongs::songs() const
{
    const std::vector<qsizetype> ofKey = songsOfKey();
    return inAlbumOrder(m_songs, ofKey, keptCopies(m_songs, ofKey));
}

bool LibraryAlbumSongs::isCopy(const LibrarySongList &songs, qsizetype a, qsizetype b)
{
    const LibrarySearchIndex &index = songs.searchIndex();
    return !songs.hasMadeUpName(a) && !songs.hasMadeUpName(b) && songs.trackNumber(a) == songs.trackNumber(b)
        && index.keyId(songs.artistId(a)) == index.keyId(songs.artistId(b))
        && withinCopyTolerance(songs.totalTime(a), songs.totalTime(b)) && index.foldedTitle(a) == index.foldedTitle(b);
}

LibraryAlbumSongs::Copies LibraryAlbumSongs::keptCopies(const LibrarySongList &songs,
                                                        std::span<const qsizetype> ofAlbum)
{
    // Largest file first, equal sizes in list order: the first of copies taken is kept.
    std::vector<qsizetype> order(ofAlbum.begin(), ofAlbum.end());
    std::stable_sort(order.begin(), order.end(),
                     [&songs](qsizetype a, qsizetype b) { return songs.fileSizeClass(a) > songs.fileSizeClass(b); });
    // The songs kept so far by track number and artist: only those can be a later song's
    // copy, so an album of thousands of songs is not compared song by song.
    std::unordered_map<quint64, std::vector<qsizetype>> kept;
    Copies copies;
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

qsizetype LibraryAlbumSongs::keptCopy(const LibrarySongList &songs, qsizetype song)
{
    if (songs.hasMadeUpName(song))
        return song; // a copy of none
    // The album's songs that can be copies of it, taken as the album takes them
    // (keptCopies): a song's copies share its track number and artist.
    const LibraryAlbumSongs album(songs, songs.searchIndex().keyId(songs.albumId(song)), artistKeyOf(songs, song),
                                  LibrarySearchStage::discNumber(songs.discNumber(song)));
    const quint64 key = numberAndArtist(songs, song);
    std::vector<qsizetype> alike;
    for (const qint32 other : album.titleGroup()) {
        if (numberAndArtist(songs, other) == key && album.holds(other))
            alike.push_back(other);
    }
    return keptFor(keptCopies(songs, alike), song);
}

std::vector<qsizetype> LibraryAlbumSongs::inAlbumOrder(const LibrarySongList &songs, std::span<const qsizetype> ofKey,
                                                       const Copies &copies)
{
    std::vector<qsizetype> held;
    held.reserve(ofKey.size() - copies.size());
    for (const qsizetype song : ofKey) {
        if (!copies.contains(song))
            held.push_back(song);
    }
    const auto byNumber = [&songs](qsizetype a, qsizetype b) { return songs.trackNumber(a) < songs.trackNumber(b); };
    if (!numbersRepeat(songs, held)) {
        std::stable_sort(held.begin(), held.end(), byNumber);
        return held;
    }
    // Disc by disc; the discs are known by all the album's folders, those of its copies too.
    const LibraryAlbumDiscs discs(songs, ofKey, copies);
    std::stable_sort(held.begin(), held.end(), [&](qsizetype a, qsizetype b) {
        const size_t discA = discs.place(a), discB = discs.place(b);
        return discA != discB ? discA < discB : byNumber(a, b);
    });
    return held;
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
