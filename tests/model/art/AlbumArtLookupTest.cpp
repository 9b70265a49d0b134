/*
 * Checks the chain that looks for an album's cover address: first the iTunes store search, then
 * the Spotify record, then Last.fm, ending at the first address found. Tests register replies on
 * three fake servers, start the chain with fetchiTunesAlbumArt and compare the stored address and
 * the number of requests each service received. The album's fetchingImage flag ties the steps
 * together: it is set when a chain starts, refuses other starts meanwhile, and is cleared when
 * nothing was found or the download failed. Replies must be in place before the chain starts.
 */
#include "model/Album.h"
#include "model/AlbumArtLookup.h"
#include "model/LastFMConfig.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shared by the albums and the store results. The match is exact to the letter, so both sides have
// to use the same text.
const QString kName = QStringLiteral("The Wall");
const QString kArtist = QStringLiteral("Pink Floyd");
// A chain makes up to three requests one after the other; on a loaded machine that can take
// seconds, so the waits for a whole chain allow plenty.
constexpr int kChainTimeoutMs = 30000;

// QJsonDocument takes an array or an object but no QJsonValue, hence the choice. A value that is
// neither comes out as "{}", because toObject then gives an empty object.
QByteArray json(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The artwork is a QJsonValue so that a test can pass a number where an address belongs.
// artworkUrl100 holds an address no test expects, so reading the wrong member would show.
QJsonObject storeResult(const QString &type, const QString &artist, const QString &name, const QJsonValue &artwork)
{
    return QJsonObject{{QStringLiteral("wrapperType"), QStringLiteral("collection")},
                       {QStringLiteral("collectionType"), type},
                       {QStringLiteral("artistName"), artist},
                       {QStringLiteral("collectionName"), name},
                       {QStringLiteral("artworkUrl60"), artwork},
                       {QStringLiteral("artworkUrl100"), QStringLiteral("http://127.0.0.1:1/not-read")}};
}

// An empty array gives a well-formed reply without a match, which sends the chain on to its next
// step.
QByteArray storeReply(const QJsonArray &results)
{
    return json(QJsonObject{{QStringLiteral("resultCount"), results.size()}, {QStringLiteral("results"), results}});
}

QByteArray lastFMReply(const QJsonArray &images)
{
    return json(QJsonObject{{QStringLiteral("album"), QJsonObject{{QStringLiteral("name"), kName},
                                                                   {QStringLiteral("image"), images}}}});
}

// Both members are texts here; elements that lack one or hold a number are built by hand in the
// tests.
QJsonObject lastFMImage(const QString &size, const QString &text)
{
    return QJsonObject{{QStringLiteral("size"), size}, {QStringLiteral("#text"), text}};
}

// Requests to the three services: store searches, Spotify records, album.getInfo calls.
struct Counts {
    // The order matters for the braces in the tests: {1, 0, 1} means one store search, no Spotify
    // record and one Last.fm call.
    qsizetype iTunes, spotify, lastFM;
    bool operator==(const Counts &) const = default;
};

// GoogleTest finds this function through the namespace of Counts and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
void PrintTo(const Counts &c, std::ostream *os)
{
    *os << "{iTunes " << c.iTunes << ", Spotify " << c.spotify << ", Last.fm " << c.lastFM << "}";
}

// Each test gets fresh servers. Within a test the request logs keep growing until answerWith
// clears them, so counts add up over several chains.
class AlbumArtLookupTest : public ::testing::Test
{
protected:
    // An album of the local library without art: the placeholder, no address.
    AlbumPtr album(const std::optional<QString> &spotifyKey = std::nullopt)
    {
        AlbumPtr made = Album::iTunesAlbum(QStringLiteral("id"), QString(), kName, kArtist);
        made->setSpotifyPlayKey(spotifyKey);
        return made;
    }

    // Starts the chain and waits for its end: an address stored, or the busy flag cleared
    // (which between two steps the main thread never sees). Then lets a download finish.
    void runChain(const AlbumPtr &album)
    {
        // The album may start with an old address, so the wait looks for a change and not just for
        // any address.
        const std::optional<QString> before = album->imageURL();
        album->fetchiTunesAlbumArt();
        // Both conditions are needed: after a successful download the flag stays set, and after a
        // chain that found nothing the address stays the same. A timeout ends this helper but not
        // the calling test.
        ASSERT_TRUE(EventWait::until([&] { return album->imageURL() != before || !album->fetchingImage(); },
                                     kChainTimeoutMs));
        FakeCatalogueServices::settle();
    }

    // Forgets the requests so far; from now on the store search, the Spotify record of
    // "spotify:album:wall" and album.getInfo answer with these bodies.
    void answerWith(const QByteArray &store, const QByteArray &spotify, const QByteArray &lastFM)
    {
        // The previous chain must have settled before this call, or a late request of its own
        // would count for the next case.
        services.iTunesStore.clearRequests();
        services.spotify.clearRequests();
        services.lastFM.clearRequests();
        services.iTunesStore.on("GET", QStringLiteral("/search"), FakeHttpServer::Reply::json(store));
        services.spotify.on("GET", QStringLiteral("/v1/albums/wall"), FakeHttpServer::Reply::json(spotify));
        services.lastFM.on("GET", QStringLiteral("/2.0/"), FakeHttpServer::Reply::json(lastFM));
    }

    // Counts lookups only. Pictures are downloaded from the same servers under other paths and
    // would otherwise raise the numbers. The Spotify records are matched by prefix because the
    // identifier differs between tests.
    Counts counts() const
    {
        qsizetype albumRecords = 0;
        for (const FakeHttpServer::Request &request : services.spotify.requests())
            albumRecords += request.path.startsWith(QLatin1String("/v1/")) ? 1 : 0;
        return {services.iTunesStore.requests("GET", QStringLiteral("/search")).size(), albumRecords,
                services.lastFM.requests("GET", QStringLiteral("/2.0/")).size()};
    }

    // The album downloads whatever address it finds, so these point at the fake servers, where
    // such a request is logged.
    QString storeArt(const QString &path) const { return services.iTunesStore.url(path).toString(); }
    QString lastFMArt(const QString &path) const { return services.lastFM.url(path).toString(); }

    // Destroyed after the albums local to a test body, whose searches and downloads go to its
    // servers.
    FakeCatalogueServices services;
};

TEST_F(AlbumArtLookupTest, StepsRunInOrderAndStopAtTheFirstAddress)
{
    const QString spotifyArt = services.spotify.url(QStringLiteral("/art/spotify.jpg")).toString();
    const QString lastFMAddress = lastFMArt(QStringLiteral("/art/medium.png"));
    // The store's address names the 60x60 picture, while the album is expected to hold the same
    // address with 500x500 in its place.
    const QByteArray storeMatch =
        storeReply({storeResult(QStringLiteral("Album"), kArtist, kName, storeArt(QStringLiteral("/art/60x60bb.jpg")))});
    const QByteArray noStoreMatch = storeReply({});
    const QByteArray spotifyImages =
        json(QJsonObject{{QStringLiteral("images"), QJsonArray{QJsonObject{{QStringLiteral("url"), spotifyArt}}}}});
    const QByteArray spotifyNoImages = json(QJsonObject{{QStringLiteral("images"), QJsonArray{}}});
    // The usable address is in the second image. The step reads the first one only, so it counts
    // as failed and the chain moves on.
    const QByteArray spotifyFirstWithoutUrl = json(QJsonObject{
        {QStringLiteral("images"), QJsonArray{QJsonObject{{QStringLiteral("height"), 640}},
                                              QJsonObject{{QStringLiteral("url"), spotifyArt}}}}});
    const QByteArray lastFMMedium = lastFMReply({lastFMImage(QStringLiteral("medium"), lastFMAddress)});
    const QByteArray lastFMNothing = lastFMReply({});

    struct Case {
        const char *description;
        QByteArray store;
        std::optional<QString> spotifyKey;
        QByteArray spotify;
        QByteArray lastFM;
        std::optional<QString> expected;
        Counts requests;
    };
    // Where the chain should stop early, the later services hold a usable answer as well. A step
    // that ran too often or out of turn therefore shows in the address or in the counts.
    const Case cases[] = {
        {"the store's match ends the chain", storeMatch, QStringLiteral("spotify:album:wall"), spotifyImages,
         lastFMMedium, storeArt(QStringLiteral("/art/500x500bb.jpg")), {1, 0, 0}},
        {"no store match: the Spotify record's first image", noStoreMatch, QStringLiteral("spotify:album:wall"),
         spotifyImages, lastFMMedium, spotifyArt, {1, 1, 0}},
        {"no Spotify key: straight to Last.fm, no Spotify request", noStoreMatch, std::nullopt, spotifyImages,
         lastFMMedium, lastFMAddress, {1, 0, 1}},
        {"a key of colons only names no album: no Spotify request", noStoreMatch, QStringLiteral(":::"),
         spotifyImages, lastFMMedium, lastFMAddress, {1, 0, 1}},
        {"a record without images: Last.fm", noStoreMatch, QStringLiteral("spotify:album:wall"), spotifyNoImages,
         lastFMMedium, lastFMAddress, {1, 1, 1}},
        {"only the first image is read", noStoreMatch, QStringLiteral("spotify:album:wall"), spotifyFirstWithoutUrl,
         lastFMMedium, lastFMAddress, {1, 1, 1}},
        {"all three fail", noStoreMatch, QStringLiteral("spotify:album:wall"), spotifyNoImages, lastFMNothing,
         std::nullopt, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        answerWith(c.store, c.spotify, c.lastFM);

        const AlbumPtr subject = album(c.spotifyKey);
        runChain(subject);

        EXPECT_EQ(subject->imageURL(), c.expected);
        EXPECT_EQ(counts(), c.requests);
        // The flag is checked only when nothing was found; otherwise its final state depends on
        // how the download went.
        if (!c.expected) {
            EXPECT_FALSE(subject->fetchingImage());
            EXPECT_TRUE(MusicItem::isPlaceholderImage(subject->image()));
        }
    }
}

TEST_F(AlbumArtLookupTest, RequestsCarryTheAlbumAndTheBuildsKey)
{
    // An empty list of images sends the chain on, so a single run produces the requests to all
    // three services. The store has no reply registered, which counts as no match.
    services.spotify.on("GET", QStringLiteral("/v1/albums/6WaXYZ"),
                        FakeHttpServer::Reply::json(json(QJsonObject{{QStringLiteral("images"), QJsonArray{}}})));
    // Removing the "&" leaves the spaces on both sides of it, so two stand between the names:
    // "%20%20" in the store's target and two plain spaces in the decoded Last.fm query.
    const AlbumPtr subject = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Bookends"),
                                                QStringLiteral("Simon & Garfunkel"));
    subject->setSpotifyPlayKey(QStringLiteral("spotify:album:6WaXYZ"));
    runChain(subject);

    const QList<FakeHttpServer::Request> store = services.iTunesStore.requests("GET", QStringLiteral("/search"));
    ASSERT_EQ(store.size(), 1);
    // The artist as encodeString gives it: "&" removed, spaces as %20.
    EXPECT_EQ(store.first().target,
              QByteArray("/search?entity=album&attribute=artistTerm&term=Simon%20%20Garfunkel&limit=100"));

    // Takes the whole log and not one path, so any additional call to Spotify would break the
    // count of 1.
    const QList<FakeHttpServer::Request> spotify = services.spotify.requests();
    ASSERT_EQ(spotify.size(), 1);
    EXPECT_EQ(spotify.first().target, QByteArray("/v1/albums/6WaXYZ"));

    const QList<FakeHttpServer::Request> lastFM = services.lastFM.requests();
    ASSERT_EQ(lastFM.size(), 1);
    const FakeHttpServer::Request &info = lastFM.first();
    EXPECT_EQ(info.path, QStringLiteral("/2.0/"));
    // Compared as a list, so the order of the parameters is checked along with their values.
    const QList<QPair<QString, QString>> expectedQuery = {
        {QStringLiteral("format"), QStringLiteral("json")},
        {QStringLiteral("method"), QStringLiteral("album.getInfo")},
        {QStringLiteral("artist"), QStringLiteral("Simon  Garfunkel")},
        {QStringLiteral("album"), QStringLiteral("Bookends")},
        {QStringLiteral("api_key"), QString::fromUtf8(kLastFMAPIKey)},
    };
    EXPECT_EQ(info.queryItems, expectedQuery);
    // Unsigned, and no credential of the user.
    EXPECT_TRUE(info.header("Authorization").isEmpty());
    // Last.fm's signed calls carry these two parameters, the signature and the session key of a
    // user.
    for (const auto &item : info.queryItems) {
        EXPECT_NE(item.first, QStringLiteral("api_sig"));
        EXPECT_NE(item.first, QStringLiteral("sk"));
    }
}

TEST_F(AlbumArtLookupTest, StoreResultsMustMatchExactly)
{
    // Replacing 60x60 by 500x500 turns the first address into the second.
    const QString small = storeArt(QStringLiteral("/art/a/60x60bb.jpg"));
    const QString large = storeArt(QStringLiteral("/art/a/500x500bb.jpg"));
    const QString fallback = lastFMArt(QStringLiteral("/art/fallback.png"));
    const QString type = QStringLiteral("Album");
    struct Case {
        const char *description;
        QJsonArray results;
        QString expected;
    };
    // The albums have no Spotify key, so a skipped result leads straight to Last.fm and its
    // fallback address. Competing results have pictures in folders of their own, a, b and c, so
    // the stored address tells which one was taken. A match whose artwork is the number 60 does
    // not end the search: the next match is used.
    const Case cases[] = {
        {"type, artist and name equal", {storeResult(type, kArtist, kName, small)}, large},
        {"a compilation is skipped", {storeResult(QStringLiteral("Compilation"), kArtist, kName, small)}, fallback},
        {"the type in other case is skipped", {storeResult(QStringLiteral("album"), kArtist, kName, small)}, fallback},
        {"the artist in other case is skipped", {storeResult(type, QStringLiteral("pink floyd"), kName, small)},
         fallback},
        {"the name in other case is skipped", {storeResult(type, kArtist, QStringLiteral("The wall"), small)},
         fallback},
        {"nothing is trimmed", {storeResult(type, kArtist, kName + QLatin1Char(' '), small)}, fallback},
        {"a compilation before the album", {storeResult(QStringLiteral("Compilation"), kArtist, kName,
                                                        storeArt(QStringLiteral("/art/c/60x60bb.jpg"))),
                                            storeResult(type, kArtist, kName, small)},
         large},
        {"the first of two matches",
         {storeResult(type, kArtist, kName, small),
          storeResult(type, kArtist, kName, storeArt(QStringLiteral("/art/b/60x60bb.jpg")))},
         large},
        {"a match without a text address is skipped",
         {storeResult(type, kArtist, kName, 60), storeResult(type, kArtist, kName, small)}, large},
        {"an address without 60x60 is used as it is",
         {storeResult(type, kArtist, kName, storeArt(QStringLiteral("/art/cover.jpg")))},
         storeArt(QStringLiteral("/art/cover.jpg"))},
        {"every 60x60 is replaced",
         {storeResult(type, kArtist, kName, storeArt(QStringLiteral("/60x60/60x60bb.jpg")))},
         storeArt(QStringLiteral("/500x500/500x500bb.jpg"))},
        {"a result that is no object is skipped", {QStringLiteral("Album"), 7, storeResult(type, kArtist, kName, small)},
         large},
    };
    // Registered once for all cases; only the store's reply changes from round to round.
    services.lastFM.on("GET", QStringLiteral("/2.0/"),
                       FakeHttpServer::Reply::json(lastFMReply({lastFMImage(QStringLiteral("medium"), fallback)})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        services.iTunesStore.on("GET", QStringLiteral("/search"), FakeHttpServer::Reply::json(storeReply(c.results)));
        const AlbumPtr subject = album();
        runChain(subject);
        EXPECT_EQ(subject->imageURL(), std::optional<QString>(c.expected));
    }
}

// The size decides and not the position: medium wins over the other four, extralarge over mega,
// and both large and mega over small, which is used when nothing better is there. Among equal
// sizes the last one counts, so m2 replaces m.
TEST_F(AlbumArtLookupTest, LastFMSizesArePickedByPreference)
{
    const QString s = lastFMArt(QStringLiteral("/s.png"));
    const QString m = lastFMArt(QStringLiteral("/m.png"));
    const QString m2 = lastFMArt(QStringLiteral("/m2.png"));
    const QString l = lastFMArt(QStringLiteral("/l.png"));
    const QString xl = lastFMArt(QStringLiteral("/xl.png"));
    const QString mega = lastFMArt(QStringLiteral("/mega.png"));
    // Lets the table use plain literals for the sizes.
    auto image = [](const char *size, const QString &text) { return lastFMImage(QString::fromUtf8(size), text); };
    struct Case {
        const char *description;
        QJsonArray images;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"large before small", {image("small", s), image("large", l)}, l},
        {"small when alone", {image("small", s)}, s},
        {"the later of two mediums", {image("medium", m), image("medium", m2)}, m2},
        {"medium first of all five",
         {image("mega", mega), image("extralarge", xl), image("large", l), image("medium", m), image("small", s)}, m},
        {"extralarge before mega", {image("mega", mega), image("extralarge", xl)}, xl},
        {"mega before small", {image("small", s), image("mega", mega)}, mega},
        {"unknown sizes are ignored", {image("huge", l), image("", m)}, std::nullopt},
        {"an element without both texts is skipped",
         {QJsonObject{{QStringLiteral("size"), QStringLiteral("medium")}},
          QJsonObject{{QStringLiteral("size"), QStringLiteral("large")}, {QStringLiteral("#text"), 5}},
          QStringLiteral("medium"), image("small", s)},
         s},
        {"no image at all", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        services.lastFM.on("GET", QStringLiteral("/2.0/"), FakeHttpServer::Reply::json(lastFMReply(c.images)));
        // Without a Spotify key, and with no store reply registered, the chain reaches Last.fm in
        // each case.
        const AlbumPtr subject = album();
        runChain(subject);
        EXPECT_EQ(subject->imageURL(), c.expected);
        // No picture is registered under these addresses, so the download fails and the
        // placeholder stays even where an address was stored.
        EXPECT_TRUE(MusicItem::isPlaceholderImage(subject->image()));
    }
}

// What counts is that a text is present, not what it holds: the empty medium entry still wins over
// the large one, and the chain does not go back for another size after the download has failed.
TEST_F(AlbumArtLookupTest, AnEmptyTextIsAnAddressWhoseDownloadFails)
{
    services.lastFM.on("GET", QStringLiteral("/2.0/"),
                       FakeHttpServer::Reply::json(lastFMReply(
                           {lastFMImage(QStringLiteral("medium"), QString()),
                            lastFMImage(QStringLiteral("large"), lastFMArt(QStringLiteral("/l.png")))})));
    const AlbumPtr subject = album();
    runChain(subject);
    // An optional that holds an empty text, which is not the same as std::nullopt, the value for
    // no address found.
    EXPECT_EQ(subject->imageURL(), std::optional<QString>(QString()));
    EXPECT_TRUE(MusicItem::isPlaceholderImage(subject->image()));
    EXPECT_FALSE(subject->fetchingImage());
    EXPECT_EQ(services.lastFM.requests("GET", QStringLiteral("/l.png")).size(), 0);
}

TEST_F(AlbumArtLookupTest, FoundArtIsDownloadedAndTheChainDoesNotRunAgain)
{
    services.iTunesStore.on("GET", QStringLiteral("/search"),
                            FakeHttpServer::Reply::json(storeReply({storeResult(
                                QStringLiteral("Album"), kArtist, kName, storeArt(QStringLiteral("/art/60x60bb.jpg")))})));
    // Registered under the rewritten address only; a request for the 60x60 one would find nothing
    // here.
    services.iTunesStore.on("GET", QStringLiteral("/art/500x500bb.jpg"),
                            FakeHttpServer::Reply::text(pngOfSize(QSize(500, 500)), 200, "image/png"));
    const AlbumPtr subject = album();
    runChain(subject);
    // runChain may return as soon as the address is stored, so the picture itself needs a wait of
    // its own.
    ASSERT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(subject->image()); }));
    // The 500 by 500 picture is kept by the album at 176 by 176.
    EXPECT_EQ(subject->image().size(), QSize(176, 176));
    // One download, although storing the address and the explicit call could both start one.
    EXPECT_EQ(services.iTunesStore.requests("GET", QStringLiteral("/art/500x500bb.jpg")).size(), 1);
    EXPECT_EQ(services.iTunesStore.requests("GET", QStringLiteral("/art/60x60bb.jpg")).size(), 0);

    // The flag stays set after a successful download: no step starts again.
    EXPECT_TRUE(subject->fetchingImage());
    // The set flag refuses all three entry points, so the counts below are still those of the
    // first chain.
    subject->fetchiTunesAlbumArt();
    subject->fetchSpotifyAlbumArt();
    subject->getLastFMAlbumArt();
    FakeCatalogueServices::settle();
    EXPECT_EQ(counts(), (Counts{1, 0, 0}));
}

