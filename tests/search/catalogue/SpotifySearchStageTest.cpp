/*
 * Runs the Spotify stage of a search on its own, against fake servers, and checks the requests it
 * sends and what it does to the two lists it is given. A run sends one search request, then asks
 * for the records of the albums found to learn their artists. An item that matches a list entry
 * completes it; a new one is appended, and what it still needs is noted in the pending look-ups,
 * which wait until they are started. A run that reaches its end returns true and sets its time,
 * even after an error reply; a cancelled one returns false and leaves the time unset.
 */
#include "CatalogueReplies.h"
#include "model/Album.h"
#include "model/SpotifyAccessToken.h"
#include "model/SpotifyWebAPI.h"
#include "model/Track.h"
#include "search/PendingLookUps.h"
#include "search/SearchController.h"
#include "search/SpotifySearchStage.h"
#include "support/FakeCatalogueServices.h"
#include "support/PngBytes.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace R = CatalogueReplies;

const QString kSearchPath = QStringLiteral("/v1/search");

// Holds what a run reads and changes. Lists and look-ups keep their content from one run to the
// next, so a test that runs the stage repeatedly has to clear the lists whose content it checks.
class SpotifyStage : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The timeout is a static setting of SpotifyWebAPI, and some tests shorten it to 300 ms.
        // Here it returns to the search limit, converted from seconds to milliseconds.
        SpotifyWebAPI::setLookUpTimeoutMs(int(kSearchTimeoutInterval * 1000));
        m_lookUps.clear();
    }

    void replyToSearch(const QByteArray &body, int status = 200)
    {
        m_services.spotify.on("GET", kSearchPath, FakeHttpServer::Reply::json(body, status));
    }
    void replyToRecord(const QString &id, const QByteArray &body)
    {
        m_services.spotify.on("GET", QStringLiteral("/v1/albums/") + id, FakeHttpServer::Reply::json(body));
    }

    // The stage over the lists, with the operation when one is given; true when it went to
    // its end.
    bool run(const QString &term, const Operation *operation = nullptr)
    {
        // Emptied first, so a time found afterwards was set by this run and not by an earlier one.
        m_time.reset();
        return SpotifySearchStage::run(true, term, QStringLiteral("US"), CatalogueStageContext{operation, &m_lookUps},
                                       m_tracks, m_albums, m_time);
    }

    QList<QByteArray> targets() const
    {
        QList<QByteArray> targets;
        for (const FakeHttpServer::Request &request : m_services.spotify.requests())
            targets << request.target;
        return targets;
    }

    // Declared first and so destroyed last: the look-ups and items go while the fake servers still
    // exist.
    FakeCatalogueServices m_services;
    PendingLookUps m_lookUps;
    QList<TrackPtr> m_tracks;
    QList<AlbumPtr> m_albums;
    std::optional<double> m_time;
};

