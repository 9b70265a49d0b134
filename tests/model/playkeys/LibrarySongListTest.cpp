/*
 * Tests the song list behind the play-key look-ups, the cache that hands it out, and the country
 * code taken from a locale identifier. Tables over small hand-made lists set out how a song is
 * matched by its names, an album by its artist and a file by its address. A larger generated
 * library then checks the list's answers against plain scans of the same songs. The cache tests
 * count loader calls to show that one load serves the readers until the loader is replaced.
 */
#include "search/LibrarySongList.h"
#include "search/LibrarySongListCache.h"
#include "search/SearchController.h"
#include "support/LibraryFileItems.h"
#include "support/LibrarySong.h"
#include "support/SyntheticLibrary.h"

#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "support/TemporaryXdgFolders.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Builds a song from the fields the look-ups compare. A null QString stands for a field the
// library does not have, which differs from one written empty, and the id becomes the persistent
// ID by which the tests tell songs apart.
MusicLibraryItem song(const QString &title, const QString &artist, const QString &album,
                      const QString &albumArtist, quint64 id)
{
    return LibrarySong{title, artist, album, albumArtist, 0, 0, false, id}.item();
}

// The look-up answer the index must reproduce: a walk over the whole list.
const MusicLibraryItem *scanForTrack(const QList<MusicLibraryItem> &songs, const QString &title,
                                     const QString &artist, const QString &album)
{
    using L = LibrarySongList;
    // List order decides between equal matches, so the walk stops at the first song that passes
    // all three checks.
    for (const MusicLibraryItem &s : songs) {
        if (s.title.isNull() || !L::equalIgnoringCase(s.title, title))
            continue;
        // Either artist field is enough. A missing one counts as empty, so a query with no artist
        // finds a song that lacks at least one of the two.
        if (!L::equalIgnoringCase(s.artistName.isNull() ? QString() : s.artistName, artist)
            && !L::equalIgnoringCase(s.albumArtist.isNull() ? QString() : s.albumArtist, artist))
            continue;
        // A missing album is not treated as empty, unlike a missing artist: a song without an
        // album is never returned, even for an empty album query.
        if (s.albumTitle.isNull() || !L::equalIgnoringCase(s.albumTitle, album))
            continue;
        return &s;
    }
    return nullptr;
}

