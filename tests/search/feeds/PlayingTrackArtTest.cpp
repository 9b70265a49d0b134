/*
 * Runs look-ups of the playing track's art through the shared SearchController against fake
 * Spotify and iTunes Store servers. The fixture installs an album art handler that appends each
 * call to a list. A test empties that list and the server's request log, registers a reply, starts
 * a look-up, then waits in handedOver() and compares what arrived. A separate test checks the
 * addresses alone, without sending anything. The controller outlives each fixture, so the handler
 * has to be removed before the fixture's members go.
 */
#include "model/Track.h"
#include "platform/MainThread.h"
#include "search/PlayingTrackArt.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/PngBytes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using SC = SearchController;

// One call of the album art handler. The served pictures differ in colour, so the pixel at (0, 0)
// is enough to tell which address was fetched.
struct HandedOver {
    QColor color;
    QString trackName;
    QString artistName;
    QString albumName;
    // Taken inside the handler, as the calling thread can't be found out once the call has
    // returned.
    bool onMainThread = false;
};

class PlayingTrackArtLookUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda holds this fixture's address while the controller is shared by all tests, so
        // TearDown() must replace it.
        SC::sharedController().setAlbumArtHandler([this](const QImage &image, const QString &track, const QString &artist,
                                                         const QString &album) {
            m_handedOver.append({image.pixelColor(0, 0), track, artist, album, MainThread::isMainThread()});
        });
        m_services.spotify.on("GET", QStringLiteral("/art/red.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(8, 8), Qt::red), 200, "image/png"));
        // Served only under the 512x512 name, though the store's results below say
        // a.100x100-75.png. Blue therefore proves that the size in the address was rewritten. The
        // green b.png has no size in its name and must be fetched as given.
        m_services.iTunesStore.on("GET", QStringLiteral("/art/a.512x512-75.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(8, 8), Qt::blue), 200, "image/png"));
        m_services.iTunesStore.on("GET", QStringLiteral("/art/b.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(8, 8), Qt::green), 200, "image/png"));
    }
    void TearDown() override
    {
        // Calls already posted to the main thread run first, while the handler and its list still
        // exist. Clearing the handler before draining could hide a late hand-over, and not
        // clearing it would leave a dangling pointer.
        EventWait::drainPosted();
        SC::sharedController().setAlbumArtHandler({});
    }

    // Waits for one hand-over, or (when none is expected) for the look-up's requests to be
    // answered and the main thread to have run what they brought.
    bool handedOver(FakeHttpServer &server, qsizetype requests)
    {
        // A case that expects nothing spends the full 500 ms here before it goes on to the request
        // checks. A successful one returns as soon as the handler has run.
        if (EventWait::until([&] { return !m_handedOver.isEmpty(); }, 500))
            return true;
        EXPECT_TRUE(server.waitForRequests(requests));
        EXPECT_TRUE(server.waitForConnectionsEnded());
        GlobalQueue::async([] {});
        EventWait::drainPosted();
        // Read again, since a hand-over slower than the 500 ms may have run during the drain and
        // must still count.
        return !m_handedOver.isEmpty();
    }

    FakeCatalogueServices m_services;
    QList<HandedOver> m_handedOver;
};

// Shapes a track reply as the look-up reads it, with the album's name and images nested under
// "album". Song and Record are fixed, so a case varies just the images and the artists.
QJsonObject spotifyTrack(const QJsonArray &images, const QJsonArray &artists)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Song")},
                       {QStringLiteral("album"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Record")}, {QStringLiteral("images"), images}}},
                       {QStringLiteral("artists"), artists}};
}

// Empty fields don't count as the last one: "spotify:track:abc:" still gives abc, while ":::"
// gives nothing. Slash, question mark and hash must be escaped, or a/b would become two path
// segments and ?b would start a query. An id of ".." is refused because it would step up the path.
TEST(PlayingTrackArtAddresses, TheTrackIdIsTheLastFieldOfItsUriInOneSegment)
{
    FakeCatalogueServices services;
    const struct {
        const char *uri;
        const char *target; // nullptr: nothing is sent
    } cases[] = {
        {"spotify:track:6rqhFgbbKwnb9MLmUQDhG6", "/v1/tracks/6rqhFgbbKwnb9MLmUQDhG6?market=US"},
        {"6rqhFgbbKwnb9MLmUQDhG6", "/v1/tracks/6rqhFgbbKwnb9MLmUQDhG6?market=US"},
        {"spotify:track:abc:", "/v1/tracks/abc?market=US"},
        {"spotify:track:a/b", "/v1/tracks/a%2Fb?market=US"},
        {"spotify:track:a?b#c", "/v1/tracks/a%3Fb%23c?market=US"},
        {"spotify:track:..", nullptr},
        {"", nullptr},
        {":::", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uri);
        const std::optional<QString> id = PlayingTrackArt::spotifyTrackID(QString::fromUtf8(c.uri));
        // Either step may refuse, the id or the address built from it. The table asks only whether
        // an address comes out.
        const std::optional<QUrl> url = id ? PlayingTrackArt::spotifyTrackURL(*id, QStringLiteral("US")) : std::nullopt;
        ASSERT_EQ(url.has_value(), c.target != nullptr);
        if (url) {
            // Scheme and host are left out of the comparison, so it holds wherever the service is
            // served from.
            EXPECT_EQ(url->toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), QByteArray(c.target));
        }
    }
    // The slash and the ampersand are dropped and the ends trimmed, which leaves "ACDC", two
    // spaces and "Zoë". The spaces become %20%20 and the ë its two UTF-8 bytes, %C3%AB.
    const std::optional<QUrl> search = PlayingTrackArt::iTunesSearchURL(QStringLiteral(" AC/DC & Zo\u00eb "));
    ASSERT_TRUE(search.has_value());
    EXPECT_EQ(search->toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
              QByteArray("/search?entity=album&attribute=artistTerm&term=ACDC%20%20Zo%C3%AB&limit=100"));
}

TEST_F(PlayingTrackArtLookUp, SpotifyHandsOverTheReplysNamesOnlyWithEveryField)
{
    const QString red = m_services.spotify.url(QStringLiteral("/art/red.png")).toString();
    const QJsonArray band{QJsonObject{{QStringLiteral("name"), QStringLiteral("Band")}}};
    const QJsonArray redImage{QJsonObject{{QStringLiteral("url"), red}}};
    const struct {
        const char *name;
        QJsonObject reply;
        int status;
        bool handed;
    } cases[] = {
        {"every field", spotifyTrack(redImage, band), 200, true},
        {"no images", spotifyTrack(QJsonArray(), band), 200, false},
        {"no artists", spotifyTrack(redImage, QJsonArray()), 200, false},
        {"an error status", spotifyTrack(redImage, band), 404, false},
        {"a file address", spotifyTrack(QJsonArray{QJsonObject{{QStringLiteral("url"), QStringLiteral("file:///etc/hostname")}}}, band), 200, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_handedOver.clear();
        m_services.spotify.clearRequests();
        m_services.spotify.on("GET", QStringLiteral("/v1/tracks/t1"), FakeHttpServer::Reply::json(QJsonDocument(c.reply).toJson(), c.status));
        SC::sharedController().findSpotifyAlbumArt(QStringLiteral("spotify:track:t1"));
        // A complete look-up makes two requests, the track and then its picture. In the refused
        // cases only the track request is waited for, because the reply already lacks something or
        // names an address that must not be fetched.
        ASSERT_EQ(handedOver(m_services.spotify, c.handed ? 2 : 1), c.handed);
        if (!c.handed)
            continue;
        ASSERT_EQ(m_handedOver.size(), 1);
        EXPECT_EQ(m_handedOver[0].color, QColor(Qt::red));
        EXPECT_EQ(m_handedOver[0].trackName, QLatin1String("Song"));
        EXPECT_EQ(m_handedOver[0].artistName, QLatin1String("Band"));
        EXPECT_EQ(m_handedOver[0].albumName, QLatin1String("Record"));
        EXPECT_TRUE(m_handedOver[0].onMainThread);
    }
}

// With no artwork the key is left out altogether, rather than written as null or as an empty
// string.
QJsonObject storeResult(const QString &type, const QString &artist, const QString &collection, const std::optional<QString> &artwork)
{
    QJsonObject result{{QStringLiteral("collectionType"), type},
                       {QStringLiteral("artistName"), artist},
                       {QStringLiteral("collectionName"), collection}};
    if (artwork)
        result.insert(QStringLiteral("artworkUrl100"), *artwork);
    return result;
}

TEST_F(PlayingTrackArtLookUp, TheStoreGivesItsFirstExactAlbumMatch)
{
    const QString a = m_services.iTunesStore.url(QStringLiteral("/art/a.100x100-75.png")).toString();
    const QString b = m_services.iTunesStore.url(QStringLiteral("/art/b.png")).toString();
    const QString artist = QStringLiteral("Band"), album = QStringLiteral("Caf\u00e9");
    // An e followed by a combining acute accent. QString's == sees a different string from the
    // single character U+00E9, so this case matches only if the names are compared by canonical
    // equivalence. Letter case must still count.
    const QString decomposed = QStringLiteral("Cafe\u0301");
    const struct {
        const char *name;
        QJsonArray results;
        std::optional<QColor> color;
    } cases[] = {
        {"a rewritten address", {storeResult(QStringLiteral("Album"), artist, album, a)}, QColor(Qt::blue)},
        {"an address kept", {storeResult(QStringLiteral("Album"), artist, album, b)}, QColor(Qt::green)},
        {"an equivalent spelling", {storeResult(QStringLiteral("Album"), artist, decomposed, b)}, QColor(Qt::green)},
        {"the first match wins", {storeResult(QStringLiteral("Album"), artist, album, b), storeResult(QStringLiteral("Album"), artist, album, a)}, QColor(Qt::green)},
        {"a match without art is skipped", {storeResult(QStringLiteral("Album"), artist, album, std::nullopt), storeResult(QStringLiteral("Album"), artist, album, a)}, QColor(Qt::blue)},
        {"not exactly an album", {storeResult(QStringLiteral("album"), artist, album, a), storeResult(QStringLiteral("Compilation"), artist, album, a)}, std::nullopt},
        {"letter case differs", {storeResult(QStringLiteral("Album"), QStringLiteral("band"), album, a), storeResult(QStringLiteral("Album"), artist, QStringLiteral("CAF\u00c9"), a)}, std::nullopt},
        {"a file address", {storeResult(QStringLiteral("Album"), artist, album, QStringLiteral("file:///etc/hostname"))}, std::nullopt},
    };
    // One track serves all cases: its artist becomes the search term, and its artist and album are
    // what the results are matched against.
    const TrackPtr track = Track::iTunesTrack(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Song"), album, artist, 1000, false, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_handedOver.clear();
        m_services.iTunesStore.clearRequests();
        m_services.iTunesStore.on("GET", QStringLiteral("/search"),
                                  FakeHttpServer::Reply::json(QJsonDocument(QJsonObject{{QStringLiteral("results"), c.results}}).toJson()));
        SC::sharedController().findiTunesAlbumArt(track);
        ASSERT_EQ(handedOver(m_services.iTunesStore, c.color ? 2 : 1), c.color.has_value());
        const QList<FakeHttpServer::Request> searches = m_services.iTunesStore.requests("GET", QStringLiteral("/search"));
        ASSERT_EQ(searches.size(), 1);
        // The album isn't part of the query, so choosing the right record is left wholly to the
        // matching of the reply.
        EXPECT_EQ(searches[0].target, QByteArray("/search?entity=album&attribute=artistTerm&term=Band&limit=100"));
        if (!c.color)
            continue;
        ASSERT_EQ(m_handedOver.size(), 1);
        EXPECT_EQ(m_handedOver[0].color, *c.color);
        EXPECT_EQ(m_handedOver[0].trackName, QLatin1String("Song"));
        EXPECT_EQ(m_handedOver[0].artistName, artist);
        // In the case with the decomposed spelling the reply's name would fail this comparison, so
        // passing shows that the name came from the track.
        EXPECT_EQ(m_handedOver[0].albumName, album) << "the track's own names";
        EXPECT_TRUE(m_handedOver[0].onMainThread);
    }
}

} // namespace
