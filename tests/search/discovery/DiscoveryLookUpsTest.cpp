/*
 * Tests the look-ups behind discovery one step at a time: the shuffle, the search for an artist
 * id, the related artists, one artist's album list, and the two methods that combine them. The
 * controller methods are called directly and their results compared, so no notification has to be
 * awaited. Scripted random words make each order predictable, and words left over or missing
 * reveal a wrong number of draws. The request targets recorded by the fake server show which
 * look-ups were made, in what order and how names and ids were encoded.
 */
#include "search/discovery/DiscoveryFixture.h"

namespace {

using namespace DiscoveryReplies;

// Expects a name that is already percent-encoded, because the result is compared with the raw
// request target. The order of the query parameters is part of the comparison.
QString artistSearchTarget(const QString &encodedName)
{
    return QStringLiteral("/v1/search?q=") + encodedName + QStringLiteral("&type=artist&market=")
        + SC::sharedController().kCountryCode;
}

// --- the list shuffle

struct ShuffleCase {
    const char *list;
    // Exactly the words the shuffle has to use up, including any it rejects.
    QList<quint32> words;
    const char *expected;
};

TEST_F(DiscoveryTest, ShuffleSwapsEachPlaceWithADrawOverTheWholeList)
{
    // Place i is swapped with the place drawn for it, from front to back. For "ab" with 1, 0 the
    // first swap gives "ba" and the second turns it back into "ab". In the last row the first word
    // is rejected, 7 modulo 5 is 2, and the swaps run "cbade", "cbade", "cbdae", "abdce", "abdce".
    const ShuffleCase cases[] = {
        {"", {}, ""},
        // A list of one draws nothing.
        {"a", {}, "a"},
        {"ab", {1, 0}, "ab"},
        {"ab", {1, 1}, "ba"},
        {"ab", {0, 0}, "ba"},
        {"abcde", {0, 1, 2, 3, 4}, "abcde"},
        // Every place swapped with the last: not an order Fisher-Yates gives for these draws.
        {"abcde", {4, 4, 4, 4, 4}, "eabcd"},
        {"abcde", {1, 2, 3, 4, 0}, "acdeb"},
        // Words are taken modulo the length; the top word of the 32-bit range would favour
        // 0 and is drawn again.
        {"abcde", {0xFFFFFFFFu, 7, 1, 3, 0, 4}, "abdce"},
    };
    useScriptedDraws();
    for (const ShuffleCase &c : cases) {
        draws.script(c.words);
        QList<QChar> list;
        // The QByteArray ends before the literal's terminating zero, so only the letters enter the
        // list.
        for (const char letter : QByteArray(c.list))
            list << QChar::fromLatin1(letter);
        SC::sharedController().shuffle(list);
        EXPECT_EQ(QString(list.constData(), list.size()), QLatin1String(c.expected)) << c.list;
        // Words are appended to one shared script, so a leftover would be drawn by the next case
        // and spoil it.
        EXPECT_EQ(draws.remaining(), 0) << c.list;
    }
}

// --- the artist search

struct ArtistSearchCase {
    const char *name;
    int status;
    QByteArray body;
    // nullopt stands for no artist found, whether the reply is empty, malformed or an error.
    std::optional<QString> expected;
};

TEST_F(DiscoveryTest, ArtistSearchTakesTheFirstItemWithANameAnIdAUriAndAnImage)
{
    // Each object below misses one required field or has it in the wrong type, as with the number
    // 7 for an id. All of them come before the usable item, so taking the first item blindly gives
    // a wrong result.
    QJsonObject noName = artist(QStringLiteral("x"), QStringLiteral("noName"));
    noName.remove(QStringLiteral("name"));
    QJsonObject noUri = artist(QStringLiteral("x"), QStringLiteral("noUri"));
    noUri.remove(QStringLiteral("uri"));
    QJsonObject numericId = artist(QStringLiteral("x"), QStringLiteral("x"));
    numericId.insert(QStringLiteral("id"), 7);
    const QJsonObject noImage = artist(QStringLiteral("Blue Lake"), QStringLiteral("bare"), false);
    const QJsonObject other = artist(QStringLiteral("Somebody Else"), QStringLiteral("else"));
    const QByteArray found = artistSearch({noImage, noName, noUri, numericId, other});

    // The last row sends the same good body as the first but with status 502, so it passes only if
    // the status is looked at as well as the body.
    const ArtistSearchCase cases[] = {
        // Whatever its name: the searched name is not compared.
        {"first usable item", 200, found, QStringLiteral("else")},
        {"no usable item", 200, artistSearch({noImage, noName, noUri}), std::nullopt},
        {"empty item list", 200, artistSearch({}), std::nullopt},
        {"no artists.items", 200, R"({"artists":{"href":"x"}})", std::nullopt},
        {"artists not an object", 200, R"({"artists":[1]})", std::nullopt},
        {"not JSON", 200, "<html>busy</html>", std::nullopt},
        {"error status", 502, found, std::nullopt},
    };
    for (const ArtistSearchCase &c : cases) {
        // Registering the same path again replaces the reply of the case before.
        services.spotify.on("GET", QStringLiteral("/v1/search"), FakeHttpServer::Reply::json(c.body, c.status));
        EXPECT_EQ(SC::sharedController().fetchArtistIDForName(QStringLiteral("Blue Lake")), c.expected) << c.name;
    }
    for (const QString &target : targets())
        EXPECT_EQ(target, artistSearchTarget(QStringLiteral("Blue%20Lake")));
    // Guards the loop above, which would pass on an empty list, and shows one request for each
    // case, without a retry after the failures.
    EXPECT_EQ(targets().size(), std::size(cases));
}

TEST_F(DiscoveryTest, EveryArtistNameFormsOneQueryValue)
{
    // Outer spaces are trimmed and the characters / & = ? # are dropped; the rest is
    // percent-encoded as UTF-8. Dropping the & leaves two spaces, hence %20%20, while a tab inside
    // the name stays as %09.
    const struct {
        QString name;
        QString encoded;
    } cases[] = {
        {QStringLiteral("  AC/DC  "), QStringLiteral("ACDC")},
        {QStringLiteral("Simon & Garfunkel"), QStringLiteral("Simon%20%20Garfunkel")},
        {QStringLiteral("Zoë\tKeating"), QStringLiteral("Zo%C3%AB%09Keating")},
        {QStringLiteral("a=b?c#d"), QStringLiteral("abcd")},
    };
    for (const auto &c : cases) {
        services.spotify.clearRequests();
        // The result is ignored: only the request matters here, and no reply is set up for it.
        SC::sharedController().fetchArtistIDForName(c.name);
        EXPECT_EQ(targets(), QStringList{artistSearchTarget(c.encoded)}) << qPrintable(c.name);
    }
}

// --- related artists and album lists

TEST_F(DiscoveryTest, RelatedArtistsWithoutIdOrNameAreLeftOutAndTheRestShuffled)
{
    services.spotify.on("GET", QStringLiteral("/v1/artists/seed/related-artists"),
                        FakeHttpServer::Reply::json(R"({"artists":[
                            {"id":"r1","name":"One"}, {"name":"No id"}, {"id":"r2"},
                            {"id":"r3","name":"Three"}, {"id":4,"name":"Number"}, "text",
                            {"id":"r5","name":"Five"}]})"));
    useScriptedDraws();
    // Three words are enough only if the four unusable elements go before the shuffle. From r1,
    // r3, r5 the swaps give r5, r3, r1, then r5, r1, r3, then r3, r1, r5.
    draws.script({2, 2, 0});
    const QList<SC::RelatedArtist> expected{{"r3", "Three"}, {"r1", "One"}, {"r5", "Five"}};
    EXPECT_EQ(SC::sharedController().fetchRelatedArtists(QStringLiteral("seed")), expected);
    EXPECT_EQ(targets(), QStringList{QStringLiteral("/v1/artists/seed/related-artists")});
}