TEST_F(AlbumArtLookupTest, TheBusyFlagKeepsASecondChainFromStarting)
{
    // Busy before the chain (a download under way): no step starts, the flag stays.
    const AlbumPtr busy = album(QStringLiteral("spotify:album:wall"));
    // Stands in for a download under way, without any request that could clear the flag later.
    busy->setFetchingImage(true);
    busy->fetchiTunesAlbumArt();
    busy->fetchSpotifyAlbumArt();
    busy->getLastFMAlbumArt();
    FakeCatalogueServices::settle();
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
    EXPECT_TRUE(busy->fetchingImage());

    // While a chain runs, every other start is refused; it makes one request per step.
    const AlbumPtr subject = album(QStringLiteral("spotify:album:wall"));
    // Sets the flag before it returns, long before a reply can arrive. The three calls after it
    // are refused for that reason; if the flag were set later, the counts would exceed one per
    // service.
    subject->fetchiTunesAlbumArt();
    subject->fetchiTunesAlbumArt();
    subject->fetchSpotifyAlbumArt();
    subject->getLastFMAlbumArt();
    // No replies are registered in this test, so each step fails and the flag is cleared after the
    // third.
    ASSERT_TRUE(EventWait::until([&] { return !subject->fetchingImage(); }, kChainTimeoutMs));
    FakeCatalogueServices::settle();
    EXPECT_EQ(counts(), (Counts{1, 1, 1}));

    // A chain that found nothing leaves the album free to try again.
    runChain(subject);
    // The logs were not cleared in between, so a second full chain brings each count from 1 to 2.
    EXPECT_EQ(counts(), (Counts{2, 2, 2}));
}

