/*
 * Builds small song lists in memory and checks which songs an album made of them holds, and in
 * what order. Each test has a table of cases; heldIds() turns a case's songs into library items,
 * asks LibraryAlbumSongs for the album and returns the ids it holds, which the test compares with
 * those expected. An id is the song's place in its case counted from 1, so {2, 1} means the second
 * row, then the first. The first test settles what counts as a copy, the second which copy stays,
 * and the third builds on both to check the order.
 */
#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySongList.h"
#include "support/LibrarySong.h"

#include <QList>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One song of the album "Set" by "Band" (its album artist), disc 1: title, artist, track
// number (0: none), length in milliseconds (0: not known), whether a name is made up (an
// untagged file's), its file below /music (none when empty) and the file's size (0: not
// known).
struct Song {
    // Case does not tell recordings apart: "Intro" by "Band" and "INTRO" by "band", 39 ms apart,
    // are expected to be one.
    const char *title;
    // The song's own artist. It may differ from the album artist without taking the song out of
    // the album, as in the compilation by Ann, Bob and Cy, but two songs that differ in it are not
    // copies.
    const char *artist;
    qint32 number;
    // A length of 0 matches nothing, not even another 0: two songs of unknown length stay two,
    // since nothing shows that they are one recording.
    quint32 milliseconds;
    // One made-up name in a pair is enough to keep both songs, even with the same title, number
    // and length, because a name such as "Track 03" says nothing about the recording.
    bool madeUp = false;
    const char *file = "";
    // Weighs copies against each other and has no part in deciding whether two songs are copies:
    // an MP3 of 998'000 bytes and a FLAC of 7'400'000 are still one recording.
    qint64 bytes = 0;
};

// The ids of the songs the album holds, in its order; the songs get ids 1, 2, … in list order.
std::vector<quint64> heldIds(const QList<Song> &songs)
{
    QList<MusicLibraryItem> items;
    quint64 id = 1;
    for (const Song &song : songs) {
        const QString file = QString::fromUtf8(song.file);
        // Album, album artist and the 0 after them are the same for each song, so all land in one
        // album and disc, and only the file's folder can tell the discs of a set apart. An empty
        // file gives a null location rather than the bare folder address, which would look like a
        // real place shared by all such songs.
        items.append(LibrarySong{QString::fromUtf8(song.title), QString::fromUtf8(song.artist), QStringLiteral("Set"),
                                 QStringLiteral("Band"), 0, song.number, false, id++, song.milliseconds,
                                 file.isEmpty() ? QString() : QStringLiteral("file:///music/") + file, song.madeUp,
                                 song.bytes}
                         .item());
    }
    const LibrarySongList list(items);
    // songs() gives positions in the list, not ids, so each is looked up with persistentID(). The
    // order is kept as it comes, since the tests check it as much as the choice of songs.
    std::vector<quint64> ids;
    for (const qsizetype song : LibraryAlbumSongs(list, QStringLiteral("Set"), QStringLiteral("Band"), 1).songs())
        ids.push_back(list.persistentID(song));
    return ids;
}