TEST_F(SpotifyStage, TheSearchRequestIsTheTermCleanedAndEncoded)
{
    replyToSearch(R::search({}));
    // Leading spaces, slashes, ampersands, equals signs and quotation marks are taken out before
    // encoding; a tab stays and becomes %09. In the last row the = goes but the spaces on both
    // sides of it remain, hence %20%20.
    const struct {
        const char *term;
        const char *query;
    } cases[] = {
        {"  blue lake", "q=blue%20lake"},
        {"AB/CD", "q=ABCD"},
        {"Tab\there", "q=Tab%09here"},
        {"Zo\xc3\xab", "q=Zo%C3%AB"},
        {"R&B = \"soul\"", "q=RB%20%20soul"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        m_services.spotify.clearRequests();
        EXPECT_TRUE(run(QString::fromUtf8(c.term)));
        // The complete list of targets is compared, so parameter order, limit and market are fixed
        // as well, and a second request would fail the test: without albums there is no record to
        // ask for.
        EXPECT_EQ(targets(), QList<QByteArray>{QByteArray("/v1/search?") + c.query
                                               + "&type=album,artist,track&limit=35&market=US"});
        EXPECT_TRUE(m_time.has_value());
    }
}

TEST_F(SpotifyStage, AnAlbumIdStaysOneSegmentOfItsRecordAddress)
{
    // The id comes out of a reply and goes into a path. Encoded, a slash or question mark stays
    // part of the id: a/b becomes a%2Fb and not two segments. Percent-encoding does not change
    // dots, and a segment of two dots means the parent path, so that album gets no request.
    const struct {
        const char *id;
        const char *target; // nullptr: no record request, the album is dropped
    } cases[] = {
        {"4aawyAB9vmqN3uQ7FjRGTy", "/v1/albums/4aawyAB9vmqN3uQ7FjRGTy"},
        {"a/b", "/v1/albums/a%2Fb"},
        {"a?b", "/v1/albums/a%3Fb"},
        {"..", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        replyToSearch(R::search({}, {R::album(QStringLiteral("Lake"), id)}));
        m_services.spotify.on("GET", QStringLiteral("/v1/albums/") + id,
                              FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")})));
        m_services.spotify.clearRequests();
        m_albums.clear();
        EXPECT_TRUE(run(QStringLiteral("lake")));
        const QList<QByteArray> sent = targets();
        // Search and record make two requests; for the refused id the search stands alone. The
        // assertion comes first because sent[1] is read next.
        ASSERT_EQ(sent.size(), c.target ? 2 : 1);
        if (c.target) {
            EXPECT_EQ(sent[1], QByteArray(c.target));
            ASSERT_EQ(m_albums.size(), 1);
            EXPECT_EQ(m_albums[0]->artistName(), QLatin1String("Band"));
        } else {
            EXPECT_TRUE(m_albums.isEmpty());
        }
    }
}

TEST_F(SpotifyStage, TrackItemsAreReadLenientlyAndRequireTheirMembers)
{
    // Two of the six items below are kept. A missing explicit flag is read as false, whereas a
    // missing or fractional track number, an empty artist list or an item that is no object costs
    // that item its place and leaves the others alone.
    QJsonObject noExplicit = R::track(QStringLiteral("No Explicit"), QStringLiteral("A"), QStringLiteral("X"),
                                      QStringLiteral("spotify:track:1"), 185500, 4);
    noExplicit.remove(QStringLiteral("explicit"));
    QJsonObject noNumber = R::track(QStringLiteral("No Number"), QStringLiteral("A"), QStringLiteral("X"),
                                    QStringLiteral("spotify:track:2"));
    noNumber.remove(QStringLiteral("track_number"));
    QJsonObject noArtists = R::track(QStringLiteral("No Artists"), QStringLiteral("A"), QStringLiteral("X"),
                                     QStringLiteral("spotify:track:3"));
    noArtists.insert(QStringLiteral("artists"), QJsonArray());
    QJsonObject fractionalNumber = R::track(QStringLiteral("Fraction"), QStringLiteral("A"), QStringLiteral("X"),
                                            QStringLiteral("spotify:track:4"));
    fractionalNumber.insert(QStringLiteral("track_number"), 1.5);
    const QJsonObject short_ = R::track(QStringLiteral("Short"), QStringLiteral("A"), QStringLiteral("X"),
                                        QStringLiteral("spotify:track:5"), 1499, 2);
    replyToSearch(R::search({noExplicit, noNumber, noArtists, fractionalNumber, QJsonValue(7), short_}));

    EXPECT_TRUE(run(QStringLiteral("x")));
    ASSERT_EQ(m_tracks.size(), 2);
    const TrackPtr first = m_tracks[0];
    EXPECT_EQ(first->name(), QLatin1String("No Explicit"));
    EXPECT_FALSE(first->isExplicit());
    // Milliseconds become whole seconds by rounding: 185500 gives 186 here, and the 1499 of Short
    // gives 1.
    EXPECT_EQ(first->duration(), 186);
    EXPECT_EQ(first->number(), 4);
    EXPECT_EQ(first->id(), QLatin1String("1"));
    EXPECT_EQ(first->spotifyPlayKey(), QStringLiteral("spotify:track:1"));
    EXPECT_EQ(first->sourceType(), ItemSourceType(ItemSourceType::Spotify));
    EXPECT_EQ(first->albumName(), QLatin1String("X"));
    EXPECT_EQ(first->artistName(), QLatin1String("A"));
    EXPECT_EQ(m_tracks[1]->name(), QLatin1String("Short"));
    EXPECT_TRUE(m_tracks[1]->isExplicit());
    EXPECT_EQ(m_tracks[1]->duration(), 1);
    EXPECT_EQ(m_lookUps.size(), 2) << "each new track owes its play keys";
}

TEST_F(SpotifyStage, AnEqualItemGainsTheSpotifyKeyAndSourceInsteadOfARow)
{
    const TrackPtr library = Track::iTunesTrack(QStringLiteral("0000000000000001"), QStringLiteral("0000000000000001"),
                                                QStringLiteral("blue moon"), QStringLiteral("BLUE ALBUM"),
                                                QStringLiteral("band"), 180000, false, 1);
    const AlbumPtr libraryAlbum = Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"),
                                                     QStringLiteral("blue album"), QStringLiteral("BAND"));
    m_tracks = {library};
    m_albums = {libraryAlbum};
    // Three tracks and three albums come back, but each list gains one row. Blue Moon completes
    // the library's track, Sky becomes a row, and SKY is matched with that new row: an item is
    // compared with what this run has added, not just with what was there before. The albums go
    // the same way.
    replyToSearch(R::search(
        {
            R::track(QStringLiteral("Blue Moon"), QStringLiteral("Band"), QStringLiteral("Blue Album"), QStringLiteral("spotify:track:m")),
            R::track(QStringLiteral("Sky"), QStringLiteral("Band"), QStringLiteral("Blue Album"), QStringLiteral("spotify:track:s1")),
            R::track(QStringLiteral("SKY"), QStringLiteral("band"), QStringLiteral("blue album"), QStringLiteral("spotify:track:s2")),
        },
        {
            R::album(QStringLiteral("Blue Album"), QStringLiteral("b1")),
            R::album(QStringLiteral("Other"), QStringLiteral("o1")),
            R::album(QStringLiteral("OTHER"), QStringLiteral("o2")),
        }));
    for (const char *id : {"b1", "o1", "o2"})
        replyToRecord(QLatin1String(id), R::albumRecord({QStringLiteral("Band")}));

    EXPECT_TRUE(run(QStringLiteral("blue")));

    ASSERT_EQ(m_tracks.size(), 2);
    EXPECT_EQ(m_tracks[0], library);
    EXPECT_EQ(library->sourceType(), ItemSourceType(ItemSourceType::iTunes | ItemSourceType::Spotify));
    EXPECT_EQ(library->spotifyPlayKey(), QStringLiteral("spotify:track:m"));
    EXPECT_EQ(library->iTunesPlayKey(), QStringLiteral("0000000000000001"));
    EXPECT_EQ(library->name(), QLatin1String("blue moon")) << "nothing else of it changes";
    EXPECT_EQ(m_tracks[1]->name(), QLatin1String("Sky"));
    EXPECT_EQ(m_tracks[1]->spotifyPlayKey(), QStringLiteral("spotify:track:s2")) << "the second of two equal items gives its URI";

    ASSERT_EQ(m_albums.size(), 2);
    EXPECT_EQ(m_albums[0], libraryAlbum);
    EXPECT_EQ(libraryAlbum->sourceType(), ItemSourceType(ItemSourceType::iTunes | ItemSourceType::Spotify));
    EXPECT_EQ(libraryAlbum->spotifyPlayKey(), QStringLiteral("spotify:album:b1"));
    EXPECT_EQ(m_albums[1]->name(), QLatin1String("Other"));
    // OTHER found the row that Other had made and put its own key, from o2, in place of the one
    // from o1.
    EXPECT_EQ(m_albums[1]->spotifyPlayKey(), QStringLiteral("spotify:album:o2"));
    // Sky and Other owe their play keys, Other also its art: nothing for the merged items.
    EXPECT_EQ(m_lookUps.size(), 3);
}

TEST_F(SpotifyStage, AnAlbumWhoseRecordNamesNoArtistIsDroppedAlone)
{
    // Slow's record is held for 3000 ms, so with this limit it is given up after 300 while the
    // others answer in time.
    SpotifyWebAPI::setLookUpTimeoutMs(300);
    const QString art = m_services.spotify.url(QStringLiteral("/art/kept.png")).toString();
    m_services.spotify.on("GET", QStringLiteral("/art/kept.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(40, 40), Qt::green), 200, "image/png"));
    // The first three are lost for different reasons: a record without artists, one that comes too
    // late, one that is not JSON. They stand ahead of the good ones, which shows that a dropped
    // album does not end the work on the rest.
    replyToSearch(R::search({}, {
                                    R::album(QStringLiteral("No Artists"), QStringLiteral("n1"), art),
                                    R::album(QStringLiteral("Slow"), QStringLiteral("s1"), art),
                                    R::album(QStringLiteral("Not JSON"), QStringLiteral("j1"), art),
                                    R::album(QStringLiteral("Kept"), QStringLiteral("k1"), art),
                                    R::album(QStringLiteral("Bare"), QStringLiteral("b1")),
                                }));
    replyToRecord(QStringLiteral("n1"), R::albumRecord({}));
    FakeHttpServer::Reply slow = FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")}));
    slow.delayMs = 3000;
    m_services.spotify.on("GET", QStringLiteral("/v1/albums/s1"), slow);
    replyToRecord(QStringLiteral("j1"), "<html>busy</html>");
    replyToRecord(QStringLiteral("k1"), R::albumRecord({QStringLiteral("Band"), QStringLiteral("Guest")}));
    replyToRecord(QStringLiteral("b1"), R::albumRecord({QStringLiteral("Solo")}));

    EXPECT_TRUE(run(QStringLiteral("x")));
    ASSERT_EQ(m_albums.size(), 2);
    const AlbumPtr kept = m_albums[0];
    const AlbumPtr bare = m_albums[1];
    EXPECT_EQ(kept->name(), QLatin1String("Kept"));
    // The record lists Band and Guest; the first of them becomes the album's artist.
    EXPECT_EQ(kept->artistName(), QLatin1String("Band"));
    EXPECT_EQ(kept->imageURL(), art);
    EXPECT_EQ(bare->artistName(), QLatin1String("Solo"));
    EXPECT_FALSE(bare->imageURL().has_value());
    // Both start with the placeholder; the publication downloads only Kept's art.
    EXPECT_TRUE(MusicItem::isPlaceholderImage(kept->image()));
    EXPECT_TRUE(MusicItem::isPlaceholderImage(bare->image()));
    EXPECT_TRUE(m_services.spotify.requests("GET", QStringLiteral("/art/kept.png")).isEmpty());

    // Cleared, so that the count below covers the downloads alone. The test then takes the part of
    // the publication: both albums are handed over first, and the look-ups start after that.
    m_services.spotify.clearRequests();
    kept->handOverToMainThread();
    bare->handOverToMainThread();
    m_lookUps.start(nullptr);
    ASSERT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(kept->image()); }));
    FakeCatalogueServices::settle();
    EXPECT_EQ(m_services.spotify.requests("GET", QStringLiteral("/art/kept.png")).size(), 1);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(bare->image()));
}

