/*
 * Checks the library search by running it beside a plain walk over the same songs and comparing
 * what the two give. Synthetic songs with hand-made corner cases spread among them serve both, and
 * so do the terms, partly fixed and partly taken from that library. Both results are turned into
 * text field by field, so a difference in value, order or grouping shows as differing lines.
 * Counts of the terms that found something keep the test from passing on two searches that agree
 * only because they are empty.
 */
#include "LibrarySearchWalk.h"

#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/LibraryFileItems.h"
#include "support/LibrarySong.h"
#include "support/SyntheticLibrary.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A track without a play key shows a dash, so it reads differently from one whose key is an empty
// string.
QString trackText(const Track &track)
{
    // Chained arg calls fill the lowest marker still left, so the calls must keep the order of the
    // fields: after the four strings, duration takes %5 and number %6.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(track.id(), track.name(), track.albumName(), track.artistName())
        .arg(track.duration())
        .arg(track.number())
        .arg(track.discNumber())
        .arg(track.sourceType().rawValue)
        .arg(track.iTunesPlayKey().value_or(QStringLiteral("-")));
}

// Every field the search sets, in order, with each album's tracks, a line each.
std::string describe(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums)
{
    QStringList lines;
    for (const TrackPtr &track : tracks)
        lines << trackText(*track);
    for (const AlbumPtr &album : albums) {
        lines << QStringLiteral("album %1|%2|%3|%4|%5")
                     .arg(album->id(), album->name(), album->artistName())
                     .arg(album->discNumber())
                     .arg(album->sourceType().rawValue);
        // The two leading spaces set an album's tracks apart from the track list, so a track that
        // moves from one to the other changes the text.
        for (const TrackPtr &track : album->tracks())
            lines << QStringLiteral("  ") + trackText(*track);
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The length follows from the id: ids 6 and 7 give 1006 and 1007 ms, id 4006 gives 5006 ms.
// Choosing an id for a new corner song therefore also chooses its length, and with it whether the
// song can pass for a copy.
MusicLibraryItem song(const QString &title, const QString &artist, const QString &album, const QString &albumArtist,
                      quint32 disc, qint32 number, bool compilation, quint64 id, qint64 fileSize = 0)
{
    return LibrarySong{title, artist, album, albumArtist, disc, number, compilation, id, 1000 + quint32(id % 5000), {},
                       false, fileSize}
        .item();
}

// A synthetic library (compilations, two-disc albums, names from many scripts), read as the
// library reader reads it, and songs whose texts try the corners of the text tests.
QList<MusicLibraryItem> songs()
{
    SyntheticLibrary::Options options;
    options.trackCount = 3000;
    const LibraryFileItems library = libraryItemsOfDocument(SyntheticLibrary::document(options));
    // The empty list fails the size check in the test, so a failed read cannot pass as two
    // searches that agree on nothing.
    if (!library)
        return {};
    QList<MusicLibraryItem> songs = LibrarySongList::playableSongs(*library);
    // The decomposed spelling of é, an e and a combining accent. Two corner songs pair it with the
    // precomposed letter, one in the title and the other in the artist.
    const QString nfdCafe = QStringLiteral("Cafe\u0301");
    const QList<MusicLibraryItem> corners = {
        song(QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("Straßen"), QString(), 1, 1, false, 1),
        song(QStringLiteral("ΣΟΦΟΣ"), QStringLiteral("σοφος"), QStringLiteral("Σοφία"), QStringLiteral("ΣΟΦΟΣ"), 0, 2, false, 2),
        song(QStringLiteral("İstanbul"), QStringLiteral("istanbul"), QStringLiteral("İSTANBUL"), QString(), 2, 1, false, 3),
        song(nfdCafe, QStringLiteral("Café"), nfdCafe + QStringLiteral(" Noir"), QStringLiteral("CAFÉ"), 1, 3, false, 4),
        song(QStringLiteral("Café"), nfdCafe, QStringLiteral("Café Noir"), QString(), 1, 2, false, 5),
        // Copies of one recording, the later one's file the larger.
        song(QStringLiteral("Blue"), QStringLiteral("Blue Lake"), QStringLiteral("Sunrise"), QLatin1String(""), 1, 1, false, 6,
             4'000'000),
        song(QStringLiteral("blue"), QStringLiteral("BLUE LAKE"), QStringLiteral("SUNRISE"), QString(), 1, 1, false, 7,
             9'000'000),
        // The title and number of the two above, 4 s longer: a song of its own.
        song(QStringLiteral("BLUE"), QStringLiteral("blue lake"), QStringLiteral("Sunrise"), QString(), 1, 1, false, 4006),
        song(QStringLiteral("Mix"), QStringLiteral("Guest"), QStringLiteral("Sunrise"), QStringLiteral("Various Artists"), 1, 4, false, 8),
        song(QStringLiteral("𐐀 Deseret"), QStringLiteral("𐐨"), QStringLiteral("ﬁre"), QStringLiteral("FIRE"), 1, 1, true, 9),
    };
    // Spread through the list, so that they meet the synthetic songs in both walks.
    for (qsizetype i = 0; i < corners.size(); ++i)
        songs.insert(qMin(songs.size(), (i + 1) * songs.size() / (corners.size() + 1)), corners[i]);
    // The insertions fall about an eleventh of the list apart: with 2900 songs the first goes to
    // index 263 (2900 / 11), the second to 527 (2 * 2901 / 11).
    return songs;
}

// Needs an empty list or at least six songs: with one to five the step of the loop below would be
// 0 and the loop would not end.
QStringList terms(const QList<MusicLibraryItem> &songs)
{
    QStringList terms = {
        QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("O"), QStringLiteral("z"), QStringLiteral("1"),
        QStringLiteral("la"), QStringLiteral("LA"), QStringLiteral("La"), QStringLiteral("mor"), QStringLiteral("ska"),
        QStringLiteral("rå"), QStringLiteral("RÅ"), QStringLiteral("ñu"), QStringLiteral("Ñu"), QStringLiteral("zoë"),
        QStringLiteral("zoe\u0308"), QStringLiteral("ил"), QStringLiteral("ИЛ"), QStringLiteral("ση"), QStringLiteral("ΣΗ"),
        QStringLiteral("東京"), QStringLiteral("ßo"), QStringLiteral("SSO"), QStringLiteral("qué"), QStringLiteral("(1"),
        QStringLiteral("7)"), QStringLiteral("Various"), QStringLiteral("Various Artists"), QStringLiteral("artists"),
        QStringLiteral("straße"), QStringLiteral("STRASSE"), QStringLiteral("σοφοσ"), QStringLiteral("İ"),
        QStringLiteral("i̇"), QStringLiteral("istanbul"), QStringLiteral("café"), QStringLiteral("CAFE\u0301"),
        QStringLiteral("Café Noir"), QStringLiteral("blue"), QStringLiteral("Blue"), QStringLiteral("Sunrise"),
        QStringLiteral("𐐨"), QStringLiteral("𐐀"), QStringLiteral("FI"), QStringLiteral("ﬁ"), QStringLiteral("xyzzy"),
        QStringLiteral(" "), QString(), QStringLiteral("a\u0000b"),
    };
    // Whole names from the library, as stored and in other case.
    for (qsizetype i = 0; i < songs.size(); i += songs.size() / 6) {
        // Six or seven songs are sampled, four terms from each. With 2900 songs the step is 483,
        // and index 2898 is the seventh.
        terms << songs[i].title << songs[i].artistName << songs[i].albumTitle.toUpper() << songs[i].artistName.toLower();
    }
    return terms;
}

TEST(LibrarySearchStage, IndexedSearchEqualsThePlainWalk)
{
    const QList<MusicLibraryItem> library = songs();
    ASSERT_GT(library.size(), 2800);
    const LibrarySongList list(library);
    int withTracks = 0;
    int withAlbums = 0;
    for (const QString &term : terms(library)) {
        SCOPED_TRACE(term.toStdString());
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        // An ASSERT ends the whole test at the first term that fails, and the trace above names
        // that term.
        ASSERT_TRUE(LibrarySearchStage::search(list, term, {}, tracks, albums));
        QList<TrackPtr> walkedTracks;
        QList<AlbumPtr> walkedAlbums;
        LibrarySearchWalk::search(list, term, walkedTracks, walkedAlbums);
        ASSERT_EQ(describe(tracks, albums), describe(walkedTracks, walkedAlbums));
        withTracks += !tracks.isEmpty();
        withAlbums += !albums.isEmpty();
    }
    // The terms reach both kinds of result, and not always.
    EXPECT_GT(withTracks, 30);
    EXPECT_GT(withAlbums, 30);
}

} // namespace
