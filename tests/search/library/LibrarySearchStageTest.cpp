/*
 * Pins down the rules of the library search with small libraries written out song by song: which
 * songs become tracks, how songs gather into albums, where both lists stop and which copies are
 * dropped. The tests build items, put them into a song list, search it and check the tracks and
 * albums that come back. The tables of cases compare text, so that a failure can be read. The
 * later tests look at the objects themselves: the values they carry, that the two lists do not
 * share them, the look-ups noted for them, and what a cancelled operation does to the result.
 */
#include "model/Album.h"
#include "model/Track.h"
#include "platform/OperationQueue.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "search/PendingLookUps.h"
#include "support/LibrarySong.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One song of a small library: title, artist, album, album artist (null: none), disc,
// number, compilation; the list gives ids and lengths.
using S = LibrarySong;

// Overwrites the id and length of the songs passed in: ids count up from 0x100 and the length is
// 200000 ms throughout. As the lengths are equal, the cases decide by names, disc and number
// whether two songs are copies. A test that needs another id or length must set it on the items
// returned.
QList<MusicLibraryItem> library(const QList<S> &songs)
{
    QList<MusicLibraryItem> items;
    quint64 id = 0x100;
    // Taken by value, because the loop writes to the song while the caller's list is const.
    for (S s : songs) {
        s.id = id++;
        s.totalTime = 200000;
        items.append(s.item());
    }
    return items;
}

// "title" for a track; "album / artist / disc: title, title" for an album.
QStringList describe(const QList<TrackPtr> &tracks, const QList<AlbumPtr> &albums)
{
    QStringList lines;
    // Tracks come first, and only the form of a line tells the two kinds apart: a bare title is a
    // track, a line with slashes and a colon is an album.
    for (const TrackPtr &track : tracks)
        lines << track->name();
    for (const AlbumPtr &album : albums) {
        QStringList titles;
        for (const TrackPtr &track : album->tracks())
            titles << track->name();
        lines << QStringLiteral("%1 / %2 / %3: %4")
                     .arg(album->name(), album->artistName())
                     .arg(album->discNumber())
                     .arg(titles.join(QLatin1String(", ")));
    }
    return lines;
}

// One string with line breaks lets GoogleTest show a mismatch line by line.
std::string lines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Uses EXPECT_TRUE because an ASSERT returns without a value and so does not compile in a function
// that returns one. After a failed search the description is still made and compared.
QStringList search(const QList<S> &songs, const QString &term)
{
    const LibrarySongList list(library(songs));
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    EXPECT_TRUE(LibrarySearchStage::search(list, term, {}, tracks, albums));
    return describe(tracks, albums);
}

// The track number rises with the number in the title, so no two of these songs are copies, and
// library order and number order are the same.
QList<S> numbered(const QString &title, int count, const QString &album)
{
    QList<S> songs;
    for (int i = 1; i <= count; ++i)
        songs << S{QStringLiteral("%1 %2").arg(title).arg(i), QStringLiteral("Band"), album, QString(), 1, i};
    return songs;
}

// Both ends are included: from 1 to 25 gives 25 titles.
QStringList numberedTitles(const QString &title, int from, int to)
{
    QStringList titles;
    for (int i = from; i <= to; ++i)
        titles << QStringLiteral("%1 %2").arg(title).arg(i);
    return titles;
}