TEST_F(SpotifyStage, ARepliedErrorAddsNothingAndStillTakesItsTime)
{
    // A status of 0 stands for a good reply that comes too late: it is sent as 200 but held for
    // 2000 ms against a limit of 300. The 503 row carries a valid track, so it passes only if the
    // status outweighs the body.
    const struct {
        const char *name;
        QByteArray body;
        int status;
    } cases[] = {
        {"an error object", R"({"error":{"status":401,"message":"No token provided"}})", 200},
        {"the same with its status", R"({"error":{"status":401,"message":"No token provided"}})", 401},
        {"a body that is not JSON", "<html>Service Unavailable</html>", 200},
        {"an error page with results in it", R::search({R::track(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("spotify:track:t"))}), 503},
        {"no answer in time", R::search({}), 0},
    };
    SpotifyWebAPI::setLookUpTimeoutMs(300);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(c.body, c.status ? c.status : 200);
        reply.delayMs = c.status ? 0 : 2000;
        m_services.spotify.on("GET", kSearchPath, reply);
        m_tracks.clear();
        m_albums.clear();
        EXPECT_TRUE(run(QStringLiteral("x")));
        EXPECT_TRUE(m_tracks.isEmpty());
        EXPECT_TRUE(m_albums.isEmpty());
        ASSERT_TRUE(m_time.has_value());
        EXPECT_GE(*m_time, 0.0);
    }
}