// An album holds a song kept twice once, and every other song once, however much it looks
// like another: a copy is the same recording (title, artist, number, known lengths apart by
// an encoder's padding at most, names the tags gave).
TEST(LibraryAlbumSongs, HoldsACopyOfOneRecordingOnceAndEveryOtherSong)
{
    // The lengths close in on the tolerance from both sides. Pairs 39 ms (62300 and 62339), 87 ms
    // (240065 and 239978) and 150 ms apart are one recording, while pairs 300 ms (31000 and
    // 31300), 500 ms and 600 ms apart are two. A tolerance changed to less than 150 ms or to 300
    // ms and more fails a case here.
    const struct {
        const char *name;
        QList<Song> songs;
        // The last case shows that likeness is not passed along. Song 2 (31150) is 150 ms from
        // song 1 and is dropped; song 3 (31300) is 150 ms from song 2 but 300 ms from song 1, the
        // one kept, so it stays: {1, 3}. Comparing with dropped songs too would give {1} and lose
        // a take.
        std::vector<quint64> held;
    } cases[] = {
        {"an album copied whole", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31000}}, {1}},
        {"FLAC and MP3 of one source, other case", {{"Intro", "Band", 1, 62300}, {"INTRO", "band", 1, 62339}}, {1}},
        {"the widest padding seen: GStreamer's MP3 and voaacenc's AAC",
         {{"Intro", "Band", 1, 240065}, {"Intro", "Band", 1, 239978}}, {1}},
        {"the Outros of two discs without disc tags, 62.3 s and 62.9 s",
         {{"Outro", "Band", 4, 62300}, {"Outro", "Band", 4, 62900}}, {1, 2}},
        {"skits without track numbers 0.5 s apart", {{"Skit", "Band", 0, 12400}, {"Skit", "Band", 0, 12900}}, {1, 2}},
        {"lengths just over a second apart", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 32001}}, {1, 2}},
        {"the same title and track number, 31 s and 47 s",
         {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 47000}}, {1, 2}},
        {"two lengths not known", {{"Skit", "Band", 0, 0}, {"Skit", "Band", 0, 0}}, {1, 2}},
        {"one length not known", {{"Skit", "Band", 0, 0}, {"Skit", "Band", 0, 9000}}, {1, 2}},
        {"untagged namesakes 0.5 s apart",
         {{"Track 02", "Unknown Artist", 0, 100300, true}, {"Track 02", "Unknown Artist", 0, 100800, true}}, {1, 2}},
        {"an untagged song copied whole", {{"Track 03", "Band", 3, 90000, true}, {"Track 03", "Band", 3, 90000, true}},
         {1, 2}},
        {"a tagged song and a namesake with a made-up name",
         {{"Track 03", "Band", 3, 90000}, {"Track 03", "Band", 3, 90000, true}}, {1, 2}},
        {"another artist", {{"Intro", "Band", 1, 31000}, {"Intro", "Band feat. Guest", 1, 31000}}, {1, 2}},
        {"takes 0.15 s apart in turn: each is compared with the songs kept",
         {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31150}, {"Intro", "Band", 1, 31300}}, {1, 3}},
    };
    for (const auto &c : cases) {
        // The case's name is printed with a failure, which would otherwise show two lists of ids
        // and no hint of the row they came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldIds(c.songs), c.held);
    }
}