TEST(LibrarySongList, TrackLookUpTable)
{
    const QList<MusicLibraryItem> songs = {
        song(QStringLiteral("Intro"), QStringLiteral("Guest"), QStringLiteral("Mixtape"), QStringLiteral("The Host"), 1),
        song(QStringLiteral("Twice"), QStringLiteral("Band"), QStringLiteral("Album"), QString(), 2),
        song(QStringLiteral("twice"), QStringLiteral("BAND"), QStringLiteral("album"), QString(), 3),
        song(QStringLiteral("Nameless"), QString(), QStringLiteral("Loose"), QString(), 4),
        song(QStringLiteral("Orphan"), QStringLiteral("Solo"), QString(), QString(), 5),
        song(QStringLiteral("Ärger"), QStringLiteral("Straße"), QStringLiteral("Café"), QString(), 6),
        song(QStringLiteral("Top"), QStringLiteral("Bits"), QStringLiteral("High"), QString(), 0xF00000000000000AULL),
    };
    const LibrarySongList list(songs);
    // Five code units where the precomposed Café has four. Both spellings are the same text to
    // Unicode, so a comparison of code units would miss the match.
    const QString decomposedCafe = QStringLiteral("Cafe\u0301"); // e + combining acute
    // Folding can change the length as well: STRASSE has seven letters and Straße six, yet they
    // match. Accents still count, so Arger does not find Ärger.
    const struct {
        const char *name;
        QString title, artist, album;
        const char *key; // nullptr: no match
    } cases[] = {
        {"album artist of a compilation", QStringLiteral("INTRO"), QStringLiteral("the host"), QStringLiteral("mixtape"), "0000000000000001"},
        {"track artist", QStringLiteral("Intro"), QStringLiteral("Guest"), QStringLiteral("Mixtape"), "0000000000000001"},
        {"other artist", QStringLiteral("Intro"), QStringLiteral("Nobody"), QStringLiteral("Mixtape"), nullptr},
        {"first of two matches", QStringLiteral("TWICE"), QStringLiteral("band"), QStringLiteral("ALBUM"), "0000000000000002"},
        {"empty artist matches a song with none", QStringLiteral("Nameless"), QString(), QStringLiteral("Loose"), "0000000000000004"},
        {"empty artist matches a song without album artist", QStringLiteral("Twice"), QString(), QStringLiteral("Album"), "0000000000000002"},
        {"empty artist against a song with both artists", QStringLiteral("Intro"), QString(), QStringLiteral("Mixtape"), nullptr},
        {"song without album never matches", QStringLiteral("Orphan"), QStringLiteral("Solo"), QString(), nullptr},
        {"case folding beyond ASCII", QStringLiteral("ÄRGER"), QStringLiteral("STRASSE"), QStringLiteral("CAFÉ"), "0000000000000006"},
        {"canonically equivalent forms", QStringLiteral("Ärger"), QStringLiteral("Straße"), decomposedCafe, "0000000000000006"},
        {"accents count", QStringLiteral("Arger"), QStringLiteral("Straße"), QStringLiteral("Café"), nullptr},
        {"top bit set keeps 16 digits", QStringLiteral("top"), QStringLiteral("bits"), QStringLiteral("high"), "F00000000000000A"},
        {"no trimming", QStringLiteral("Intro "), QStringLiteral("Guest"), QStringLiteral("Mixtape"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MusicLibraryItem> found = list.firstTrackMatch(c.title, c.artist, c.album);
        if (!c.key) {
            EXPECT_FALSE(found.has_value());
        } else {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->persistentIDString(), QLatin1String(c.key));
        }
    }
}

TEST(LibrarySongList, AlbumLookUpTable)
{
    // A compilation with no album artist is filed under Various Artists, so its own Singer must
    // not find it.
    MusicLibraryItem compiled = song(QStringLiteral("D"), QStringLiteral("Singer"), QStringLiteral("Live"), QString(), 4);
    compiled.isCompilation = true;
    // Only one name counts for an album here, where a track answers to either artist. Song E has
    // an album artist that is empty but not null, and its album falls back to Solo, so the empty
    // query that finds Untitled must not find Morning.
    const LibrarySongList list({
        song(QStringLiteral("A"), QStringLiteral("Guest"), QStringLiteral("Mixtape"), QStringLiteral("Various Artists"), 1),
        song(QStringLiteral("B"), QString(), QStringLiteral("Untitled"), QString(), 2),
        song(QStringLiteral("C"), QStringLiteral("Band"), QStringLiteral("Deluxe"), QStringLiteral("Band"), 3),
        compiled,
        song(QStringLiteral("E"), QStringLiteral("Solo"), QStringLiteral("Morning"), QLatin1String(""), 5),
    });
    const struct {
        const char *name;
        QString album, artist;
        bool present;
    } cases[] = {
        {"by album artist", QStringLiteral("MIXTAPE"), QStringLiteral("various artists"), true},
        {"by the artist of a song on another's album", QStringLiteral("mixtape"), QStringLiteral("guest"), false},
        {"other artist", QStringLiteral("Mixtape"), QStringLiteral("Band"), false},
        {"empty artist, song without artist", QStringLiteral("Untitled"), QString(), true},
        {"empty artist, song with both artists", QStringLiteral("Deluxe"), QString(), false},
        {"title with suffix", QStringLiteral("Deluxe Edition"), QStringLiteral("Band"), false},
        {"a compilation without album artist, by the compilations' name", QStringLiteral("live"), QStringLiteral("Various Artists"), true},
        {"a compilation without album artist, by its song's artist", QStringLiteral("Live"), QStringLiteral("Singer"), false},
        {"an album artist written empty, by the artist", QStringLiteral("Morning"), QStringLiteral("solo"), true},
        {"an album artist written empty, by no name", QStringLiteral("Morning"), QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.containsAlbum(c.album, c.artist), c.present) << c.name;
}

TEST(LibrarySongList, IndexAnswersAsAWalkOverTheWholeList)
{
    SyntheticLibrary::Options options;
    options.trackCount = 2000;
    const LibraryFileItems library = libraryItemsOfDocument(SyntheticLibrary::document(options));
    ASSERT_TRUE(library);
    const QList<MusicLibraryItem> songs = LibrarySongList::playableSongs(*library);
    // Podcasts, films and unticked songs are left out.
    EXPECT_LT(songs.size(), library->size());
    const LibrarySongList list(songs);

    const QList<SyntheticLibrary::Track> tracks = SyntheticLibrary::tracks(options);
    int found = 0;
    // A step of 13 limits the cost, as each query walks the whole list. Of 2000 tracks that takes
    // 154, at 0, 13 and so on to 1989, with four queries each.
    for (qsizetype i = 0; i < tracks.size(); i += 13) {
        const auto &t = tracks[i];
        // As stored, by album artist in other case, a miss, and by the compilations' name.
        const QString queries[][3] = {
            {t.name, t.artist, t.album},
            {t.name.toUpper(), t.albumArtist.toLower(), t.album.toLower()},
            {t.name, t.artist, t.album + QStringLiteral(" II")},
            {t.name, QStringLiteral("various artists"), t.album},
        };
        for (const auto &q : queries) {
            const std::optional<MusicLibraryItem> indexed = list.firstTrackMatch(q[0], q[1], q[2]);
            const MusicLibraryItem *scanned = scanForTrack(songs, q[0], q[1], q[2]);
            // An ID of 0 stands for no match on either side, so a hit against a miss fails just as
            // two different songs do.
            ASSERT_EQ(indexed ? indexed->persistentID : 0, scanned ? scanned->persistentID : 0) << qPrintable(q[0]);
            found += indexed.has_value();
            // The album's artist: its album artist, else the compilations' name for a
            // compilation's song, else the song's artist.
            bool albumByScan = false;
            // Walks the playable songs only, the same ones the list holds, so an album whose songs
            // were all left out is absent on both sides.
            for (const MusicLibraryItem &s : songs) {
                const QString albumArtist = !s.albumArtist.isEmpty() ? s.albumArtist
                    : s.isCompilation                                ? QStringLiteral("Various Artists")
                                                                     : s.artistName;
                if (LibrarySongList::equalIgnoringCase(s.albumTitle, q[2])
                    && LibrarySongList::equalIgnoringCase(albumArtist, q[1])) {
                    albumByScan = true;
                    break;
                }
            }
            ASSERT_EQ(list.containsAlbum(q[2], q[1]), albumByScan) << qPrintable(q[2]);
        }
    }
    // Without this the comparison would also pass if both sides found nothing at all.
    EXPECT_GT(found, 150);
}

TEST(LibrarySongList, SongOfFileAnswersEverySpellingOfItsAddress)
{
    auto at = [](QString title, QString location, quint64 id) {
        MusicLibraryItem item = song(title, QStringLiteral("Band"), QStringLiteral("Album"), QString(), id);
        item.location = std::move(location);
        return item;
    };
    // The look-up returns a position in this list, counted from 0, and not the ID, which is one
    // higher.
    const LibrarySongList list(QList<MusicLibraryItem>{
        at(QStringLiteral("Plain"), QStringLiteral("file:///srv/Music/A%20b/01%20One.mp3"), 1),
        at(QStringLiteral("Accented"), QStringLiteral("file:///srv/Music/%C3%89t%C3%A9/%23%20two.mp3"), 2),
        at(QStringLiteral("Library form"), QStringLiteral("file://localhost/srv/Music/Three%5B1%5D.mp3"), 3),
        at(QStringLiteral("Far"), QStringLiteral("http://example.com/four.mp3"), 4),
        // Latin-1 names, which are no UTF-8: two names that differ in those bytes alone.
        at(QStringLiteral("Summer"), QStringLiteral("file:///srv/Music/Caf%E9/%E9t%E9%20Foxtrot.flac"), 5),
        at(QStringLiteral("Summer too"), QStringLiteral("file:///srv/Music/Caf%E9/%E8t%E8%20Foxtrot.flac"), 6),
    });
    // These rows show which spellings are one file. Escaped or plain characters, a localhost host,
    // doubled slashes, dot segments and a query after the name do not matter, but letter case in
    // the path does. An escape cut short, such as a trailing %2, names no song.
    const struct {
        // Bytes that are no UTF-8 have to be told apart as bytes. If %E9 and %E8 were both decoded
        // to a replacement character, Summer and Summer too would become one name, and the %E7 row
        // would match as well.
        const char *address;
        qsizetype song; // -1: none
    } cases[] = {
        {"file:///srv/Music/A%20b/01%20One.mp3", 0},
        {"file:///srv/Music/A b/01 One.mp3", 0},
        {"file://localhost/srv/Music/A%20b/01%20One.mp3", 0},
        {"file:///srv/Music/A%20b/./01%20One.mp3", 0},
        {"file:///srv//Music/A%20b/01%20One.mp3", 0},
        {"file:///srv/Music/x/../A%20b/01%20One.mp3", 0},
        {"file:///srv/Music/A%20b/01%20One.mp3?t=1", 0},
        {"file:///srv/Music/a%20b/01%20One.mp3", -1}, // paths are case-sensitive
        {"file:///srv/Music/A%20b/01%20One.mp", -1},
        {"file:///srv/Music/A%20b/01%2", -1},
        {"file:///srv/Music/%C3%89t%C3%A9/%23%20two.mp3", 1},
        {"file:///srv/Music/%c3%89t%c3%a9/%23%20two.mp3", 1},
        {"file:///srv/Music/\u00c9t\u00e9/%23 two.mp3", 1},
        {"file:///srv/Music/Three%5B1%5D.mp3", 2},
        {"file:///srv/Music/Three[1].mp3", 2},
        {"http://example.com/four.mp3", 3},
        {"http://example.com/five.mp3", -1},
        {"file:///srv/Music/Caf%E9/%E9t%E9%20Foxtrot.flac", 4},
        {"file:///srv/Music/caf%e9/%e9t%e9%20Foxtrot.flac", -1},
        {"file:///srv/Music/Caf%e9/%e9t%e9%20Foxtrot.flac", 4},
        {"file://localhost/srv/Music/Caf%E9/%E9t%E9 Foxtrot.flac", 4},
        {"file:///srv/Music/Caf%E9/./%E9t%E9%20Foxtrot.flac", 4},
        {"file:///srv/Music/x/../Caf%E9/%E8t%E8%20Foxtrot.flac", 5},
        {"file:///srv/Music//Caf%E9/%E8t%E8%20Foxtrot.flac", 5},
        {"file:///srv/Music/Caf%E9/%E7t%E7%20Foxtrot.flac", -1},
        // The same name in UTF-8 is another file.
        {"file:///srv/Music/Caf%C3%A9/%C3%A9t%C3%A9%20Foxtrot.flac", -1},
    };
    for (const auto &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        SCOPED_TRACE(address.toStdString());
        const std::optional<qsizetype> found = list.songOfFile(address);
        if (c.song < 0)
            EXPECT_FALSE(found.has_value());
        else
            EXPECT_EQ(found, std::optional<qsizetype>(c.song));
    }
}

TEST(LibrarySongList, EachSongGivesBackTheAddressItCameWith)
{
    // The list keeps each folder's address once: songs of one folder apart from each other,
    // a folder whose address begins another's, addresses beyond ASCII, without a folder,
    // empty and absent ones.
    const QString addresses[] = {
        QStringLiteral("file:///srv/Music/A/01%20One.mp3"),
        QStringLiteral("file:///srv/Music/A/02%20Two.mp3"),
        QStringLiteral("file:///srv/Music/A/B/03%20Three.mp3"),
        QStringLiteral("file:///srv/Music/C/04.mp3"),
        QStringLiteral("file:///srv/Music/A/05%20Five.mp3"),
        QStringLiteral("file:///srv/Music/%C3%89t%C3%A9/06%20Caf%C3%A9.mp3"),
        QStringLiteral("file:///srv/Music/\u00c9t\u00e9/07 Caf\u00e9.mp3"),
        QStringLiteral("file:///srv/Music/C/08.mp3"),
        QStringLiteral("file:///srv/Music/A/"),
        QStringLiteral("nofolder.mp3"),
        QLatin1String(""),
        QString(),
        QStringLiteral("http://example.com/09.mp3"),
        QStringLiteral("file:///srv/Music/A/01%20One.mp3"),
    };
    QList<MusicLibraryItem> songs;
    for (const QString &address : addresses) {
        songs.append(song(QStringLiteral("T%1").arg(songs.size()), QStringLiteral("Band"), QStringLiteral("Album"), QString(),
                          quint64(songs.size() + 1)));
        songs.back().location = address;
    }
    const LibrarySongList list(songs);
    ASSERT_EQ(list.size(), songs.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const QString location = list.song(i).location;
        EXPECT_EQ(location, songs[i].location);
        // Qt holds a null string equal to an empty one, so the comparison above cannot tell song
        // 10 from song 11; this one does.
        EXPECT_EQ(location.isNull(), songs[i].location.isNull());
        // The first song of an address is the one found by it.
        if (!songs[i].location.isEmpty())
            EXPECT_EQ(list.songOfFile(songs[i].location), std::optional<qsizetype>(i == 13 ? 0 : i));
    }
}

TEST(LibrarySongList, PlayableSongsLeaveOutWhatCannotBePlayedOrMatched)
{
    // Starts from a song that would be kept and lets each row change it, so a row left out is left
    // out for that change.
    auto make = [](auto change) {
        MusicLibraryItem item = song(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), QString(), 9);
        change(item);
        return item;
    };
    // Of eight rows six go: the podcast, the unticked song, and those missing a title, persistent
    // ID, album or artist. The untouched one and the last stay, and the last takes ID 10 to be
    // told from the first.
    const QList<MusicLibraryItem> items = {
        make([](MusicLibraryItem &) {}),
        make([](MusicLibraryItem &i) { i.mediaKind = MusicLibraryItem::MediaKind::Podcast; }),
        make([](MusicLibraryItem &i) { i.isUserDisabled = true; }),
        make([](MusicLibraryItem &i) { i.title = QString(); }),
        make([](MusicLibraryItem &i) { i.hasPersistentID = false; }),
        make([](MusicLibraryItem &i) { i.albumTitle = QString(); }),
        make([](MusicLibraryItem &i) { i.artistName = QString(); }),
        make([](MusicLibraryItem &i) { i.albumTitle = QLatin1String(""); i.persistentID = 10; }),
    };
    const QList<MusicLibraryItem> songs = LibrarySongList::playableSongs(items);
    ASSERT_EQ(songs.size(), 2);
    EXPECT_EQ(songs[0].persistentID, 9u);
    EXPECT_EQ(songs[1].persistentID, 10u); // an empty album title is still a title
}

TEST(LibrarySongList, LoadsThePlayableSongsOfTheUsersLibraryOrNothing)
{
    TemporaryXdgFolders xdg;
    // Replaces the shared defaults with a file inside the temporary folders, so the library path
    // set below does not touch the user's own settings.
    UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/defaults.plist")));
    const QString path = xdg.root() + QStringLiteral("/Library.xml");
    // The path is set before any file is there, which makes the first load meet a missing library.
    // It still has to return a list, since the pointer is dereferenced at once.
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), path);
    EXPECT_TRUE(LibrarySongList::loadFromLibrary()->isEmpty()) << "a missing library is an empty list";

    SyntheticLibrary::Options options;
    options.trackCount = 100; // items 17, 33 and 41 are a podcast, a film and an unticked song
    ASSERT_TRUE(SyntheticLibrary::writeFile(path, options));
    const auto list = LibrarySongList::loadFromLibrary();
    EXPECT_EQ(list->size(), 94);
    const MusicLibraryItem middle = list->song(50);
    // An earlier song may carry the same names, so this asks only that something is found and not
    // that it is song 50.
    EXPECT_TRUE(list->firstTrackMatch(middle.title, middle.artistName, middle.albumTitle).has_value());
    UserDefaults::setStandard(nullptr);
}