TEST_F(SpotifyStage, WithoutClientCredentialsNothingIsSentAndTheStageEndsEmpty)
{
    // A reply with a track stands ready, so a request sent by mistake would also show as a filled
    // list.
    replyToSearch(R::search({R::track(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("X"),
                                      QStringLiteral("spotify:track:t"))}));
    // Ahead of the credentials a build without them carries; the accounts host would answer.
    SpotifyAccessToken::shared().setCredentials({});
    EXPECT_TRUE(run(QStringLiteral("x")));
    EXPECT_TRUE(m_tracks.isEmpty());
    EXPECT_TRUE(m_albums.isEmpty());
    EXPECT_TRUE(m_time.has_value());
    EXPECT_EQ(m_services.spotify.requestCount(), 0);
    // No token is asked for either: the missing credentials stop the stage before it turns to the
    // accounts host.
    EXPECT_EQ(m_services.spotifyAccounts.tokenRequestCount(), 0);
}

TEST_F(SpotifyStage, ACancelledRunEndsAtTheNextTestPointWithoutItsTime)
{
    const QJsonArray albums{R::album(QStringLiteral("One"), QStringLiteral("a1")),
                            R::album(QStringLiteral("Two"), QStringLiteral("a2"))};
    const QByteArray reply = R::search({R::track(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("spotify:track:t"))}, albums);
    // Two's record would be answered at once, so a run that went on after the cancel could show a
    // third request and an album in the list.
    replyToRecord(QStringLiteral("a2"), R::albumRecord({QStringLiteral("Band")}));
    enum class Where { BeforeTheStage, WhileTheSearchWaits, WhileTheFirstRecordWaits };
    const struct {
        const char *name;
        Where where;
        // Serves as trigger and as expectation: the cancel comes once this many requests have
        // arrived, and the total must not grow after it.
        qsizetype requests;
    } cases[] = {
        {"before the stage", Where::BeforeTheStage, 0},
        {"while the search waits", Where::WhileTheSearchWaits, 1},
        {"while the first album record waits", Where::WhileTheFirstRecordWaits, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The body is empty because this test does not queue the operation; the stage is given it
        // as the thing that can be cancelled.
        Operation operation([](const Operation &) {});
        FakeHttpServer::Reply held = FakeHttpServer::Reply::json(reply);
        FakeHttpServer::Reply heldRecord = FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")}));
        (c.where == Where::WhileTheSearchWaits ? held : heldRecord).delayMs = 10000;
        m_services.spotify.on("GET", kSearchPath, held);
        m_services.spotify.on("GET", QStringLiteral("/v1/albums/a1"), heldRecord);
        m_services.spotify.clearRequests();
        m_tracks.clear();
        m_albums.clear();
        if (c.where == Where::BeforeTheStage)
            operation.cancel();
        // run() keeps this thread busy until it ends, so the cancel has to come from another one.
        // That thread first waits for the expected request to reach the server, which places the
        // cancel inside the wait under test. In the first case it has nothing to do.
        std::thread canceller([&] {
            if (c.where != Where::BeforeTheStage && m_services.spotify.waitForRequests(c.requests))
                operation.cancel();
        });

        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(run(QStringLiteral("x"), &operation));
        canceller.join();
        // Half of the 10 seconds for which the reply is held: the cancel has to break off the
        // wait, not be noticed once the reply is in.
        EXPECT_LT(clock.elapsed(), 5000) << "the run waited for the held reply";
        EXPECT_FALSE(m_time.has_value());
        EXPECT_EQ(m_services.spotify.requestCount(), c.requests) << "no later request";
        EXPECT_TRUE(m_albums.isEmpty());
    }
}

} // namespace
