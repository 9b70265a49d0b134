/*
 * Checks what a Track holds after it is made, compared, copied or described. Most tests are
 * tables: each row pairs an input with its expected result, and the loop prints the row's name or
 * input when a check fails. The tests use no server and wait for no event loop, so a test that
 * sets an image address has to keep the download from starting. Equality looks at three texts
 * only, which is why the copy test compares the remaining fields one by one.
 */
#include "model/Album.h"
#include "model/Favorite.h"
#include "model/Track.h"

#include <gtest/gtest.h>

namespace {

// Takes artist before album, while UnknownTrack() wants album before artist; the swap happens in
// the call below. All three are QStrings, so a mix-up at a caller would still compile.
TrackPtr titled(const QString &name, const QString &artist, const QString &album)
{
    return Track::UnknownTrack(QStringLiteral("id"), name, album, artist, 200, false, 1);
}

TEST(Track, SpotifyLengthIsRoundedToTheNearestSecond)
{
    // Milliseconds in, seconds out. Halves round away from zero: 1500 gives 2, 2500 gives 3 and
    // -1500 gives -2, while 499 drops to 0 and 215347 (215.347 s) to 215.
    const std::pair<qint64, qint64> cases[] = {
        {0, 0}, {499, 0}, {500, 1}, {999, 1}, {1499, 1}, {1500, 2}, {2500, 3},
        {-1500, -2}, {215347, 215},
    };
    for (const auto &[ms, seconds] : cases) {
        const TrackPtr track = Track::SpotifyTrack(QStringLiteral("id"), QStringLiteral("uri"),
                                                   QStringLiteral("T"), QStringLiteral("A"),
                                                   QStringLiteral("B"), ms, false, 1);
        EXPECT_EQ(track->duration(), seconds) << ms << " ms";
    }
}

TEST(Track, FactoriesSetTheirServiceKeyAndLength)
{
    struct Case {
        const char *name;
        TrackPtr track;
        ItemSourceType sources;
        // Each service factory fills just its own key; the other two must stay without a value,
        // not become empty strings.
        std::optional<QString> iTunesKey, spotifyKey, rdioKey;
        // All rows pass 2000. Only the Spotify factory reads it as milliseconds and stores 2; the
        // others store the number unchanged.
        qint64 duration;
    };
    const QString key = QStringLiteral("k");
    // The three service factories share one parameter list, so a single generic lambda can call
    // any of them. UnknownTrack() takes no key, so its row is written out in full.
    const auto args = [](auto factory, const QString &key) {
        return factory(QStringLiteral("id"), key, QStringLiteral("Song"), QStringLiteral("Record"),
                       QStringLiteral("Band"), 2000, true, 7);
    };
    const Case cases[] = {
        {"iTunes", args(&Track::iTunesTrack, key), ItemSourceType::iTunes, key, {}, {}, 2000},
        {"Spotify", args(&Track::SpotifyTrack, key), ItemSourceType::Spotify, {}, key, {}, 2},
        {"Rdio", args(&Track::RdioTrack, key), ItemSourceType::Rdio, {}, {}, key, 2000},
        {"Unknown",
         Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Song"), QStringLiteral("Record"),
                             QStringLiteral("Band"), 2000, true, 7),
         ItemSourceType::None, {}, {}, {}, 2000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.track->sourceType(), c.sources) << c.name;
        EXPECT_EQ(c.track->iTunesPlayKey(), c.iTunesKey) << c.name;
        EXPECT_EQ(c.track->spotifyPlayKey(), c.spotifyKey) << c.name;
        EXPECT_EQ(c.track->rdioPlayKey(), c.rdioKey) << c.name;
        EXPECT_EQ(c.track->duration(), c.duration) << c.name;
        EXPECT_EQ(c.track->name(), QStringLiteral("Song")) << c.name;
        EXPECT_EQ(c.track->albumName(), QStringLiteral("Record")) << c.name;
        EXPECT_EQ(c.track->artistName(), QStringLiteral("Band")) << c.name;
        EXPECT_TRUE(c.track->isExplicit()) << c.name;
        EXPECT_EQ(c.track->number(), 7) << c.name;
        EXPECT_EQ(c.track->album(), nullptr) << c.name;
        // No service is preferred until one is chosen, even when the track has exactly one source.
        EXPECT_FALSE(c.track->preferredSource()) << c.name;
        EXPECT_EQ(c.track->favorite(), nullptr) << c.name;
        // A track leaves its image fields at the item defaults.
        EXPECT_TRUE(c.track->image().isNull()) << c.name;
        EXPECT_FALSE(c.track->imageURL()) << c.name;
    }
}

