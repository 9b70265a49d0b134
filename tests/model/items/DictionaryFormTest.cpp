/*
 * Pins the dictionary form of albums and tracks: which keys appear in which state, and the exact
 * type of each value. Key tests run a table of states and compare key sets, while value tests
 * build one item and compare each entry with its expected QVariant. Albums and tracks differ in
 * how they treat the iTunes key: an album with the iTunes service writes a fixed marker, whereas a
 * track writes the key it holds. Absent optional values leave their key out instead of writing an
 * empty entry.
 */
#include "model/Album.h"
#include "model/Track.h"

#include <gtest/gtest.h>

namespace {

// Takes the list by value, so the caller's list keeps its order. Sorting both sides lets the
// tables list keys in reading order while a missing or surplus key still fails the comparison.
QStringList sorted(QStringList keys)
{
    keys.sort();
    return keys;
}

TEST(AlbumDictionary, KeysFollowTheAlbumsState)
{
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("t"), QStringLiteral("Song"),
                                               QStringLiteral("Record"), QStringLiteral("Band"),
                                               100, false, 1);
    struct Case {
        const char *what;
        // A factory instead of a finished album gives each row a fresh object, so a setter called
        // for one row cannot affect the next.
        std::function<AlbumPtr()> make;
        bool includeTracks;
        QStringList keys;
    };
    // Later rows capture this lambda and the track by reference. Both are locals declared before
    // the table, so they are still alive when the loop calls the factories.
    const auto unknown = [] {
        return Album::UnknownAlbum(QStringLiteral("TopAlbum"), {}, QStringLiteral("Record"),
                                   QStringLiteral("Band"));
    };
    const Case cases[] = {
        {"unknown album, no keys", unknown, false,
         {"id", "albumName", "artistName", "discNumber"}},
        {"library album: marker though it has no key",
         [] { return Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("x"),
                                        QStringLiteral("R"), QStringLiteral("B"), {}, false); },
         false, {"id", "iTunesPlayKey", "albumName", "artistName", "discNumber"}},
        {"own iTunes key but no iTunes service",
         [&] { auto a = unknown(); a->setITunesPlayKey(QStringLiteral("K")); return a; }, false,
         {"id", "albumName", "artistName", "discNumber"}},
        {"Spotify service without key",
         [&] { auto a = unknown(); a->insertSourceType(ItemSourceType::Spotify); return a; }, false,
         {"id", "albumName", "artistName", "discNumber"}},
        {"no tracks asked, tracks held",
         [&] { auto a = unknown(); a->setTracks({track}); return a; }, false,
         {"id", "albumName", "artistName", "discNumber"}},
        {"tracks asked, none held", unknown, true,
         {"id", "albumName", "artistName", "discNumber", "tracks"}},
        {"everything",
         [&] {
             // This row switches on all the optional entries at once. The null QString passed as
             // the Rdio key is still a present optional, so rdioPlayKey is expected, and the
             // iTunes entry comes from the inserted service without any iTunes key being set.
             auto a = Album::SpotifyAlbum(QStringLiteral("s"), QStringLiteral("spotify:album:1"),
                                          QStringLiteral("R"), QStringLiteral("B"),
                                          QStringLiteral("http://127.0.0.1:1/a.jpg"), false);
             a->insertSourceType(ItemSourceType::iTunes);
             a->setRdioPlayKey(QString());
             a->setTracks({track});
             return a;
         },
         true,
         {"id", "iTunesPlayKey", "rdioPlayKey", "spotifyPlayKey", "albumName", "artistName",
          "discNumber", "imageURL", "tracks"}},
    };
    for (const Case &c : cases) {
        const QVariantMap dictionary = c.make()->albumToDictionary(c.includeTracks);
        EXPECT_EQ(sorted(dictionary.keys()), sorted(c.keys)) << c.what;
        // The bounds follow from the key set: four entries are present in all rows, and three play
        // keys, the image address and the track list can join them, so 4 + 3 + 1 + 1 = 9.
        EXPECT_GE(dictionary.size(), 4) << c.what;
        EXPECT_LE(dictionary.size(), 9) << c.what;
    }
}

TEST(AlbumDictionary, ValuesAndTheirTypes)
{
    const AlbumPtr album = Album::SpotifyAlbum(QStringLiteral("s1"), QStringLiteral("spotify:album:1"),
                                               QStringLiteral("Blue"), QStringLiteral("Joni"),
                                               QStringLiteral("http://127.0.0.1:1/a.jpg"), false);
    album->insertSourceType(ItemSourceType::iTunes);
    // The album has the iTunes service and its own key, yet the expected entry below is the marker
    // "iTunes". A change that wrote the stored key would fail here.
    album->setITunesPlayKey(QStringLiteral("ignored"));
    album->setDiscNumber(2);
    const TrackPtr first = Track::UnknownTrack(QStringLiteral("t1"), QStringLiteral("One"),
                                               QStringLiteral("Blue"), QStringLiteral("Joni"), 1,
                                               false, 1);
    const TrackPtr second = Track::UnknownTrack(QStringLiteral("t2"), QStringLiteral("Two"),
                                                QStringLiteral("Blue"), QStringLiteral("Joni"), 1,
                                                false, 2);
    album->setTracks({second, first}); // the album's own order is kept

    const QVariantMap d = album->albumToDictionary(true);
    // The third element is the meta type the value must have. It is needed because QVariant
    // equality converts between number types, so an int 2 would compare equal to a qint64 2.
    const std::tuple<const char *, QVariant, int> expected[] = {
        {"id", QStringLiteral("s1"), QMetaType::QString},
        {"iTunesPlayKey", QStringLiteral("iTunes"), QMetaType::QString},
        {"spotifyPlayKey", QStringLiteral("spotify:album:1"), QMetaType::QString},
        {"albumName", QStringLiteral("Blue"), QMetaType::QString},
        {"artistName", QStringLiteral("Joni"), QMetaType::QString},
        {"discNumber", qint64(2), QMetaType::LongLong},
        {"imageURL", QStringLiteral("http://127.0.0.1:1/a.jpg"), QMetaType::QString},
    };
    for (const auto &[key, value, type] : expected) {
        const QVariant actual = d.value(QString::fromLatin1(key));
        EXPECT_EQ(actual.typeId(), type) << key;
        EXPECT_EQ(actual, value) << key;
    }
    const QVariantList tracks = d.value(QStringLiteral("tracks")).toList();
    // Stops the test when the count is wrong, since the indexing below would otherwise run past
    // the end of the list.
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].toMap().value(QStringLiteral("trackName")), QStringLiteral("Two"));
    EXPECT_EQ(tracks[1].toMap().value(QStringLiteral("trackName")), QStringLiteral("One"));
}