TEST_F(AlbumArtLookupTest, RepliesThatAreNotTheExpectedJsonLeaveTheAlbumAsItWas)
{
    struct Case {
        const char *description;
        QByteArray store, spotify, lastFM;
    };
    // Several bodies hold an address in the wrong place or beside a wrong type, and the truncated
    // ones break off after a complete one. None of these may be picked up: a reply that does not
    // parse as a whole gives nothing.
    const Case cases[] = {
        {"empty bodies", "", "", ""},
        {"not JSON", "<html>Service Unavailable</html>", "<html/>", "Not Found"},
        {"JSON arrays", "[]", "[]", "[]"},
        {"objects without the members", "{}", "{}", "{}"},
        {"members of another kind", "{\"results\": {}}", "{\"images\": \"x\"}", "{\"album\": []}"},
        {"nested members of another kind", "{\"results\": \"none\"}", "{\"images\": {\"url\": \"http://127.0.0.1:1/x\"}}",
         "{\"album\": {\"image\": {}}}"},
        {"elements of another kind",
         "{\"results\": [1, \"x\", null, {\"collectionType\": \"Album\", \"artistName\": \"Pink Floyd\", "
         "\"collectionName\": \"The Wall\", \"artworkUrl60\": null}]}",
         "{\"images\": [\"http://127.0.0.1:1/x\"]}",
         "{\"album\": {\"image\": [\"http://127.0.0.1:1/x\", {\"size\": \"large\", \"#text\": 5}, "
         "{\"size\": 3, \"#text\": \"http://127.0.0.1:1/y\"}]}}"},
        {"truncated JSON", "{\"results\": [", "{\"images\": [{\"url\": \"http://127.0.0.1:1/x\"}",
         "{\"album\": {\"image\": [{\"size\": \"medium\", \"#text\": \"http://127.0.0.1:1/x\"}"},
    };
    // Differs from the addresses inside the broken replies, so one that was read by mistake would
    // show as a change.
    const std::optional<QString> oldAddress = QStringLiteral("http://127.0.0.1:1/old.jpg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        answerWith(c.store, c.spotify, c.lastFM);
        // An album that has an old address it is not downloading.
        const AlbumPtr subject = Album::SpotifyAlbum(QStringLiteral("id"), QStringLiteral("spotify:album:wall"), kName,
                                                     kArtist, oldAddress, false);
        runChain(subject);
        EXPECT_EQ(subject->imageURL(), oldAddress);
        EXPECT_TRUE(MusicItem::isPlaceholderImage(subject->image()));
        EXPECT_FALSE(subject->fetchingImage());
        // A reply that cannot be used counts as a step without a result, so the chain still asks
        // every service once. The old address does not keep it from starting.
        EXPECT_EQ(counts(), (Counts{1, 1, 1}));
    }
}