TEST(LibrarySongListCache, ConcurrentFirstReadersShareOneLoad)
{
    std::atomic<int> loads{0};
    std::atomic<bool> release{false};
    // The loader holds references to loads and release, so both are declared before the cache and
    // outlive it.
    LibrarySongListCache cache([&] {
        ++loads;
        // Hold the load until every reader has had the chance to arrive.
        while (!release.load())
            std::this_thread::yield();
        return std::make_shared<const LibrarySongList>(QList<MusicLibraryItem>{
            song(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), QString(), 1)});
    });

    constexpr int kReaders = 8;
    // Sized in advance, with one slot for each thread, so the readers write without a lock and the
    // vector never moves under them.
    std::vector<std::shared_ptr<const LibrarySongList>> seen(kReaders);
    std::atomic<int> started{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            // Counted before the call, so a full count shows that the readers have started and not
            // that they are all waiting inside songList(). A late one gets the kept list, and the
            // checks below hold either way.
            ++started;
            seen[size_t(i)] = cache.songList();
        });
    }
    while (started.load() < kReaders)
        std::this_thread::yield();
    // Must come before the joins: the loader spins until this is set, so joining its readers first
    // would hang.
    release = true;
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(loads.load(), 1);
    ASSERT_TRUE(seen[0]);
    EXPECT_EQ(seen[0]->size(), 1);
    // Pointers are compared, not contents, because a second load would build an equal list at
    // another address.
    for (const auto &list : seen)
        EXPECT_EQ(list.get(), seen[0].get());
    // Later readers get the kept list; nothing loads again.
    EXPECT_EQ(cache.songList().get(), seen[0].get());
    EXPECT_EQ(loads.load(), 1);
}