TEST(TrackDictionary, KeysFollowThePlayKeys)
{
    // These eight keys are expected in each row, whatever play keys the track has.
    const QStringList base = {"id", "trackName", "albumName", "artistName",
                              "duration", "explicit", "number", "discNumber"};
    struct Case {
        const char *what;
        // An empty optional means the key is cleared, which is different from a present key with
        // no characters. The last row depends on that difference.
        std::optional<QString> iTunes, spotify, rdio;
        QStringList extra;
    };
    const Case cases[] = {
        {"no play keys", {}, {}, {}, {}},
        {"all three", QStringLiteral("AB"), QStringLiteral("spotify:t"), QStringLiteral("r"),
         {"iTunesPlayKey", "spotifyPlayKey", "rdioPlayKey"}},
        {"Rdio cleared", QStringLiteral("AB"), QStringLiteral("spotify:t"), {},
         {"iTunesPlayKey", "spotifyPlayKey"}},
        {"empty key is written", QString(""), {}, {}, {"iTunesPlayKey"}},
    };
    for (const Case &c : cases) {
        const TrackPtr track = Track::UnknownTrack(QStringLiteral("t"), QStringLiteral("Song"),
                                                   QStringLiteral("Record"), QStringLiteral("Band"),
                                                   10, false, 1);
        // The setters also run for empty optionals, so a row states the full play key situation
        // and does not lean on what the factory left behind.
        track->setITunesPlayKey(c.iTunes);
        track->setSpotifyPlayKey(c.spotify);
        track->setRdioPlayKey(c.rdio);
        const QVariantMap d = track->trackToDictionary();
        // The sum is a new list, so base stays unchanged for the next row.
        EXPECT_EQ(sorted(d.keys()), sorted(base + c.extra)) << c.what;
        // Dereferencing an empty optional is undefined, so the value is compared only where the
        // row supplies a key.
        if (c.iTunes) {
            EXPECT_EQ(d.value(QStringLiteral("iTunesPlayKey")), *c.iTunes) << c.what;
        }
    }
}

TEST(TrackDictionary, ValuesAndTheirTypes)
{
    // The duration goes in as 1500 and is expected as 2, which fits milliseconds divided by 1000
    // and rounded: 1.5 becomes 2, where cutting off the fraction would give 1.
    const TrackPtr track = Track::SpotifyTrack(QStringLiteral("sp1"), QStringLiteral("spotify:t"),
                                               QStringLiteral("Song"), QStringLiteral("Record"),
                                               QStringLiteral("Band"), 1500, true, 4);
    track->setNumber(9); // changed after construction
    // Built after setNumber, so the entry must be 9 and not the 4 given to the factory: the
    // dictionary reflects the track's current state.
    const QVariantMap d = track->trackToDictionary();
    const std::tuple<const char *, QVariant, int> expected[] = {
        {"id", QStringLiteral("sp1"), QMetaType::QString},
        {"spotifyPlayKey", QStringLiteral("spotify:t"), QMetaType::QString},
        {"trackName", QStringLiteral("Song"), QMetaType::QString},
        {"albumName", QStringLiteral("Record"), QMetaType::QString},
        {"artistName", QStringLiteral("Band"), QMetaType::QString},
        {"duration", qint64(2), QMetaType::LongLong},
        {"explicit", true, QMetaType::Bool},
        {"number", qint64(9), QMetaType::LongLong},
        {"discNumber", qint64(1), QMetaType::LongLong},
    };
    for (const auto &[key, value, type] : expected) {
        const QVariant actual = d.value(QString::fromLatin1(key));
        EXPECT_EQ(actual.typeId(), type) << key;
        EXPECT_EQ(actual, value) << key;
    }
}

TEST(TrackDictionary, HugeDiscNumberStaysAReadableSignedInteger)
{
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("t"), QStringLiteral("S"),
                                               QStringLiteral("A"), QStringLiteral("B"), 1, false, 1);
    // The largest quint64 is 18446744073709551615, which has no qint64 counterpart. A plain cast
    // would give -1, so the expected result is the value capped at 9223372036854775807.
    track->setDiscNumber(std::numeric_limits<quint64>::max());
    EXPECT_EQ(track->trackToDictionary().value(QStringLiteral("discNumber")),
              QVariant(std::numeric_limits<qint64>::max()));
}

} // namespace
