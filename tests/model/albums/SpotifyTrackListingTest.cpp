/*
 * Checks how an Album turns the JSON record of a Spotify album into tracks, against a fake HTTP
 * server. A test registers a reply for the album's path, builds the album and calls list, which
 * starts the listing and waits for the serial queue it runs on. The test then reads the tracks
 * that arrived or the requests the server logged. The reply has to be registered before the
 * listing starts, because an album object asks the service once and does not repeat a request that
 * failed.
 */
#include "CountingAlbumDelegate.h"
#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One track item of a Spotify album record, with every required member.
QJsonObject trackItem(const QString &name, qint64 disc, qint64 number)
{
    // 201500 ms lies on a half second, so the 202 expected later shows rounding; cutting off would
    // give 201. The id and the uri are built from the name, so a test can work them out again from
    // the track.
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("duration_ms"), 201500},
        {QStringLiteral("id"), QString(QStringLiteral("id-") + name)},
        {QStringLiteral("uri"), QString(QStringLiteral("spotify:track:") + name)},
        {QStringLiteral("track_number"), number},
        {QStringLiteral("disc_number"), disc},
        {QStringLiteral("explicit"), false},
    };
}

// Nests the items where the listing reads them, in tracks.items. Name and artist differ from those
// of spotifyAlbum, so a track that took its texts from the reply would fail the checks.
QByteArray albumRecord(const QJsonArray &items)
{
    const QJsonObject record{
        {QStringLiteral("name"), QStringLiteral("A name the listing does not read")},
        {QStringLiteral("artists"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Someone Else")}}}},
        {QStringLiteral("tracks"), QJsonObject{{QStringLiteral("items"), items}}},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

class SpotifyTrackListingTest : public ::testing::Test
{
protected:
    // Only the play key varies, since the request path comes from it and not from "album-id".
    AlbumPtr spotifyAlbum(const QString &playKey)
    {
        return Album::SpotifyAlbum(QStringLiteral("album-id"), playKey, QStringLiteral("Wish You Were Here"),
                                   QStringLiteral("Pink Floyd"), std::nullopt, false);
    }

    // Lists the album and waits until its tracks arrived (or, with `expectTracks` false, until
    // the listing's queue has nothing left to do).
    void list(const AlbumPtr &album, bool expectTracks = true)
    {
        album->getSpotifyTracks();
        // An idle queue is not yet the end of a listing, so both branches below wait further: for
        // the tracks, or for events already posted to this thread.
        ModelQueues::kTrackListPlayKeyQueue().waitUntilIdle();
        // A failing ASSERT_TRUE leaves this helper only and the calling test goes on, so tests
        // that index into the tracks assert their number first.
        if (expectTracks)
            ASSERT_TRUE(EventWait::until([&] { return !album->tracks().isEmpty(); }));
        else
            EventWait::drainPosted();
    }

    // Matches any identifier and any method under the prefix, so that a request for an unexpected
    // album still shows up in the count.
    QList<FakeHttpServer::Request> albumRequests() const
    {
        QList<FakeHttpServer::Request> found;
        for (const FakeHttpServer::Request &request : services.spotify.requests()) {
            if (request.path.startsWith(QLatin1String("/v1/albums/")))
                found.append(request);
        }
        return found;
    }

    // Lives longer than the albums local to a test body, whose requests go to its servers.
    FakeCatalogueServices services;
};

// The key is split at colons and empty pieces are passed over: "::spotify::album::xyz::" gives
// "xyz", and "spotify:album:" falls back to "album" because nothing follows its last colon. A key
// without any non-empty piece makes no request.
TEST_F(SpotifyTrackListingTest, AlbumIdentifierIsTheLastNonEmptyPieceOfThePlayKey)
{
    struct Case {
        const char *playKey;
        const char *requestedPath; // nullptr: no request at all
    };
    const Case cases[] = {
        {"spotify:album:4aawyAB9vmqN3uQ7FjRGTy", "/v1/albums/4aawyAB9vmqN3uQ7FjRGTy"},
        {"4aawyAB9vmqN3uQ7FjRGTy", "/v1/albums/4aawyAB9vmqN3uQ7FjRGTy"},
        {"::spotify::album::xyz::", "/v1/albums/xyz"},
        {"spotify:album:", "/v1/albums/album"},
        {"", nullptr},
        {":", nullptr},
        {":::", nullptr},
        // An identifier is one path segment, whatever it holds.
        {"spotify:album:../../v1/me", "/v1/albums/../../v1/me"},
    };
    // Only this identifier gets a record. The other cases look at the request alone, which is why
    // list is called without expecting tracks.
    services.spotify.on("GET", QStringLiteral("/v1/albums/4aawyAB9vmqN3uQ7FjRGTy"),
                        FakeHttpServer::Reply::json(albumRecord({trackItem(QStringLiteral("Shine On"), 1, 1)})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.playKey);
        // One server serves all the cases; without this the count of 1 below would include the
        // requests of earlier ones.
        services.spotify.clearRequests();
        const AlbumPtr album = spotifyAlbum(QString::fromUtf8(c.playKey));
        list(album, false);

        // The flag is set by any album that has a key, also when no request can be made.
        EXPECT_TRUE(album->fetchingSpotifyTracks());
        const QList<FakeHttpServer::Request> requests = albumRequests();
        if (!c.requestedPath) {
            EXPECT_TRUE(requests.isEmpty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().path, QString::fromUtf8(c.requestedPath));
        EXPECT_EQ(requests.first().method, QByteArray("GET"));
        // Only the path, the identifier one segment of it: no query, no other path.
        EXPECT_FALSE(requests.first().target.contains('?'));
        // The path is compared decoded, the target as it was sent. "/v1/albums/" has three
        // slashes, so for "../../v1/me" the count stays 3 only if the slashes inside the
        // identifier are percent-encoded.
        EXPECT_EQ(requests.first().target.count('/'), 3);
    }
}

// With no key at all the flag stays clear, unlike the key ":" above, which sets it although no
// request follows.
TEST_F(SpotifyTrackListingTest, AnAlbumWithoutSpotifyKeyListsNothingAndStaysUnflagged)
{
    const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("1"), QString(), QStringLiteral("Animals"),
                                              QStringLiteral("Pink Floyd"), std::nullopt, false);
    list(album, false);
    EXPECT_FALSE(album->fetchingSpotifyTracks());
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

// The limit belongs to the object, not to the album's identifier: three listings of the first
// object make one request, and two of the second raise the total to 2.
TEST_F(SpotifyTrackListingTest, EachAlbumObjectListsOnceEvenWhenItsRequestFailed)
{
    const QString path = QStringLiteral("/v1/albums/abc");
    // First answer: not found (a body that is no album record).
    const AlbumPtr failing = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    list(failing, false);
    EXPECT_TRUE(failing->tracks().isEmpty());
    list(failing, false);
    EXPECT_EQ(services.spotify.requests("GET", path).size(), 1);

    // The service answers now, but this album object has had its one try.
    services.spotify.on("GET", path,
                        FakeHttpServer::Reply::json(albumRecord({trackItem(QStringLiteral("Dogs"), 1, 1)})));
    list(failing, false);
    EXPECT_EQ(services.spotify.requests("GET", path).size(), 1);
    EXPECT_TRUE(failing->tracks().isEmpty());

    // A new object for the same album asks again, once.
    const AlbumPtr fresh = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    list(fresh);
    list(fresh, false);
    EXPECT_EQ(services.spotify.requests("GET", path).size(), 2);
    ASSERT_EQ(fresh->tracks().size(), 1);
    // Rdio has a flag of its own, which neither the Spotify listing nor getRdioTracks sets on this
    // album.
    EXPECT_FALSE(fresh->fetchingRdioTracks());
    fresh->getRdioTracks();
    EXPECT_FALSE(fresh->fetchingRdioTracks());
}

TEST_F(SpotifyTrackListingTest, ItemsBecomeTracksOfTheAlbumAndIncompleteOnesAreSkipped)
{
    QJsonArray items;
    QJsonObject complete = trackItem(QStringLiteral("Complete"), 1, 1);
    complete.insert(QStringLiteral("explicit"), true);
    items.append(complete);
    // "explicit" is the one member that may be absent or of another type: the track is kept and
    // counts as not explicit. The text "true" is not converted.
    QJsonObject noExplicit = trackItem(QStringLiteral("NoExplicit"), 1, 2);
    noExplicit.remove(QStringLiteral("explicit"));
    items.append(noExplicit);
    QJsonObject textExplicit = trackItem(QStringLiteral("TextExplicit"), 1, 3);
    textExplicit.insert(QStringLiteral("explicit"), QStringLiteral("true"));
    items.append(textExplicit);
    // Each of these lacks a required member or holds it with another type.
    const struct {
        // QJsonValue() is a JSON null and stays in the item as a value of the wrong type, while
        // Undefined means no member at all. 1000.5 is a number but not a whole one, and that drops
        // the item too.
        const char *member;
        QJsonValue value; // Undefined: removed
    } broken[] = {
        {"name", QJsonValue(QJsonValue::Undefined)},     {"name", 7},
        {"duration_ms", QJsonValue(QJsonValue::Undefined)}, {"duration_ms", QStringLiteral("1000")},
        {"duration_ms", 1000.5},                          {"id", QJsonValue(QJsonValue::Undefined)},
        {"id", QJsonValue()},                             {"uri", QJsonValue(QJsonValue::Undefined)},
        {"uri", QJsonArray{}},                            {"track_number", QJsonValue(QJsonValue::Undefined)},
        {"track_number", true},                           {"disc_number", QJsonValue(QJsonValue::Undefined)},
        {"disc_number", QStringLiteral("1")},
    };
    // The 13 broken items start out with numbers 10 to 22, apart from the 1 to 3 of the good ones.
    int number = 10;
    for (const auto &b : broken) {
        QJsonObject item = trackItem(QStringLiteral("Broken-") + QLatin1String(b.member), 1, number++);
        if (b.value.isUndefined())
            item.remove(QLatin1String(b.member));
        else
            item.insert(QLatin1String(b.member), b.value);
        items.append(item);
    }
    items.append(QStringLiteral("not an object"));
    services.spotify.on("GET", QStringLiteral("/v1/albums/abc"), FakeHttpServer::Reply::json(albumRecord(items)));

    const AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    list(album);

    const QList<TrackPtr> tracks = album->tracks();
    ASSERT_EQ(tracks.size(), 3);
    const struct {
        const char *name;
        bool isExplicit;
    } expected[] = {{"Complete", true}, {"NoExplicit", false}, {"TextExplicit", false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const TrackPtr &track = tracks[i];
        EXPECT_EQ(track->name(), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(track->isExplicit(), expected[i].isExplicit);
        EXPECT_EQ(track->number(), i + 1);
        EXPECT_EQ(track->id(), QStringLiteral("id-") + track->name());
        EXPECT_EQ(track->spotifyPlayKey(), std::optional<QString>(QStringLiteral("spotify:track:") + track->name()));
        EXPECT_EQ(track->sourceType(), ItemSourceType::Spotify);
        EXPECT_EQ(track->duration(), 202); // 201.5 s, rounded
        // The album's own texts, not the reply's.
        EXPECT_EQ(track->albumName(), QStringLiteral("Wish You Were Here"));
        EXPECT_EQ(track->artistName(), QStringLiteral("Pink Floyd"));
        EXPECT_EQ(track->album(), album);
        EXPECT_EQ(track->discNumber(), 1u);
    }
}

// The bodies fail one level deeper each time, from no JSON down to an items array that holds no
// object. An empty result is not announced either, so the delegate's count stays 0.
TEST_F(SpotifyTrackListingTest, RepliesWithoutTrackItemsLeaveTheAlbumAsItWas)
{
    const char *bodies[] = {
        "",
        "<html>Service Unavailable</html>",
        "[]",
        "{}",
        "{\"tracks\": []}",
        "{\"tracks\": {\"items\": {}}}",
        "{\"tracks\": {\"items\": []}}",
        "{\"tracks\": {\"items\": [1, \"two\", null]}}",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        services.spotify.on("GET", QStringLiteral("/v1/albums/abc"), FakeHttpServer::Reply::json(body));
        // Needs a new album for each body, since an object that has listed once would not ask
        // again.
        const AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:abc"));
        CountingAlbumDelegate delegate;
        album->setAlbumDelegate(&delegate);
        list(album, false);
        EXPECT_TRUE(album->tracks().isEmpty());
        EXPECT_EQ(delegate.tracksUpdated, 0);
    }
}

// Numbering across discs. Each item is (disc, track number); the album's list is expected
// in ascending number, each entry (number, disc) after the merge.
TEST_F(SpotifyTrackListingTest, NumbersRunOnAcrossDiscs)
{
    struct Entry {
        qint64 disc;
        qint64 number;
    };
    struct Case {
        const char *description;
        std::vector<Entry> items;
        std::vector<std::pair<qint64, quint64>> expected; // (number, disc) in list order
    };
    std::vector<Entry> twelvePlusTen;
    std::vector<std::pair<qint64, quint64>> oneToTwentyTwo;
    for (int n = 1; n <= 12; ++n)
        twelvePlusTen.push_back({1, n});
    for (int n = 1; n <= 10; ++n)
        twelvePlusTen.push_back({2, n});
    // Disc 1 ends at 12, so 1 to 10 on disc 2 become 13 to 22.
    for (int n = 1; n <= 22; ++n)
        oneToTwentyTwo.push_back({n, n <= 12 ? 1u : 2u});

    // A disc's numbers are raised by the highest number reached on the discs before it: with 3 as
    // the end of disc 1, the 1, 2, 5 of disc 2 become 4, 5, 8, and the 1 of disc 3 becomes 9.
    // Discs below 1 keep their numbers and do not raise those of later discs: beside 4 on disc 0,
    // the 1 on disc 2 becomes 3, counted from the 2 of disc 1.
    const Case cases[] = {
        {"two discs run on", twelvePlusTen, oneToTwentyTwo},
        {"one disc keeps its numbers, gaps too", {{1, 2}, {1, 1}, {1, 5}}, {{1, 1}, {2, 1}, {5, 1}}},
        {"a gap on a disc stays: the next disc follows its highest number",
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 5}, {3, 1}},
         {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 2}, {9, 3}}},
        {"a missing disc adds nothing", {{1, 1}, {1, 2}, {3, 1}}, {{1, 1}, {2, 1}, {3, 3}}},
        {"reply order does not matter", {{2, 1}, {1, 2}, {1, 1}}, {{1, 1}, {2, 1}, {3, 2}}},
        {"a disc of 2^31 is a key, not a size",
         {{1, 1}, {1, 2}, {2147483648LL, 1}, {2147483648LL, 2}},
         {{1, 1}, {2, 1}, {3, 2147483648ULL}, {4, 2147483648ULL}}},
        {"a disc number beyond exact JSON integers is skipped", {{1, 1}, {1, 2}, {1LL << 62, 1}},
         {{1, 1}, {2, 1}}},
        {"disc 0 is numbered as the first disc", {{0, 4}, {1, 1}, {1, 2}, {2, 1}},
         {{1, 1}, {2, 1}, {3, 2}, {4, 0}}},
        {"a negative disc is numbered as the first disc and kept as 0", {{-3, 7}, {2, 1}, {2, 2}},
         {{1, 2}, {2, 2}, {7, 0}}},
        {"discs below 1 alone renumber nothing", {{0, 3}, {-1, 1}}, {{1, 0}, {3, 0}}},
    };
    int albumIndex = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        QJsonArray items;
        int i = 0;
        for (const Entry &entry : c.items) {
            QJsonObject item = trackItem(QStringLiteral("T%1").arg(i++), 0, entry.number);
            // Replaces the filler disc 0 given to trackItem. A double holds 2^62 exactly, but that
            // lies beyond 2^53, up to which every whole number is exact.
            item.insert(QStringLiteral("disc_number"), double(entry.disc));
            items.append(item);
        }
        // A path for each case keeps the reply of one from answering another.
        const QString id = QStringLiteral("case%1").arg(albumIndex++);
        services.spotify.on("GET", QStringLiteral("/v1/albums/") + id, FakeHttpServer::Reply::json(albumRecord(items)));
        const AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:") + id);
        list(album);

        // Keeps the order of the album's list, so the comparison covers the sorting as well as the
        // numbers.
        std::vector<std::pair<qint64, quint64>> seen;
        for (const TrackPtr &track : album->tracks())
            seen.push_back({track->number(), track->discNumber()});
        EXPECT_EQ(seen, c.expected);
    }
}

// The dropped item is the only one on disc 2, so 4 and 9 stay as sent. It stands between the two
// good ones, which shows that the listing goes on after it.
TEST_F(SpotifyTrackListingTest, AnItemSkippedForItsUriDoesNotCountForTheHighestDisc)
{
    QJsonObject onDiscTwo = trackItem(QStringLiteral("NoUri"), 2, 1);
    onDiscTwo.remove(QStringLiteral("uri"));
    services.spotify.on("GET", QStringLiteral("/v1/albums/abc"),
                        FakeHttpServer::Reply::json(albumRecord({trackItem(QStringLiteral("A"), 1, 4), onDiscTwo,
                                                                 trackItem(QStringLiteral("B"), 1, 9)})));
    const AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    list(album);
    ASSERT_EQ(album->tracks().size(), 2);
    EXPECT_EQ(album->tracks()[0]->number(), 4);
    EXPECT_EQ(album->tracks()[1]->number(), 9);
}

// Listings run on the track-list queue, one after the other: a listing waits for whatever that
// queue is doing.
TEST_F(SpotifyTrackListingTest, TheListingWaitsForTheTrackListQueue)
{
    services.spotify.on("GET", QStringLiteral("/v1/albums/abc"),
                        FakeHttpServer::Reply::json(albumRecord({trackItem(QStringLiteral("A"), 1, 1)})));
    // Starts at zero, so acquire blocks the queue until release. Both sides share ownership,
    // because the lambda runs on another thread and may finish after this test body.
    const auto gate = std::make_shared<QSemaphore>();
    ModelQueues::kTrackListPlayKeyQueue().async([gate] { gate->acquire(); });
    const AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    // Calls the album directly: list would wait for the queue to become idle, which cannot happen
    // while the gate is closed.
    album->getSpotifyTracks();
    // A pass takes the full 300 ms, as the wait can only end by running out.
    EXPECT_FALSE(services.spotify.waitForRequests(1, 300));
    gate->release();
    // The whole request still to come: allow for a loaded machine.
    ASSERT_TRUE(EventWait::until([&] { return !album->tracks().isEmpty(); }, 30000));
    EXPECT_EQ(services.spotify.requests("GET", QStringLiteral("/v1/albums/abc")).size(), 1);
}

TEST_F(SpotifyTrackListingTest, AnAlbumGoneBeforeTheReplyIsNotKeptAlive)
{
    services.spotify.on("GET", QStringLiteral("/v1/albums/abc"),
                        [] {
                            FakeHttpServer::Reply reply =
                                FakeHttpServer::Reply::json(albumRecord({trackItem(QStringLiteral("A"), 1, 1)}));
                            // Holds the reply back long enough for the album to be released first.
                            reply.delayMs = 200;
                            return reply;
                        }());
    AlbumPtr album = spotifyAlbum(QStringLiteral("spotify:album:abc"));
    const std::weak_ptr<Album> weak = album;
    album->getSpotifyTracks();
    // This was the only owner outside the listing, so an expired pointer right afterwards proves
    // that the pending request holds no share in the album.
    album.reset();
    // Gone at once, while its request is still waiting for the reply.
    EXPECT_TRUE(weak.expired());
    ModelQueues::kTrackListPlayKeyQueue().waitUntilIdle();
    EventWait::drainPosted();
    EXPECT_TRUE(weak.expired());
    // The request is made all the same; only its result finds no album to go to.
    EXPECT_EQ(services.spotify.requests("GET", QStringLiteral("/v1/albums/abc")).size(), 1);
}

} // namespace