// The tab in the artist keeps the store's search address from being formed. Unlike a search
// without a match, this ends the whole chain: Spotify is not asked although the key names an
// album.
TEST_F(AlbumArtLookupTest, AnArtistThatFormsNoAddressEndsTheChainAtOnce)
{
    const AlbumPtr subject = Album::iTunesAlbum(QStringLiteral("id"), QString(), kName,
                                                QStringLiteral("Pink\tFloyd"));
    subject->setSpotifyPlayKey(QStringLiteral("spotify:album:wall"));
    subject->fetchiTunesAlbumArt();
    // Checked without waiting, as the flag has to be clear by the time the call returns.
    EXPECT_FALSE(subject->fetchingImage());
    FakeCatalogueServices::settle();
    EXPECT_EQ(counts(), (Counts{0, 0, 0}));
}

TEST_F(AlbumArtLookupTest, AnAlbumGoneDuringTheChainEndsIt)
{
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(storeReply({}));
    // Keeps the search open while the album is released.
    slow.delayMs = 200;
    services.iTunesStore.on("GET", QStringLiteral("/search"), slow);
    AlbumPtr subject = album(QStringLiteral("spotify:album:wall"));
    const std::weak_ptr<Album> weak = subject;
    subject->fetchiTunesAlbumArt();
    // Drops the only pointer held outside the chain, so the weak pointer expires at once only if
    // the waiting search does not own the album.
    subject.reset();
    // Gone at once, while the store search is still waiting for its reply.
    EXPECT_TRUE(weak.expired());
    FakeCatalogueServices::settle();
    EXPECT_TRUE(weak.expired());
    // An empty store reply would otherwise lead on to Spotify. With the album gone, there is
    // nothing left to take the next step.
    EXPECT_EQ(counts(), (Counts{1, 0, 0}));
}