// Of copies, the album holds the whole one: the largest file, of equal sizes the first in
// list order. A copy cut short tells the length of the whole in its header.
TEST(LibraryAlbumSongs, HoldsTheCopyOfTheLargestFile)
{
    // Small differences in size are no reason to prefer a later copy: 4'000'512 bytes against
    // 4'000'000 leaves the first in place, while 12'000'000 against 11'976'000, which is 24'000
    // bytes or 0.2 % more, wins. The limit must lie between the two, or either tag padding would
    // pick the copy or a slightly cut file would be played.
    const struct {
        const char *name;
        // The largest file has to be chosen before the others are compared with it. With takes of
        // 31000, 31150 and 31300 ms and the middle one largest, both others are 150 ms from it and
        // go, leaving {2}; the same lengths without sizes give {1, 3} in the test above.
        QList<Song> songs;
        // The copy kept takes its place by track number, not by the place of the copy it replaces:
        // song 4 (track 1) comes before song 2 (track 2). In the last case song 2, at 47000 ms, is
        // larger than both takes of 31000 ms but no copy of them, so it neither removes them nor
        // stops song 3 from replacing song 1: {2, 3}.
        std::vector<quint64> held;
    } cases[] = {
        {"a copy cut short at half, first in list order",
         {{"Glass River", "Band", 1, 120000, false, "Set/01 Glass River (1).flac", 6'000'000},
          {"Glass River", "Band", 1, 120000, false, "Set/01 Glass River.flac", 12'000'000}},
         {2}},
        {"a copy cut short by 0.2 %", {{"Glass River", "Band", 1, 120000, false, "", 11'976'000},
                                        {"Glass River", "Band", 1, 120000, false, "", 12'000'000}},
         {2}},
        {"FLAC and MP3 of one rip, the MP3's folder first",
         {{"Low Water", "Band", 1, 62339, false, "MP3/Low Water.mp3", 998'000},
          {"Low Water", "Band", 1, 62300, false, "Set/Low Water.flac", 7'400'000}},
         {2}},
        {"equal sizes: the first", {{"Intro", "Band", 1, 31000, false, "", 4'000'000},
                                    {"Intro", "Band", 1, 31000, false, "", 4'000'000}},
         {1}},
        {"sizes that differ by their tags' padding alone: the first",
         {{"Intro", "Band", 1, 31000, false, "", 4'000'000}, {"Intro", "Band", 1, 31000, false, "", 4'000'512}}, {1}},
        {"sizes not known: the first", {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31000}}, {1}},
        {"a size not known loses to a known one",
         {{"Intro", "Band", 1, 31000}, {"Intro", "Band", 1, 31000, false, "", 4'000'000}}, {2}},
        {"three copies, the largest last; another song between them",
         {{"Intro", "Band", 1, 31000, false, "", 1'000'000}, {"Away", "Band", 2, 50000, false, "", 3'000'000},
          {"Intro", "Band", 1, 31000, false, "", 2'000'000}, {"Intro", "Band", 1, 31000, false, "", 5'000'000}},
         {4, 2}},
        {"takes 0.15 s apart in turn, the middle one largest: the others are its copies",
         {{"Intro", "Band", 1, 31000, false, "", 1'000'000}, {"Intro", "Band", 1, 31150, false, "", 2'000'000},
          {"Intro", "Band", 1, 31300, false, "", 1'000'000}},
         {2}},
        {"a larger namesake that is no copy keeps the copy apart",
         {{"Intro", "Band", 1, 31000, false, "", 1'000'000}, {"Intro", "Band", 1, 47000, false, "", 9'000'000},
          {"Intro", "Band", 1, 31000, false, "", 2'000'000}},
         {2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed expectation does not end the loop, so one run reports all the cases that a
        // change breaks.
        EXPECT_EQ(heldIds(c.songs), c.held);
    }
}

// An album is held in track order, unless a track number repeats: then disc by disc, each
// disc whole and each release whole, a disc the folder of its songs with the folders of its
// copies, the releases and each release's discs as a person reads their paths.
TEST(LibraryAlbumSongs, HoldsASetWithoutDiscTagsFolderByFolder)
{
    // Plain path order is wrong for several of these cases. "Disc 10" sorts before "Disc 2" by
    // characters, so numbers in names must be compared as numbers. "Night Ferry (Remaster)/CD1"
    // sorts before "Night Ferry/CD1" because a space comes before a slash, yet the set is expected
    // first: {5, 6, 7, 8, 1, 2, 3, 4}.
    const struct {
        const char *name;
        // Where a copy is kept does not decide where its disc stands. With CD2 also in Archive/,
        // songs 1 and 2 are kept from there as the first of equal copies, but their copies in
        // Band/Set/CD2 place the disc after CD1: {3, 4, 1, 2}. Sorting by the kept files' own
        // folders would play CD2 first.
        QList<Song> songs; // in list order, which is the order of the files' paths
        // Repeats are what switch the order. The compilation has numbers 3, 1 and 2 in three
        // folders, none twice, so it plays across folders as {2, 3, 1}. The CD and vinyl rips have
        // 1, 2, 3 twice, so each folder stays whole; sorted by number alone they would alternate
        // as 1, 4, 2, 5, 3, 6.
        std::vector<quint64> held;
    } cases[] = {
        {"a 2-CD set in CD1/ and CD2/",
         {{"Intro", "Band", 1, 40000, false, "Set/CD1/01.flac"}, {"Away", "Band", 2, 50000, false, "Set/CD1/02.flac"},
          {"Home", "Band", 3, 60000, false, "Set/CD1/03.flac"}, {"Intro", "Band", 1, 55000, false, "Set/CD2/01.flac"},
          {"North", "Band", 2, 70000, false, "Set/CD2/02.flac"}, {"South", "Band", 3, 80000, false, "Set/CD2/03.flac"}},
         {1, 2, 3, 4, 5, 6}},
        {"Disc 2 before Disc 10, whatever the list's order; each folder in track order",
         {{"Ten Two", "Band", 2, 40000, false, "Set/Disc 10/b.flac"},
          {"Ten One", "Band", 1, 41000, false, "Set/Disc 10/c.flac"},
          {"Two Two", "Band", 2, 42000, false, "Set/Disc 2/a.flac"},
          {"Two One", "Band", 1, 43000, false, "Set/Disc 2/b.flac"}},
         {4, 3, 2, 1}},
        {"a compilation filed under each artist's folder",
         {{"Third", "Ann", 3, 40000, false, "Ann/Set/03.flac"}, {"First", "Bob", 1, 41000, false, "Bob/Set/01.flac"},
          {"Second", "Cy", 2, 42000, false, "Cy/Set/02.flac"}},
         {2, 3, 1}},
        {"the set copied whole into Backup/: once, the first copies, disc by disc",
         {{"Intro", "Band", 1, 40000, false, "Backup/Set/CD1/01.flac"},
          {"Away", "Band", 2, 50000, false, "Backup/Set/CD1/02.flac"},
          {"Intro", "Band", 1, 55000, false, "Backup/Set/CD2/01.flac"},
          {"North", "Band", 2, 70000, false, "Backup/Set/CD2/02.flac"},
          {"Intro", "Band", 1, 40000, false, "Set/CD1/01.flac"}, {"Away", "Band", 2, 50000, false, "Set/CD1/02.flac"},
          {"Intro", "Band", 1, 55000, false, "Set/CD2/01.flac"}, {"North", "Band", 2, 70000, false, "Set/CD2/02.flac"}},
         {1, 2, 3, 4}},
        {"songs without numbers in two folders: list order",
         {{"Skit", "Band", 0, 12000, false, "Set/A/x.flac"}, {"Skit", "Band", 0, 13000, false, "Set/B/x.flac"},
          {"Song", "Band", 1, 14000, false, "Set/B/y.flac"}},
         {1, 2, 3}},
        {"one folder whose numbers repeat: track order, equal numbers in list order",
         {{"Alt", "Band", 2, 40000, false, "Set/b.flac"}, {"One", "Band", 1, 41000, false, "Set/c.flac"},
          {"Two", "Band", 2, 42000, false, "Set/d.flac"}},
         {2, 1, 3}},
        {"CD2 alone also in Archive/, which sorts first: CD1, then CD2 once",
         {{"Intro", "Band", 1, 55000, false, "Archive/Band/Set/CD2/01.flac"},
          {"North", "Band", 2, 70000, false, "Archive/Band/Set/CD2/02.flac"},
          {"Intro", "Band", 1, 40000, false, "Band/Set/CD1/01.flac"},
          {"Away", "Band", 2, 50000, false, "Band/Set/CD1/02.flac"},
          {"Intro", "Band", 1, 55000, false, "Band/Set/CD2/01.flac"},
          {"North", "Band", 2, 70000, false, "Band/Set/CD2/02.flac"}},
         {3, 4, 1, 2}},
        {"a disc only in the backup, its folder first: after the others",
         {{"Last", "Band", 1, 30000, false, "Backup/Set/CD3/01.flac"},
          {"Intro", "Band", 1, 40000, false, "Set/CD1/01.flac"},
          {"Intro", "Band", 1, 55000, false, "Set/CD2/01.flac"}},
         {2, 3, 1}},
        {"one disc in two places, a song of it kept from the backup, being whole: one disc",
         {{"Away", "Band", 2, 50000, false, "Backup/Set/CD1/02.flac", 5'000'000},
          {"Intro", "Band", 1, 40000, false, "Set/CD1/01.flac", 4'000'000},
          {"Away", "Band", 2, 50000, false, "Set/CD1/02.flac", 2'500'000},
          {"Home", "Band", 3, 60000, false, "Set/CD1/03.flac", 6'000'000},
          {"Intro", "Band", 1, 55000, false, "Set/CD2/01.flac", 5'500'000}},
         {2, 1, 4, 5}},
        {"a bonus folder inside the album's: after it",
         {{"Intro", "Band", 1, 40000, false, "Zebra/01.flac"}, {"Away", "Band", 2, 50000, false, "Zebra/02.flac"},
          {"Demo", "Band", 1, 30000, false, "Zebra/Bonus/01.flac"}},
         {1, 2, 3}},
        {"a CD rip and a vinyl rip tagged alike, 3 s apart: the CD's folder whole, then the vinyl's",
         {{"Salt", "Band", 1, 200000, false, "Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 210000, false, "Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 220000, false, "Orin Vale/Tidewater/03.flac"},
          {"Salt", "Band", 1, 203000, false, "Vinyl/Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 213000, false, "Vinyl/Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 223000, false, "Vinyl/Orin Vale/Tidewater/03.flac"}},
         {1, 2, 3, 4, 5, 6}},
        {"a set beside its remaster, CD1 and CD2 each, the remaster first in path order: each release whole, "
         "the set's first",
         {{"Lights", "Band", 1, 100000, false, "Lumen Row/Night Ferry (Remaster)/CD1/01.flac"},
          {"Undertow", "Band", 2, 110000, false, "Lumen Row/Night Ferry (Remaster)/CD1/02.flac"},
          {"Lantern", "Band", 1, 120000, false, "Lumen Row/Night Ferry (Remaster)/CD2/01.flac"},
          {"Landfall", "Band", 2, 130000, false, "Lumen Row/Night Ferry (Remaster)/CD2/02.flac"},
          {"Lights", "Band", 1, 102000, false, "Lumen Row/Night Ferry/CD1/01.flac"},
          {"Undertow", "Band", 2, 112000, false, "Lumen Row/Night Ferry/CD1/02.flac"},
          {"Lantern", "Band", 1, 122000, false, "Lumen Row/Night Ferry/CD2/01.flac"},
          {"Landfall", "Band", 2, 132000, false, "Lumen Row/Night Ferry/CD2/02.flac"}},
         {5, 6, 7, 8, 1, 2, 3, 4}},
        {"two rips that share one song's length: two releases still, the copy once",
         {{"Salt", "Band", 1, 200000, false, "Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 210000, false, "Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 220000, false, "Orin Vale/Tidewater/03.flac"},
          {"Salt", "Band", 1, 200100, false, "Vinyl/Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 213000, false, "Vinyl/Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 223000, false, "Vinyl/Orin Vale/Tidewater/03.flac"}},
         {1, 2, 3, 5, 6}},
        {"the vinyl rip also in Archive/, which sorts first and keeps the copies: the CD's, then the vinyl's",
         {{"Salt", "Band", 1, 203000, false, "Archive/Vinyl/Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 213000, false, "Archive/Vinyl/Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 223000, false, "Archive/Vinyl/Orin Vale/Tidewater/03.flac"},
          {"Salt", "Band", 1, 200000, false, "Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 210000, false, "Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 220000, false, "Orin Vale/Tidewater/03.flac"},
          {"Salt", "Band", 1, 203000, false, "Vinyl/Orin Vale/Tidewater/01.flac"},
          {"Spray", "Band", 2, 213000, false, "Vinyl/Orin Vale/Tidewater/02.flac"},
          {"Foam", "Band", 3, 223000, false, "Vinyl/Orin Vale/Tidewater/03.flac"}},
         {4, 5, 6, 1, 2, 3}},
        {"CD2 in Archive/, its copies kept some there, some in the set: CD1, then CD2 in number order",
         {{"Dusk", "Band", 1, 55000, false, "Archive/Set/CD2/01.flac", 6'000'000},
          {"Night", "Band", 2, 42000, false, "Archive/Set/CD2/02.flac", 3'000'000},
          {"Dawn", "Band", 1, 40000, false, "Set/CD1/01.flac", 4'000'000},
          {"Noon", "Band", 2, 41000, false, "Set/CD1/02.flac", 4'000'000},
          {"Dusk", "Band", 1, 55000, false, "Set/CD2/01.flac", 3'000'000},
          {"Night", "Band", 2, 42000, false, "Set/CD2/02.flac", 6'000'000}},
         {3, 4, 1, 6}},
        {"a disc only in a backup, beside a set and its remaster: among the set's discs",
         {{"Last", "Band", 1, 30000, false, "Archive/Set/CD3/01.flac"},
          {"Intro", "Band", 1, 40000, false, "Set (Remaster)/CD1/01.flac"},
          {"Away", "Band", 1, 50000, false, "Set (Remaster)/CD2/01.flac"},
          {"Intro", "Band", 1, 41000, false, "Set/CD1/01.flac"},
          {"Away", "Band", 1, 51000, false, "Set/CD2/01.flac"}},
         {4, 5, 1, 2, 3}},
    };
    // One shared copy must not join two releases. In the two rips that share a length, Salt is 100
    // ms apart and held once, but Spray and Foam are 3 s apart, so the vinyl's remaining songs 5
    // and 6 follow the CD's 1, 2, 3 instead of mixing with them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison covers order and number together. For the disc kept partly from each
        // place, Dusk comes from Archive/ (6'000'000 bytes against 3'000'000) and Night from the
        // set (the reverse), and {3, 4, 1, 6} holds only if both are treated as one CD2 in number
        // order.
        EXPECT_EQ(heldIds(c.songs), c.held);
    }
}

} // namespace