TEST(LibrarySongListCache, FailedLoadIsKeptAsTheEmptyListUntilTheLoaderIsReplaced)
{
    int loads = 0;
    // A null from the loader is a failed load. The cache must turn it into an empty list, since
    // the result is dereferenced below.
    LibrarySongListCache cache([&] {
        ++loads;
        return std::shared_ptr<const LibrarySongList>();
    });
    ASSERT_TRUE(cache.songList());
    EXPECT_TRUE(cache.songList()->isEmpty());
    // Two reads and one call: the failure is kept and not tried again.
    EXPECT_EQ(loads, 1);

    // A new loader: the next reader loads with it; a reader keeps the list it was given.
    const std::shared_ptr<const LibrarySongList> old = cache.songList();
    // Replacing the loader ends the cache's use of the old list, but the test's own pointer keeps
    // that list alive.
    cache.setLoader([&] {
        ++loads;
        return std::make_shared<const LibrarySongList>(QList<MusicLibraryItem>{
            song(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), QString(), 1)});
    });
    EXPECT_EQ(loads, 1) << "nothing loads before a reader comes";
    ASSERT_TRUE(cache.songList());
    EXPECT_EQ(cache.songList()->size(), 1);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(old->isEmpty());
}

TEST(SearchController, CountryCodeFromLocaleIdentifier)
{
    // In these rows the country is whatever follows the language and its underscore, so
    // en_US_POSIX gives US_POSIX, and it is US when nothing follows. In the last row the accent is
    // a code unit of its own: cutting three units would leave _ES, while cutting three characters
    // leaves ES.
    const struct {
        QString identifier;
        const char *country;
    } cases[] = {
        {QStringLiteral("en_US"), "US"},
        {QStringLiteral("de_DE"), "DE"},
        {QStringLiteral("en_US_POSIX"), "US_POSIX"},
        {QStringLiteral("haw"), "US"},
        {QStringLiteral("C"), "US"},
        {QStringLiteral("de"), "US"},
        {QString(), "US"},
        {QStringLiteral("e\u0301s_ES"), "ES"}, // a combined character counts once
    };
    for (const auto &c : cases)
        EXPECT_EQ(SearchController::countryCode(c.identifier), QLatin1String(c.country)) << qPrintable(c.identifier);
}

} // namespace
