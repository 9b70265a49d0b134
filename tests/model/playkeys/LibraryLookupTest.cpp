/*
 * Checks that a track or album asked for its iTunes play key is looked up in the local library by
 * title, artist and album. A small library document is loaded into the shared search controller
 * before the tests, which share that one list. Each test builds an item, calls getiTunesPlayKey()
 * and then drains the posted events, because an answer reaches the item only through work queued
 * for the main thread. A track takes the key and the iTunes type, while an album takes the type
 * alone. Nothing is answered while a remote player is set.
 */
#include "CountingDelegate.h"

#include "model/Album.h"
#include "model/Track.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/LibraryFixture.h"

#include <gtest/gtest.h>

namespace {

// The library the search controller of this test program reads, once, on first use.
const char kLibraryTracks[] = R"(
		<key>1</key><dict><key>Name</key><string>Intro</string><key>Artist</key><string>Guest</string>
			<key>Album Artist</key><string>The Host</string><key>Album</key><string>Mixtape</string>
			<key>Compilation</key><true/><key>Persistent ID</key><string>0000000000000001</string></dict>
		<key>2</key><dict><key>Name</key><string>Twice</string><key>Artist</key><string>Band</string>
			<key>Album</key><string>Album</string><key>Persistent ID</key><string>0000000000000002</string></dict>
		<key>3</key><dict><key>Name</key><string>twice</string><key>Artist</key><string>BAND</string>
			<key>Album</key><string>album</string><key>Persistent ID</key><string>0000000000000003</string></dict>
		<key>4</key><dict><key>Name</key><string>Nameless</string><key>Artist</key><string></string>
			<key>Album</key><string>Loose</string><key>Persistent ID</key><string>0000000000000004</string></dict>
		<key>5</key><dict><key>Name</key><string>Top</string><key>Artist</key><string>Bits</string>
			<key>Album</key><string>High</string><key>Persistent ID</key><string>F00000000000000A</string></dict>
		<key>6</key><dict><key>Name</key><string>Episode</string><key>Artist</key><string>Cast</string>
			<key>Album</key><string>Show</string><key>Podcast</key><true/><key>Persistent ID</key><string>0000000000000006</string></dict>
		<key>7</key><dict><key>Name</key><string>Unticked</string><key>Artist</key><string>Band</string>
			<key>Album</key><string>Album</string><key>Disabled</key><true/><key>Persistent ID</key><string>0000000000000007</string></dict>
)";

// The song list is loaded once per run, by whichever test asks first, and the other suites of
// this program run play-key look-ups too (in any order under --gtest_shuffle): give the
// controller this library, and have it loaded, before any test runs.
[[maybe_unused]] ::testing::Environment *const kLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment(kLibraryTracks));

class LibraryLookUp : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Seven entries less the podcast (6) and the disabled song (7) leave five. Entry 4 stays
        // in, since its artist is written but empty.
        ASSERT_EQ(SearchController::sharedController().iTunesSongs().size(), 5) << "podcasts and unticked songs are left out";
    }

    // Runs after a failed assertion too, so a remote player set by one test cannot silence the
    // look-ups of the next through the shared controller.
    void TearDown() override { PlayerController::sharedController().setRemotePlayer(nullptr); }
};