// Without an override, Last.fm is asked over HTTPS.
TEST(AlbumArtLookupHostTest, LastFMIsReachedOverHttpsByDefault)
{
    // The name of the variable comes from ServiceHosts, so this test follows if it is renamed
    // there.
    const QByteArray variable = ServiceHosts::environmentVariable(ServiceHost::LastFM).toLatin1();
    // Needed beside the value, because qgetenv gives an empty result both for a variable that is
    // unset and for one that is set to nothing.
    const bool wasSet = qEnvironmentVariableIsSet(variable.constData());
    const QByteArray previous = qgetenv(variable.constData());
    qunsetenv(variable.constData());
    QTemporaryDir dir;
    // Keeps settings stored on this machine from influencing the address. The folder has to exist
    // as long as these defaults are in use, which is why dir is declared first.
    UserDefaults::setStandard(new UserDefaults(dir.filePath(QStringLiteral("defaults.plist"))));

    // Looks at the address alone, so the test needs no server.
    const std::optional<QUrl> url = AlbumArtLookup::lastFMAlbumInfoURL(kArtist, kName);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), QStringLiteral("https"));
    EXPECT_EQ(url->path(), QStringLiteral("/2.0/"));

    // Takes the temporary defaults out of use before dir goes out of scope and removes its folder.
    UserDefaults::setStandard(nullptr);
    if (wasSet)
        qputenv(variable.constData(), previous);
}

} // namespace