TEST(Track, EqualityComparesTitleArtistAndAlbumIgnoringCase)
{
    // The same letter spelled in two ways: one precomposed code point, and a plain e followed by a
    // combining acute accent.
    const QString eAcute = QString(QChar(0x00E9));
    const QString eCombining = QStringLiteral("e") + QChar(0x0301);
    struct Case {
        QString name, artist, album;
        bool equal; // to Hello / Some Group / Gold
    };
    // Letter case is ignored but spaces are not: a single leading or trailing space in any of the
    // three texts makes a different track. Each failing row changes one text only, so no field can
    // be left out of the comparison unnoticed.
    const Case cases[] = {
        {"HELLO", "SOME group", "gold", true},
        {"Hello", "Some Group", "Gold (Live)", false},
        {"Hello ", "Some Group", "Gold", false},
        {"Hello", "Some Group ", "Gold", false},
        {"Hello", "Some Group", " Gold", false},
        {"Hello", "Other Group", "Gold", false},
        {"Hallo", "Some Group", "Gold", false},
    };
    const TrackPtr reference = titled(QStringLiteral("Hello"), QStringLiteral("Some Group"),
                                      QStringLiteral("Gold"));
    for (const Case &c : cases) {
        const TrackPtr other = titled(c.name, c.artist, c.album);
        EXPECT_EQ(*reference == *other, c.equal) << c.name.toStdString() << "|"
                                                 << c.artist.toStdString() << "|"
                                                 << c.album.toStdString();
        // Asked from the other side as well, because equality has to be symmetric.
        EXPECT_EQ(*other == *reference, c.equal);
    }

    // Canonically equivalent spellings are equal; an unaccented spelling is not.
    const TrackPtr composed = titled("Caf" + eAcute, "Band", "Record");
    EXPECT_TRUE(*composed == *titled("Caf" + eCombining, "Band", "Record"));
    // Combines both rules: upper case turns the second spelling into E plus the accent, which must
    // still match the lower-case precomposed letter.
    EXPECT_TRUE(*composed == *titled("CAF" + eCombining.toUpper(), "band", "RECORD"));
    EXPECT_FALSE(*composed == *titled("Cafe", "Band", "Record"));
}

// Tracks from different services count as the same song when title, artist and album agree. Here
// id, key, source, length, explicit flag, track number, disc and preferred source all differ.
TEST(Track, EqualityIgnoresEverythingButTheThreeTexts)
{
    const TrackPtr a = Track::iTunesTrack(QStringLiteral("1"), QStringLiteral("K1"),
                                          QStringLiteral("Song"), QStringLiteral("Record"),
                                          QStringLiteral("Band"), 100, false, 1);
    const TrackPtr b = Track::SpotifyTrack(QStringLiteral("2"), QStringLiteral("K2"),
                                           QStringLiteral("song"), QStringLiteral("record"),
                                           QStringLiteral("band"), 999000, true, 9);
    b->setDiscNumber(2);
    b->setPreferredSource(MusicItemSourceType::Spotify);
    EXPECT_TRUE(*a == *b);
}