// Entry 1 can be found under either of its artists, Guest or The Host. Entries 2 and 3 have the
// same names but for case, so a query for TWICE matches both and the earlier one must win.
TEST_F(LibraryLookUp, TrackKeyTable)
{
    const struct {
        const char *name;
        QString title, artist, album;
        const char *key; // nullptr: not found
    } cases[] = {
        {"album artist", QStringLiteral("intro"), QStringLiteral("THE HOST"), QStringLiteral("Mixtape"), "0000000000000001"},
        {"track artist", QStringLiteral("Intro"), QStringLiteral("guest"), QStringLiteral("mixtape"), "0000000000000001"},
        {"first match in list order", QStringLiteral("TWICE"), QStringLiteral("band"), QStringLiteral("ALBUM"), "0000000000000002"},
        {"empty artist", QStringLiteral("Nameless"), QString(), QStringLiteral("Loose"), "0000000000000004"},
        {"top bit set", QStringLiteral("Top"), QStringLiteral("Bits"), QStringLiteral("High"), "F00000000000000A"},
        {"other artist", QStringLiteral("Intro"), QStringLiteral("Nobody"), QStringLiteral("Mixtape"), nullptr},
        {"other album", QStringLiteral("Top"), QStringLiteral("Bits"), QStringLiteral("Low"), nullptr},
        {"podcast is no song", QStringLiteral("Episode"), QStringLiteral("Cast"), QStringLiteral("Show"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SpotifyTrack takes the album before the artist, the reverse of the order in the table
        // rows.
        const TrackPtr track = Track::SpotifyTrack(QStringLiteral("id"), QStringLiteral("spotify:track:x"), c.title, c.album,
                                                   c.artist, 1000, false, 1);
        // A new delegate for each row starts its count at zero, so one row's notice cannot hide
        // another's.
        CountingDelegate delegate;
        track->setDelegate(&delegate);
        track->getiTunesPlayKey();
        EXPECT_EQ(delegate.calls, 0) << "the track changes only on the main thread, later";
        // Runs the write that the look-up queued. Checked before this, even a match would show no
        // key.
        EventWait::drainPosted();
        if (c.key) {
            EXPECT_EQ(track->iTunesPlayKey(), QString::fromLatin1(c.key));
            EXPECT_TRUE(track->isTrackType(ItemSourceType::iTunes | ItemSourceType::Spotify));
            // Key and type arrive as one change, so the delegate hears once and not twice.
            EXPECT_EQ(delegate.calls, 1);
        } else {
            EXPECT_EQ(track->iTunesPlayKey(), std::nullopt);
            EXPECT_EQ(track->sourceType(), ItemSourceType::Spotify);
            EXPECT_EQ(delegate.calls, 0);
        }
    }
}

// An album is matched by its album artist, not by the artists of its songs: Mixtape answers to the
// host but not to Guest, though Guest finds the track Intro above.
TEST_F(LibraryLookUp, AlbumPresenceTable)
{
    const struct {
        const char *name;
        QString album, artist;
        bool found;
    } cases[] = {
        {"compilation by album artist", QStringLiteral("MIXTAPE"), QStringLiteral("the host"), true},
        {"by the artist of a song on another's album", QStringLiteral("Mixtape"), QStringLiteral("Guest"), false},
        {"empty artist", QStringLiteral("Loose"), QString(), true},
        {"other artist", QStringLiteral("Mixtape"), QStringLiteral("Band"), false},
        {"unticked song only", QStringLiteral("Album"), QStringLiteral("Unknown"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AlbumPtr album = Album::SpotifyAlbum(QStringLiteral("id"), QStringLiteral("spotify:album:x"), c.album, c.artist);
        album->getiTunesPlayKey();
        EventWait::drainPosted();
        EXPECT_EQ(album->isAlbumType(ItemSourceType::iTunes), c.found);
        EXPECT_EQ(album->iTunesPlayKey(), std::nullopt) << "an album never stores an iTunes key";
    }
}

TEST_F(LibraryLookUp, NothingWhileThisMacControlsAnother)
{
    // With a remote player set, both look-ups must come back empty although the names match entry
    // 1.
    PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Intro"), QStringLiteral("Mixtape"),
                                               QStringLiteral("Guest"), 1, false, 1);
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("id"), QString(), QStringLiteral("Mixtape"), QStringLiteral("The Host"));
    track->getiTunesPlayKey();
    album->getiTunesPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(track->iTunesPlayKey(), std::nullopt);
    EXPECT_FALSE(track->isTrackType(ItemSourceType::iTunes));
    EXPECT_FALSE(album->isAlbumType(ItemSourceType::iTunes));

    // When the link ends and the views ask again, the local library answers.
    PlayerController::sharedController().setRemotePlayer(nullptr);
    // The same two objects are asked again, so an unanswered request must not mark them as
    // settled.
    track->getiTunesPlayKey();
    album->getiTunesPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(track->iTunesPlayKey(), QStringLiteral("0000000000000001"));
    EXPECT_TRUE(album->isAlbumType(ItemSourceType::iTunes));
}

TEST_F(LibraryLookUp, ItemThatHasTheServiceIsLeftAlone)
{
    // Title, album and artist match entry 1, so a look-up that did run would put 0000000000000001
    // in place of KEEP. The names have to match for this test to prove anything.
    const TrackPtr track = Track::iTunesTrack(QStringLiteral("id"), QStringLiteral("KEEP"), QStringLiteral("Intro"),
                                              QStringLiteral("Mixtape"), QStringLiteral("Guest"), 1, false, 1);
    CountingDelegate delegate;
    track->setDelegate(&delegate);
    track->getiTunesPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(track->iTunesPlayKey(), QStringLiteral("KEEP"));
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(LibraryLookUp, ReleasedTrackIsNotWritten)
{
    // Declared outside the block so that it outlives the track and can still be read after the
    // drain.
    CountingDelegate delegate;
    {
        const TrackPtr track = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Intro"), QStringLiteral("Mixtape"),
                                                   QStringLiteral("Guest"), 1, false, 1);
        track->setDelegate(&delegate);
        track->getiTunesPlayKey(); // found; the write is queued for the main thread
    }
    // The test's handle on the track is gone by now, while the queued work is still to run. The
    // delegate must stay uncalled all the same.
    EventWait::drainPosted();
    EXPECT_EQ(delegate.calls, 0);
}

} // namespace