// The cases hold tracks and albums to different tests. A track matches by title or artist,
// ignoring case; its album title does not count. An album matches by its title, ignoring case, or
// by its artist, respecting case.
TEST(LibrarySearchStage, FindsWhatTheRulesSay)
{
    // Serves hits and misses alike. "blue" finds the track through "Blue Lake" but not the album,
    // whose artist has a capital B; "Blue" finds both. "lake blue" finds nothing, since a term is
    // matched as one run of text and not word by word.
    const QList<S> blueLake = {
        {QStringLiteral("Morning"), QStringLiteral("Blue Lake"), QStringLiteral("Sunrise"), QString(), 1, 1},
    };
    // Only the album titles contain "Gold", so the result has no track lines and shows the limit
    // on albums alone.
    QList<S> thirtyAlbums;
    for (int i = 1; i <= 30; ++i)
        thirtyAlbums << S{QStringLiteral("Song %1").arg(i), QStringLiteral("Artist"), QStringLiteral("Gold %1").arg(i)};
    // Albums come in library order, not sorted by name: sorting as text would put "Gold 10"
    // straight after "Gold 1". The disc reads 1 although the songs name none.
    QStringList twentyAlbums;
    for (int i = 1; i <= 20; ++i)
        twentyAlbums << QStringLiteral("Gold %1 / Artist / 1: Song %1").arg(i);
    // Artist "Band" and album "Other" do not contain the term "song", so no album line follows the
    // 25 tracks.
    QStringList firstSongs = numberedTitles(QStringLiteral("Song"), 1, 25);

    // Album grouping is easiest to follow in the "Hits" case. "One" and "Two" are marked as
    // compilation songs and go to Various Artists, "Two" without naming an album artist. "Four" is
    // not marked, but its album artist "various artists" brings it to the same album. "Three" is
    // marked, yet its album artist "Cy" takes it to an album of its own.
    const struct {
        const char *name;
        // In the "Copied" case six songs leave four on the album. "ONE" by "band" repeats number 1
        // and the second "Two" repeats number 2, so both go. "One" at number 3 stays for its
        // number, and Guest's "One" for its artist, though the album artist puts it on the same
        // album.
        QList<S> songs;
        // Terms are compared by simple case folding, one character to one character, so "STRAß"
        // finds "Straße" and "STRASSE" does not. Composed and decomposed accents are equal, but an
        // accent is not dropped: "cafe" misses "Café".
        QString term;
        // Track titles in library order, then albums in the order they are first met, with their
        // songs by number. In the "Same" case "A" has number 2 and "B" number 1, so the line lists
        // "B, A", while the album keeps the spelling of "A", the song met first.
        QStringList expected;
    } cases[] = {
        {"song by artist, ignoring case; the album's artist test respects case", blueLake, QStringLiteral("blue"),
         {QStringLiteral("Morning")}},
        {"the term in the artist's own case lists the album too", blueLake, QStringLiteral("Blue"),
         {QStringLiteral("Morning"), QStringLiteral("Sunrise / Blue Lake / 1: Morning")}},
        {"40 title matches give the first 25, in library order", numbered(QStringLiteral("Song"), 40, QStringLiteral("Other")),
         QStringLiteral("song"), firstSongs},
        {"songs differing in letter case give one track, the first",
         {{QStringLiteral("Echo"), QStringLiteral("Band"), QStringLiteral("Live")},
          {QStringLiteral("ECHO"), QStringLiteral("band"), QStringLiteral("LIVE")}},
         QStringLiteral("echo"), {QStringLiteral("Echo")}},
        {"a term only in an album title: no track, the album's songs by number",
         {{QStringLiteral("Third"), QStringLiteral("Band"), QStringLiteral("Harvest"), QString(), 1, 3},
          {QStringLiteral("First"), QStringLiteral("Band"), QStringLiteral("Harvest"), QString(), 1, 1},
          {QStringLiteral("Elsewhere"), QStringLiteral("Band"), QStringLiteral("Other"), QString(), 1, 1},
          {QStringLiteral("Second"), QStringLiteral("Band"), QStringLiteral("HARVEST"), QString(), 1, 2}},
         QStringLiteral("harv"), {QStringLiteral("Harvest / Band / 1: First, Second, Third")}},
        {"two discs give two albums; disc 0 counts as disc 1",
         {{QStringLiteral("A"), QStringLiteral("Band"), QStringLiteral("Double"), QString(), 1, 1},
          {QStringLiteral("B"), QStringLiteral("Band"), QStringLiteral("Double"), QString(), 2, 1},
          {QStringLiteral("C"), QStringLiteral("Band"), QStringLiteral("Double"), QString(), 0, 2},
          {QStringLiteral("D"), QStringLiteral("Band"), QStringLiteral("Double"), QString(), 2, 2}},
         QStringLiteral("double"),
         {QStringLiteral("Double / Band / 1: A, C"), QStringLiteral("Double / Band / 2: B, D")}},
        {"a compilation is one album of Various Artists, whatever its songs' artists; a song whose album artist "
         "names another album is of that one",
         {{QStringLiteral("One"), QStringLiteral("Ann"), QStringLiteral("Hits"), QStringLiteral("Various Artists"), 1, 1, true},
          {QStringLiteral("Two"), QStringLiteral("Bob"), QStringLiteral("Hits"), QString(), 1, 2, true},
          {QStringLiteral("Three"), QStringLiteral("Cy"), QStringLiteral("hits"), QStringLiteral("Cy"), 1, 3, true},
          {QStringLiteral("Four"), QStringLiteral("Dee"), QStringLiteral("HITS"), QStringLiteral("various artists"), 1, 4}},
         QStringLiteral("hits"),
         {QStringLiteral("Hits / Various Artists / 1: One, Two, Four"), QStringLiteral("hits / Cy / 1: Three")}},
        {"albums of one title by a compilation and by artists stay apart",
         {{QStringLiteral("Hit Parade"), QStringLiteral("Kara Webb"), QStringLiteral("Greatest Hits"), QStringLiteral("Various Artists"), 1, 1, true},
          {QStringLiteral("Other Voice"), QStringLiteral("Lou Marsh"), QStringLiteral("Greatest Hits"), QString(), 1, 2, true},
          {QStringLiteral("Kara First"), QStringLiteral("Kara Webb"), QStringLiteral("Greatest Hits"), QString(), 1, 1},
          {QStringLiteral("Lou Only"), QStringLiteral("Lou Marsh"), QStringLiteral("greatest hits"), QStringLiteral("Lou Marsh"), 1, 1},
          {QStringLiteral("Kara Second"), QStringLiteral("Kara Webb"), QStringLiteral("Greatest Hits"), QString(), 1, 2}},
         QStringLiteral("greatest"),
         {QStringLiteral("Greatest Hits / Various Artists / 1: Hit Parade, Other Voice"),
          QStringLiteral("Greatest Hits / Kara Webb / 1: Kara First, Kara Second"),
          QStringLiteral("greatest hits / Lou Marsh / 1: Lou Only")}},
        {"an artist's album holds none of the artist's songs on a compilation of its title",
         {{QStringLiteral("Live A"), QStringLiteral("Ann"), QStringLiteral("Live"), QString(), 1, 1, true},
          {QStringLiteral("Ann Live"), QStringLiteral("Ann"), QStringLiteral("Live"), QString(), 1, 1}},
         QStringLiteral("Ann"),
         {QStringLiteral("Live A"), QStringLiteral("Ann Live"), QStringLiteral("Live / Various Artists / 1: Live A"),
          QStringLiteral("Live / Ann / 1: Ann Live")}},
        {"an album artist written empty names no one",
         {{QStringLiteral("Dawn"), QStringLiteral("Band"), QStringLiteral("Morning"), QLatin1String(""), 1, 1}},
         QStringLiteral("Morning"), {QStringLiteral("Morning / Band / 1: Dawn")}},
        {"a song kept twice is held once, the first copy",
         {{QStringLiteral("Two"), QStringLiteral("Band"), QStringLiteral("Copied"), QString(), 1, 2},
          {QStringLiteral("One"), QStringLiteral("Band"), QStringLiteral("Copied"), QString(), 1, 1},
          {QStringLiteral("ONE"), QStringLiteral("band"), QStringLiteral("copied"), QString(), 1, 1},
          {QStringLiteral("Two"), QStringLiteral("Band"), QStringLiteral("Copied"), QString(), 1, 2},
          {QStringLiteral("One"), QStringLiteral("Band"), QStringLiteral("Copied"), QString(), 1, 3},
          {QStringLiteral("One"), QStringLiteral("Guest"), QStringLiteral("Copied"), QStringLiteral("Band"), 1, 1}},
         QStringLiteral("Copied"), {QStringLiteral("Copied / Band / 1: One, One, Two, One")}},
        {"the album artist names the album; the artist finds its songs",
         {{QStringLiteral("Guest spot"), QStringLiteral("Guest"), QStringLiteral("Party"), QStringLiteral("Host"), 1, 2},
          {QStringLiteral("Opening"), QStringLiteral("Host"), QStringLiteral("Party"), QStringLiteral("Host"), 1, 1}},
         QStringLiteral("Party"), {QStringLiteral("Party / Host / 1: Opening, Guest spot")}},
        {"an album found through one song's artist holds only that artist's songs",
         {{QStringLiteral("Duet"), QStringLiteral("Zed"), QStringLiteral("Pairs"), QString(), 1, 2},
          {QStringLiteral("Solo"), QStringLiteral("Amy"), QStringLiteral("Pairs"), QString(), 1, 1}},
         QStringLiteral("Zed"), {QStringLiteral("Duet"), QStringLiteral("Pairs / Zed / 1: Duet")}},
        {"30 distinct albums give the first 20", thirtyAlbums, QStringLiteral("Gold"), twentyAlbums},
        {"the empty term finds nothing", blueLake, QString(), {}},
        {"a miss finds nothing", blueLake, QStringLiteral("lake blue"), {}},
        {"ß is not SS: simple case folding",
         {{QStringLiteral("Straße"), QStringLiteral("X"), QStringLiteral("Y")}}, QStringLiteral("STRASSE"), {}},
        {"ß ignoring case is ß", {{QStringLiteral("Straße"), QStringLiteral("X"), QStringLiteral("Y")}},
         QStringLiteral("STRAß"), {QStringLiteral("Straße")}},
        {"final sigma folds like sigma", {{QStringLiteral("ΣΟΦΟΣ"), QStringLiteral("X"), QStringLiteral("Y")}},
         QStringLiteral("σοφος"), {QStringLiteral("ΣΟΦΟΣ")}},
        {"dotted capital I has no simple folding to i",
         {{QStringLiteral("İstanbul"), QStringLiteral("X"), QStringLiteral("Y")}}, QStringLiteral("istanbul"), {}},
        {"dotted capital I matches itself ignoring the case of the rest",
         {{QStringLiteral("İstanbul"), QStringLiteral("X"), QStringLiteral("Y")}}, QStringLiteral("İSTANBUL"),
         {QStringLiteral("İstanbul")}},
        {"é decomposed in the term finds é precomposed",
         {{QStringLiteral("Café"), QStringLiteral("X"), QStringLiteral("Y")}}, QStringLiteral("CAFE\u0301"),
         {QStringLiteral("Café")}},
        {"é precomposed in the term finds é decomposed, also respecting case",
         {{QStringLiteral("Song"), QStringLiteral("Cafe\u0301 Band"), QStringLiteral("Y")}}, QStringLiteral("Café"),
         {QStringLiteral("Song"), QStringLiteral("Y / Cafe\u0301 Band / 1: Song")}},
        {"accents count", {{QStringLiteral("Café"), QStringLiteral("X"), QStringLiteral("Y")}}, QStringLiteral("cafe"), {}},
        {"albums of equal names on one disc are one album, named as first met",
         {{QStringLiteral("A"), QStringLiteral("Band"), QStringLiteral("Same"), QString(), 1, 2},
          {QStringLiteral("B"), QStringLiteral("BAND"), QStringLiteral("SAME"), QString(), 1, 1}},
         QStringLiteral("am"), {QStringLiteral("Same / Band / 1: B, A")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An EXPECT, so that one failing case does not hide the cases after it.
        EXPECT_EQ(lines(search(c.songs, c.term)), lines(c.expected));
    }
}

// The track list drops a song only for a copy of a recording it lists (its album holds the
// two once); a song that merely shares its title, artist and album names is a track of its
// own, carrying its own song as play key.
TEST(LibrarySearchStage, TheTrackListDropsOnlyACopyOfARecordingItLists)
{
    // Title, artist, album, disc, track number, length in milliseconds, whether a name is
    // made up (an untagged file's); ids 1, 2, … in order.
    struct Song {
        const char *title;
        const char *artist;
        const char *album;
        // The cases without disc tags use 0 here. Discs 1 and 2 keep two songs apart even when
        // names, number and length agree.
        quint32 disc;
        // Part of what makes a copy: "Reprise" at numbers 2 and 9, both 90000 ms long, gives two
        // tracks.
        qint32 number;
        // 0 is an unknown length. Two unknown lengths are not taken as equal, so both "Skit" songs
        // of length 0 are listed.
        quint32 milliseconds;
        // Made-up names say nothing about the recording, so such songs are not merged even when
        // their lengths agree, as with the two of 90000 ms. The default lets tagged songs leave
        // the field out.
        bool madeUp = false;
    };
    // A play key is the song's id in 16 hexadecimal digits with leading zeros. Ids count from 1
    // within a case, so these two name its first and second song.
    const QString first = QStringLiteral("0000000000000001"), second = QStringLiteral("0000000000000002");
    // Copies need not agree to the millisecond: 62300 and 62339, 39 ms apart, are one recording,
    // while 31000 and 31500 are two. The cases leave open where between 39 and 500 ms the limit
    // lies.
    const struct {
        const char *name;
        // A copy need not follow its original directly. Of the skits of 12400, 25000 and 12434 ms,
        // the third is dropped for the first, 34 ms away, although the second stands between them.
        QList<Song> songs;
        QString term;
        QStringList keys; // the tracks' iTunes play keys, in order
    } cases[] = {
        {"untagged rips of two CDs, 40 s and 55 s",
         {{"Track 01", "Unknown Artist", "Unknown Album", 0, 0, 40000, true},
          {"Track 01", "Unknown Artist", "Unknown Album", 0, 0, 55000, true}},
         QStringLiteral("Track 01"), {first, second}},
        {"untagged rips of two CDs 0.5 s apart",
         {{"Track 02", "Unknown Artist", "Unknown Album", 0, 0, 100300, true},
          {"Track 02", "Unknown Artist", "Unknown Album", 0, 0, 100800, true}},
         QStringLiteral("Track 02"), {first, second}},
        {"an untagged album copied into a backup folder",
         {{"Track 03", "Unknown Artist", "Unknown Album", 0, 0, 90000, true},
          {"Track 03", "Unknown Artist", "Unknown Album", 0, 0, 90000, true}},
         QStringLiteral("Track 03"), {first, second}},
        {"untagged raw AAC streams of two CDs, their lengths not known",
         {{"Track 01", "Unknown Artist", "Unknown Album", 0, 0, 0, true},
          {"Track 01", "Unknown Artist", "Unknown Album", 0, 0, 0, true}},
         QStringLiteral("Track 01"), {first, second}},
        {"tagged songs of unknown length", {{"Skit", "Crew", "Tape", 0, 0, 0}, {"Skit", "Crew", "Tape", 0, 0, 0}},
         QStringLiteral("Skit"), {first, second}},
        {"a tagged copy in a backup folder", {{"Intro", "Band", "Set", 0, 1, 31000}, {"Intro", "Band", "Set", 0, 1, 31000}},
         QStringLiteral("Intro"), {first}},
        {"FLAC and MP3 of one source, other case",
         {{"Intro", "Band", "Set", 0, 1, 62300}, {"INTRO", "band", "SET", 0, 1, 62339}}, QStringLiteral("Intro"), {first}},
        {"songs 0.5 s apart", {{"Intro", "Band", "Set", 0, 1, 31000}, {"INTRO", "band", "SET", 0, 1, 31500}},
         QStringLiteral("Intro"), {first, second}},
        {"the Outros of two discs without disc tags, 62.3 s and 62.9 s",
         {{"Outro", "Band", "Set", 0, 4, 62300}, {"Outro", "Band", "Set", 0, 4, 62900}}, QStringLiteral("Outro"),
         {first, second}},
        {"the Intros of two discs ripped without disc tags",
         {{"Intro", "Band", "Set", 0, 1, 31000}, {"Intro", "Band", "Set", 0, 1, 47000}}, QStringLiteral("Intro"),
         {first, second}},
        {"the Intros of two discs tagged 1 and 2, of one length",
         {{"Intro", "Band", "Set", 1, 1, 31000}, {"Intro", "Band", "Set", 2, 1, 31000}}, QStringLiteral("Intro"),
         {first, second}},
        {"two songs 1.5 s apart", {{"Take", "Band", "Set", 0, 3, 60000}, {"Take", "Band", "Set", 0, 3, 61500}},
         QStringLiteral("Take"), {first, second}},
        {"repeated skits without track numbers, one of them kept twice in two formats",
         {{"Skit", "Crew", "Tape", 0, 0, 12400}, {"Skit", "Crew", "Tape", 0, 0, 25000}, {"Skit", "Crew", "Tape", 0, 0, 12434}},
         QStringLiteral("Skit"), {first, second}},
        {"one title at two track numbers, of one length",
         {{"Reprise", "Band", "Set", 0, 2, 90000}, {"Reprise", "Band", "Set", 0, 9, 90000}}, QStringLiteral("Reprise"),
         {first, second}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built here and not with library(), which would give the songs one length, the very value
        // these cases vary.
        QList<MusicLibraryItem> items;
        quint64 id = 1;
        for (const Song &song : c.songs)
            items.append(S{QString::fromUtf8(song.title), QString::fromUtf8(song.artist), QString::fromUtf8(song.album),
                           QString(), song.disc, song.number, false, id++, song.milliseconds, QString(), song.madeUp}
                             .item());
        const LibrarySongList list(items);
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        ASSERT_TRUE(LibrarySearchStage::search(list, c.term, {}, tracks, albums));
        // Keys and not titles are compared: the songs of a case share their names but for letter
        // case, so titles would not show which of them was kept.
        QStringList keys;
        for (const TrackPtr &track : tracks)
            keys << track->iTunesPlayKey().value_or(QStringLiteral("<none>"));
        EXPECT_EQ(lines(keys), lines(c.keys));
    }
}

// Searches one song twice for each setting of the disc option, first by its title for the track
// and then by its album title for the album.
TEST(LibrarySearchStage, ItemsCarryTheLibrarysValues)
{
    QList<MusicLibraryItem> items = library({
        {QStringLiteral("Tune"), QStringLiteral("Band"), QStringLiteral("Record"), QString(), 2, 7},
    });
    // Set after library(), which assigns its own id and length, and before the list is built. The
    // highest bit is set, so an id treated as a signed number would show up as a wrong text.
    items[0].persistentID = 0xF00000000000000AULL;
    // Not a whole number of seconds, so that rounding on the way to the track would be noticed.
    items[0].totalTime = 215432;
    const LibrarySongList list(items);

    for (const bool onTracks : {true, false}) {
        SCOPED_TRACE(onTracks ? "local search" : "search for a linked client");
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        LibrarySearchOptions options;
        options.discNumbersOnTracks = onTracks;
        ASSERT_TRUE(LibrarySearchStage::search(list, QStringLiteral("Tune"), options, tracks, albums));
        ASSERT_EQ(tracks.size(), 1);
        // Use this reference only before the second search, which empties tracks and so drops the
        // pointer it was taken from.
        const Track &track = *tracks[0];
        EXPECT_EQ(track.id(), QLatin1String("F00000000000000A"));
        EXPECT_EQ(track.iTunesPlayKey(), QStringLiteral("F00000000000000A"));
        EXPECT_EQ(track.sourceType(), ItemSourceType::iTunes);
        EXPECT_EQ(track.albumName(), QLatin1String("Record"));
        EXPECT_EQ(track.artistName(), QLatin1String("Band"));
        EXPECT_EQ(track.duration(), 215432) << "the library's milliseconds, unchanged";
        EXPECT_FALSE(track.isExplicit());
        EXPECT_EQ(track.number(), 7);
        // The song is on disc 2. With the option off, the track in the track list reports disc 1
        // instead.
        EXPECT_EQ(track.discNumber(), onTracks ? 2u : 1u);

        // The list is emptied in the call, so the track of the first search is not carried into
        // this one. "Record" is only the album's title and finds no track.
        ASSERT_TRUE(LibrarySearchStage::search(list, QStringLiteral("Record"), options, tracks = {}, albums));
        ASSERT_EQ(albums.size(), 1);
        const Album &album = *albums[0];
        // The album's id is this fixed text, unlike a track's, which is made from the song's own
        // id.
        EXPECT_EQ(album.id(), QLatin1String("iTunes"));
        EXPECT_EQ(album.sourceType(), ItemSourceType::iTunes);
        EXPECT_FALSE(album.iTunesPlayKey().has_value()) << "an album keeps no iTunes key";
        EXPECT_EQ(album.discNumber(), 2u);
        EXPECT_TRUE(MusicItem::isPlaceholderImage(album.image()));
        ASSERT_EQ(album.tracks().size(), 1);
        // Checked for both settings: the option changes the track list only.
        EXPECT_EQ(album.tracks()[0]->discNumber(), 2u) << "album tracks always carry their disc";
    }
}

TEST(LibrarySearchStage, TheTrackListAndTheAlbumsHoldSeparateObjects)
{
    // Title and album are both "Tune", so one term brings the same song into both lists.
    const LibrarySongList list(library({{QStringLiteral("Tune"), QStringLiteral("Band"), QStringLiteral("Tune")}}));
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    ASSERT_TRUE(LibrarySearchStage::search(list, QStringLiteral("Tune"), {}, tracks, albums));
    ASSERT_EQ(tracks.size(), 1);
    ASSERT_EQ(albums.size(), 1);
    ASSERT_EQ(albums[0]->tracks().size(), 1);
    // The addresses must differ while the values compared next are equal; a change to the track in
    // one list then leaves the one in the other as it was.
    EXPECT_NE(tracks[0].get(), albums[0]->tracks()[0].get());
    EXPECT_EQ(*tracks[0], *albums[0]->tracks()[0]);
}

TEST(LibrarySearchStage, UnplayableItemsAreNeverListed)
{
    // Title, artist and album of the four items contain "Blue" in the term's own case, so only the
    // media kind or the tick can keep an item out.
    QList<MusicLibraryItem> items = library({
        {QStringLiteral("Blue song"), QStringLiteral("Blue"), QStringLiteral("Blue")},
        {QStringLiteral("Blue podcast"), QStringLiteral("Blue"), QStringLiteral("Blue casts")},
        {QStringLiteral("Blue film"), QStringLiteral("Blue"), QStringLiteral("Blue films")},
        {QStringLiteral("Blue unticked"), QStringLiteral("Blue"), QStringLiteral("Blue")},
    });
    items[1].mediaKind = MusicLibraryItem::MediaKind::Podcast;
    items[2].mediaKind = MusicLibraryItem::MediaKind::Movie;
    items[3].isUserDisabled = true;
    // The filter runs before the song list is built; the search itself is given only what
    // playableSongs lets through.
    const LibrarySongList list(LibrarySongList::playableSongs(items));
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    ASSERT_TRUE(LibrarySearchStage::search(list, QStringLiteral("Blue"), {}, tracks, albums));
    // The unticked song names the same album as the listed one, so the album line also shows that
    // it is missing from the album's tracks.
    EXPECT_EQ(lines(describe(tracks, albums)), "Blue song\nBlue / Blue / 1: Blue song");
}

TEST(LibrarySearchStage, NotesTheLookUpsOfWhatItKeeps)
{
    // "Tunes" and "TUNES" are one album, and disc 2 makes the second. "Other" does not match by
    // title, so it appears on its album but not in the track list.
    const LibrarySongList list(library({
        {QStringLiteral("Tune"), QStringLiteral("Band"), QStringLiteral("Tunes")},
        {QStringLiteral("TUNE"), QStringLiteral("BAND"), QStringLiteral("TUNES")}, // duplicate track, same album
        {QStringLiteral("Other"), QStringLiteral("Band"), QStringLiteral("Tunes"), QString(), 2},
    }));
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    // The search notes its look-ups here through the pointer in the options, so this must live
    // until the search has returned.
    PendingLookUps lookUps;
    LibrarySearchOptions options;
    options.lookUps = &lookUps;
    ASSERT_TRUE(LibrarySearchStage::search(list, QStringLiteral("tune"), options, tracks, albums));
    ASSERT_EQ(tracks.size(), 1);
    ASSERT_EQ(albums.size(), 2);
    // One track; per album its art and its keys; then the albums' two tracks (the song kept
    // twice is one track of its album).
    EXPECT_EQ(lookUps.size(), 1 + 2 * 2 + 2);
}

TEST(LibrarySearchStage, ACancelledOperationEndsTheSearch)
{
    const LibrarySongList list(library({{QStringLiteral("Tune"), QStringLiteral("Band"), QStringLiteral("Tunes")}}));
    // The work is empty because the test needs the operation only for its cancelled state, which
    // is set before the search starts.
    Operation operation([](const Operation &) {});
    operation.cancel();
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    LibrarySearchOptions options;
    options.operation = &operation;
    // False means that the search was ended, not that it found nothing: a miss returns true with
    // empty lists. A caller must check the result before reading empty lists as a miss.
    EXPECT_FALSE(LibrarySearchStage::search(list, QStringLiteral("tune"), options, tracks, albums));
    EXPECT_TRUE(tracks.isEmpty());
    // Without matches nothing tests the operation: there is nothing to cancel.
    EXPECT_TRUE(LibrarySearchStage::search(list, QStringLiteral("zzz"), options, tracks, albums));
}

} // namespace