TEST_F(DiscoveryTest, AnArtistIdStaysOnePathSegment)
{
    SC &controller = SC::sharedController();
    controller.fetchRelatedArtists(QStringLiteral("a/b?c#d"));
    controller.fetchArtistsAlbums(QStringLiteral("../me"), QStringLiteral("x"));
    // The encoded slash keeps "../me" a single segment, so the two dots do not climb to a parent
    // path.
    EXPECT_EQ(targets(), (QStringList{QStringLiteral("/v1/artists/a%2Fb%3Fc%23d/related-artists"),
                                      QStringLiteral("/v1/artists/..%2Fme/albums")}));
    services.spotify.clearRequests();
    // A dot segment or nothing would name another resource: no request at all.
    for (const QString &id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        EXPECT_TRUE(controller.fetchRelatedArtists(id).isEmpty());
        EXPECT_TRUE(controller.fetchArtistsAlbums(id, QStringLiteral("x")).isEmpty());
    }
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

TEST_F(DiscoveryTest, AlbumListItemsBecomeSpotifyAlbumsOfTheRelatedArtist)
{
    // Six items are served; those without a uri or a name are left out, which leaves four.
    QJsonObject noUri = CatalogueReplies::album(QStringLiteral("No URI"), QStringLiteral("n"));
    noUri.remove(QStringLiteral("uri"));
    QJsonObject noName = CatalogueReplies::album(QStringLiteral("x"), QStringLiteral("m"));
    noName.remove(QStringLiteral("name"));
    QJsonObject ownArtists = CatalogueReplies::album(QStringLiteral("Credited"), QStringLiteral("c"));
    // The item credits another artist, but the album must carry the name passed to the fetch, as
    // the check on artistNames shows.
    ownArtists.insert(QStringLiteral("artists"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Other")}}});
    serveAlbums(QStringLiteral("r1"), {CatalogueReplies::album(QStringLiteral("With Art"), QStringLiteral("w"), QStringLiteral("https://art/w")),
                                       noUri, CatalogueReplies::album(QStringLiteral("Bare"), QStringLiteral("b")), noName,
                                       ownArtists, CatalogueReplies::album(QStringLiteral("bare"), QStringLiteral("b2"))});

    const QList<AlbumPtr> albums = SC::sharedController().fetchArtistsAlbums(QStringLiteral("r1"), QStringLiteral("Related One"));
    // No duplicates are removed here.
    ASSERT_EQ(names(albums), (QStringList{"With Art", "Bare", "Credited", "bare"}));
    EXPECT_EQ(artistNames(albums), QStringList(4, QStringLiteral("Related One")));
    const Album &first = *albums[0];
    EXPECT_EQ(first.id(), QStringLiteral("w"));
    // The play key is the item's uri, which is why an item without one is of no use.
    EXPECT_EQ(first.spotifyPlayKey(), QStringLiteral("spotify:album:w"));
    EXPECT_EQ(first.sourceType(), ItemSourceType(ItemSourceType::Spotify));
    EXPECT_EQ(first.imageURL(), QStringLiteral("https://art/w"));
    // An item without art gives no value at all, as opposed to an empty address.
    EXPECT_EQ(albums[1]->imageURL(), std::nullopt);
    // Making the albums downloads nothing.
    for (const AlbumPtr &album : albums) {
        EXPECT_FALSE(album->fetchingImage());
        EXPECT_TRUE(MusicItem::isPlaceholderImage(album->image()));
    }
    EXPECT_EQ(targets(), QStringList{QStringLiteral("/v1/artists/r1/albums")});
}

TEST_F(DiscoveryTest, RelatedAlbumsTakeAFewFromEachRelatedArtistUpToTheTotal)
{
    serveRelatedWithAlbums(QStringLiteral("seed"), QStringLiteral("r"), 9, 5);
    useScriptedDraws();
    // Nine words cover the shuffle of the related artists and nothing else; shuffling the albums
    // as well would draw an unscripted word and fail the test.
    draws.keepOrder(9);

    const QList<AlbumPtr> albums = SC::sharedController().fetchRelatedAlbums(QStringLiteral("seed"), 3, 20);
    QStringList expected;
    // Six artists give 3 albums each, which makes 18; the seventh may add only 2 before the total
    // of 20 is reached, although it offers 5.
    for (int artist = 1; artist <= 7; ++artist)
        for (int n = 1; n <= (artist < 7 ? 3 : 2); ++n)
            expected << QStringLiteral("r name %1 album %2").arg(artist).arg(n);
    EXPECT_EQ(names(albums), expected);
    QStringList lists;
    for (int artist = 1; artist <= 7; ++artist)
        lists << QStringLiteral("/v1/artists/r%1/albums").arg(artist);
    EXPECT_EQ(targets(QStringLiteral("/v1/artists/r")), lists) << "the eighth list is never requested";
}

TEST_F(DiscoveryTest, AnAlbumEqualToOneTakenIsSkippedAndDoesNotCount)
{
    serveRelated(QStringLiteral("seed"), {{"r1", "One"}, {"r2", "Two"}, {"r3", "one"}});
    serveAlbums(QStringLiteral("r1"), {CatalogueReplies::album(QStringLiteral("Same"), QStringLiteral("1")),
                                       CatalogueReplies::album(QStringLiteral("SAME"), QStringLiteral("2")),
                                       CatalogueReplies::album(QStringLiteral("Next"), QStringLiteral("3")),
                                       CatalogueReplies::album(QStringLiteral("Third"), QStringLiteral("4"))});
    // Every album of the second artist is taken already (its artist differs: none is).
    serveAlbums(QStringLiteral("r2"), {CatalogueReplies::album(QStringLiteral("Same"), QStringLiteral("5"))});
    // Equal to the first artist's in name and artist ignoring case: contributes nothing.
    serveAlbums(QStringLiteral("r3"), {CatalogueReplies::album(QStringLiteral("same"), QStringLiteral("6")),
                                       CatalogueReplies::album(QStringLiteral("NEXT"), QStringLiteral("7"))});
    useScriptedDraws();
    draws.keepOrder(3);

    // At most 2 from each artist: One gives Same, has SAME skipped and still gives Next, which
    // would be lost if the skipped album used up a place. Two gives its own Same, and the artist
    // "one" gives nothing.
    const QList<AlbumPtr> albums = SC::sharedController().fetchRelatedAlbums(QStringLiteral("seed"), 2, 20);
    EXPECT_EQ(names(albums), (QStringList{"Same", "Next", "Same"}));
    EXPECT_EQ(artistNames(albums), (QStringList{"One", "One", "Two"}));
}

TEST_F(DiscoveryTest, NoRelatedArtistsGiveNoAlbumsAndNoAlbumListRequest)
{
    // A reply without an artists list ends the same way as an empty list: one request and no
    // albums.
    for (const QByteArray &body : {QByteArray(R"({"artists":[]})"), QByteArray(R"({"error":{"status":404}})")}) {
        services.spotify.clearRequests();
        services.spotify.on("GET", QStringLiteral("/v1/artists/seed/related-artists"), FakeHttpServer::Reply::json(body));
        EXPECT_TRUE(SC::sharedController().fetchRelatedAlbums(QStringLiteral("seed"), 3, 20).isEmpty());
        EXPECT_EQ(targets(), QStringList{QStringLiteral("/v1/artists/seed/related-artists")});
    }
}

// --- albums for a list of artists

TEST_F(DiscoveryTest, EachArtistNameGetsAnEqualShareRoundedUp)
{
    // 20 albums divided by the number of names and rounded up: for 3 names 20 / 3 becomes 7.
    const int shares[] = {20, 10, 7, 5, 4};
    useScriptedDraws();
    for (int count = 1; count <= 5; ++count) {
        QStringList artists;
        for (int k = 1; k <= count; ++k) {
            // The prefix is unique for each pair of count and k, so replies served in an earlier
            // round cannot match a later one. The hyphen ends the part that is used below to trace
            // an album back to its name.
            const QString prefix = QStringLiteral("n%1x%2-").arg(count).arg(k);
            artists << prefix + QStringLiteral("artist");
            serveArtist(artists.last(), prefix + QStringLiteral("id"));
            serveRelatedWithAlbums(prefix + QStringLiteral("id"), prefix + QStringLiteral("r"), 25, 2);
            // All 25 related artists are shuffled for each name, even where only 4 of them are
            // needed.
            draws.keepOrder(25);
        }
        const QList<AlbumPtr> albums = SC::sharedController().fetchAlbumsForArtists(artists);
        ASSERT_EQ(albums.size(), 20) << count;
        QMap<QString, int> perName;
        for (const AlbumPtr &album : albums) {
            perName[album->artistName().section(QLatin1Char('-'), 0, 0)]++;
            // One album from each related artist: always its first.
            EXPECT_TRUE(album->name().endsWith(QLatin1String(" album 1"))) << qPrintable(album->name());
        }
        // Rounding up leaves less for the last name: with 3 names the third gets min(7, 20 - 14) =
        // 6, so the sum stays at 20.
        for (int k = 1; k <= count; ++k)
            EXPECT_EQ(perName.value(QStringLiteral("n%1x%2").arg(count).arg(k)),
                      std::min(shares[count - 1], 20 - shares[count - 1] * (k - 1)))
                << count << " names, name " << k;
        // No draw is left and none was missing, so the combined list is not shuffled at this
        // level.
        EXPECT_EQ(draws.remaining(), 0) << count;
    }
}

TEST_F(DiscoveryTest, ANameWithoutArtistIdLeavesItsShareUnused)
{
    QStringList artists{QStringLiteral("Unknown")};
    // The search does find an artist, but one without an image, which does not count and so yields
    // no id.
    services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("q"), QStringLiteral("Unknown")}},
                        FakeHttpServer::Reply::json(artistSearch({artist(QStringLiteral("Unknown"), QStringLiteral("u"), false)})));
    useScriptedDraws();
    for (int k = 1; k <= 4; ++k) {
        artists << QStringLiteral("Artist %1").arg(k);
        serveArtist(artists.last(), QStringLiteral("id%1").arg(k));
        // Six related artists are offered while the share of each of the five names is 4, so there
        // would be albums to fill a gap with.
        serveRelatedWithAlbums(QStringLiteral("id%1").arg(k), QStringLiteral("k%1r").arg(k), 6, 1);
        draws.keepOrder(6);
    }
    // The second name's first related artist offers the first name's first album again: it
    // is dropped, and its place is not filled.
    QList<SC::RelatedArtist> second;
    for (int i = 1; i <= 6; ++i)
        second << SC::RelatedArtist{QStringLiteral("k2r%1").arg(i), QStringLiteral("k2r name %1").arg(i)};
    // Name and album now equal the first entry of k1 apart from letter case, while the id stays
    // k2r1 so that its own album list is requested.
    second[0].name = QStringLiteral("k1r name 1");
    // Replaces the related artists that the loop served for id2.
    serveRelated(QStringLiteral("id2"), second);
    serveAlbums(QStringLiteral("k2r1"), {CatalogueReplies::album(QStringLiteral("K1R NAME 1 ALBUM 1"), QStringLiteral("d"))});

    const QList<AlbumPtr> albums = SC::sharedController().fetchAlbumsForArtists(artists);
    QMap<QString, int> perName;
    for (const AlbumPtr &album : albums)
        perName[album->artistName().left(2)]++;
    EXPECT_EQ(albums.size(), 15);
    // 4 for each of four names makes 16, less the dropped repeat gives 15. Had the repeat been
    // kept it would count under k1, since its artist name starts that way.
    EXPECT_EQ(perName, (QMap<QString, int>{{"k1", 4}, {"k2", 3}, {"k3", 4}, {"k4", 4}}));
    // One search for each of the five names, the unknown one included.
    EXPECT_EQ(targets(QStringLiteral("/v1/search")).size(), 5);
    EXPECT_EQ(draws.remaining(), 0);
}

TEST_F(DiscoveryTest, NoArtistNamesMakeNoRequest)
{
    // An empty list of names has to return before a share is worked out or a request is made.
    EXPECT_TRUE(SC::sharedController().fetchAlbumsForArtists({}).isEmpty());
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

} // namespace