TEST(Track, IsTrackTypeIsASupersetTest)
{
    const TrackPtr both = Track::iTunesTrack(QStringLiteral("1"), QStringLiteral("K"),
                                             QStringLiteral("S"), QStringLiteral("A"),
                                             QStringLiteral("B"), 1, false, 1);
    both->insertSourceType(ItemSourceType::Spotify);
    const TrackPtr none = titled(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("A"));
    struct Case {
        // A reference into the two locals above, so they must outlive the table.
        const TrackPtr &track;
        ItemSourceType asked;
        bool expected;
    };
    // A track passes only if it has every source asked for: iTunes with Rdio fails although iTunes
    // is present. Asking for None passes even on a track without sources, since the empty set is
    // part of any set.
    const Case cases[] = {
        {both, ItemSourceType::iTunes, true},
        {both, ItemSourceType::Spotify, true},
        {both, ItemSourceType::iTunes | ItemSourceType::Spotify, true},
        {both, ItemSourceType::Rdio, false},
        {both, ItemSourceType::iTunes | ItemSourceType::Rdio, false},
        {none, ItemSourceType::None, true},
        {none, ItemSourceType::iTunes, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.track->isTrackType(c.asked), c.expected) << c.asked.rawValue;
}

TEST(Track, CopyCarriesIdentityKeysAndLinksButNotArtOrFavourite)
{
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                               QStringLiteral("Band"));
    const TrackPtr source = Track::SpotifyTrack(QStringLiteral("id"), QStringLiteral("spotify:t"),
                                                QStringLiteral("Song"), QStringLiteral("Record"),
                                                QStringLiteral("Band"), 61000, true, 4);
    // Adds a key but no source, so the source type stays Spotify, as the last checks confirm.
    source->setITunesPlayKey(QStringLiteral("00000000000000AB"));
    source->setNumber(12);
    source->setAlbum(album);
    source->setPreferredSource(MusicItemSourceType::iTunes);
    source->setDiscNumber(2);
    source->setDiscCount(3);
    // A record outside any store stands for the stored favourite.
    source->setFavorite(std::make_shared<Favorite>(
        std::make_shared<const StoreModel::Entity>(Favorite::entityDescription()), nullptr));
    // Switched off before the address is set, because an address given to an item without art can
    // start a download. The value also differs from the default, so the copy's flag shows that it
    // was not carried over.
    source->setShouldFetchImage(false);
    source->setImageURL(QStringLiteral("http://127.0.0.1:1/a.jpg"));
    source->setImage(QImage(3, 3, QImage::Format_RGB32));

    const TrackPtr copy = Track::copyTrack(*source);
    ASSERT_NE(copy, source);
    // Covers only title, artist and album, so each further field needs its own check.
    EXPECT_TRUE(*copy == *source);
    EXPECT_EQ(copy->id(), source->id());
    EXPECT_EQ(copy->sourceType(), source->sourceType());
    // The 61000 ms were already turned into 61 s. A copy that passed the stored 61 through the
    // Spotify factory again would round it to 0.
    EXPECT_EQ(copy->duration(), 61);
    EXPECT_TRUE(copy->isExplicit());
    EXPECT_EQ(copy->number(), 12);
    EXPECT_EQ(copy->iTunesPlayKey(), QStringLiteral("00000000000000AB"));
    EXPECT_EQ(copy->spotifyPlayKey(), QStringLiteral("spotify:t"));
    EXPECT_FALSE(copy->rdioPlayKey());
    // The very same album object, shared and not duplicated.
    EXPECT_EQ(copy->album(), album);
    EXPECT_EQ(copy->preferredSource(), MusicItemSourceType::iTunes);
    EXPECT_EQ(copy->discNumber(), 2u);
    EXPECT_EQ(copy->discCount(), 3u);
    // From here on the copy shows defaults: no favourite, art or address, and fetching allowed
    // although the source had it switched off.
    EXPECT_EQ(copy->favorite(), nullptr);
    EXPECT_TRUE(copy->image().isNull());
    EXPECT_FALSE(copy->imageURL());
    EXPECT_TRUE(copy->shouldFetchImage());
    EXPECT_EQ(copy->delegate(), nullptr);

    // The copy is independent of its source.
    copy->insertSourceType(ItemSourceType::Rdio);
    // Writes to the copy only; the source must keep Spotify alone and track number 12.
    copy->setNumber(1);
    EXPECT_EQ(source->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(source->number(), 12);
}

TEST(Track, DescriptionListsTheFieldsLineByLine)
{
    const TrackPtr track = titled(QStringLiteral("Song"), QStringLiteral("Group"),
                                  QStringLiteral("Record"));
    track->setNumber(3);
    // An exact match, including the space before each line break and no break at the end.
    EXPECT_EQ(track->description(),
              QStringLiteral("Track: \n Name: Song \n Album: Record \n Artist: Group \n Track Number: 3"));
    // A two-digit number appears as it is, without padding or cutting.
    track->setNumber(12);
    EXPECT_TRUE(track->description().endsWith(QStringLiteral("Track Number: 12")));
}

TEST(Track, PlainStoresTellNobody)
{
    int calls = 0;
    const TrackPtr track = titled(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("A"));
    // Listens to the image signal only, so the zero below says that none of these setters goes
    // through the image path.
    QObject::connect(track.get(), &MusicItem::imageChanged, [&calls] { ++calls; });
    track->setNumber(5);
    track->setPreferredSource(MusicItemSourceType::Rdio);
    track->setITunesPlayKey(QStringLiteral("K"));
    track->setDiscNumber(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(track->sourceType(), ItemSourceType::None); // a key alone adds no service
}

} // namespace
