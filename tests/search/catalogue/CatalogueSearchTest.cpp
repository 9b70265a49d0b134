/*
 * Runs whole searches through the controller against scripted Spotify and Pandora replies and
 * checks what is published, requested and reported. The cases cover a search where both catalogues
 * answer, one where both fail or are switched off, and one that is cancelled or replaced while a
 * reply is held back. They share a library of one song, "Blue Moon", which the term "Blue" finds.
 * Replies must be registered before the search starts, and recorded requests and reports are
 * cleared between searches so that the counts belong to one run.
 */
#include "CatalogueReplies.h"
#include "CatalogueSearchFixture.h"
#include "model/ModelQueues.h"

#include <QElapsedTimer>

namespace {

namespace R = CatalogueReplies;

QStringList names(const QList<PandoraItemPtr> &items)
{
    QStringList names;
    for (const PandoraItemPtr &item : items)
        names << item->name();
    return names;
}

class CatalogueSearchRun : public CatalogueSearch
{
protected:
    void SetUp() override
    {
        // The base setup comes first because it switches the services off; enabling them before it
        // would be undone.
        CatalogueSearch::SetUp();
        m_library = {
            {QStringLiteral("Blue Moon"), QStringLiteral("Band"), QStringLiteral("Blue Album"), QString(), 0, 1, false, 1, 180000},
        };
        enable(SettingsKeys::kEnableITunesKey);
        enable(SettingsKeys::kEnableSpotifyKey);
        enable(SettingsKeys::kEnablePandoraKey);
    }
};

TEST_F(CatalogueSearchRun, LibrarySpotifyAndPandoraResultsArePublishedTogether)
{
    // The first track differs from the library song only in letter case and should merge with it,
    // while the second is new. The album has no artist in this reply, so its record is scripted as
    // well.
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("type"), QStringLiteral("album,artist,track")}},
                          FakeHttpServer::Reply::json(R::search(
                              {R::track(QStringLiteral("BLUE MOON"), QStringLiteral("band"), QStringLiteral("blue album"), QStringLiteral("spotify:track:m")),
                               R::track(QStringLiteral("Blue Sky"), QStringLiteral("Band"), QStringLiteral("Sky"), QStringLiteral("spotify:track:s"))},
                              {R::album(QStringLiteral("Sky"), QStringLiteral("sky"))})));
    m_services.spotify.on("GET", QStringLiteral("/v1/albums/sky"), FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")})));
    // Builds fifty lines such as "1", a TAB and "Station 1", each ended by CR LF, so ids and names
    // can be told apart by number.
    QByteArray stations;
    for (int line = 1; line <= 50; ++line)
        stations += QByteArray::number(line) + "\tStation " + QByteArray::number(line) + "\r\n";
    m_services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text(stations));

    SC &controller = SC::sharedController();
    searchAndWait(QStringLiteral("Blue"));

    const QList<FakeHttpServer::Request> searches = spotifySearches();
    ASSERT_EQ(searches.size(), 1);
    // The raw target is compared, so the order of the parameters and the unescaped commas in the
    // type are checked too.
    EXPECT_EQ(searches[0].target, QByteArray("/v1/search?q=Blue&type=album,artist,track&limit=35&market=")
                                      + controller.kCountryCode.toUtf8());
    const QList<TrackPtr> tracks = controller.searchTracks();
    // One library song and two Spotify tracks make two results, not three, because "BLUE MOON"
    // joined "Blue Moon". The merged track keeps the library's spelling, carries both source flags
    // and takes its play key from Spotify.
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0]->name(), QLatin1String("Blue Moon"));
    EXPECT_EQ(tracks[0]->sourceType(), ItemSourceType(ItemSourceType::iTunes | ItemSourceType::Spotify));
    EXPECT_EQ(tracks[0]->spotifyPlayKey(), QStringLiteral("spotify:track:m"));
    EXPECT_EQ(tracks[1]->name(), QLatin1String("Blue Sky"));
    ASSERT_EQ(controller.searchAlbums().size(), 2);
    EXPECT_EQ(controller.searchAlbums()[1]->name(), QLatin1String("Sky"));

    ASSERT_EQ(controller.searchPandora().size(), 50);
    // The item at index 49 has id "50", so the stations keep the order of the reply and none is
    // dropped.
    EXPECT_EQ(controller.searchPandora()[49]->id(), QLatin1String("50"));
    EXPECT_EQ(names(controller.topSearchPandora()),
              QStringList({QStringLiteral("Station 1"), QStringLiteral("Station 2"), QStringLiteral("Station 3")}));
    EXPECT_NE(controller.topSearchPandora()[0], controller.searchPandora()[0]) << "the picks are copies";
    // Spotify is the preferred service: both tracks have it.
    ASSERT_EQ(controller.topSearchTracks().size(), 2);

    ASSERT_EQ(m_reports.size(), 1);
    // The report has an entry for a service that took part; Rdio stays off from the base setup and
    // has none.
    EXPECT_TRUE(m_reports[0].contains(QStringLiteral("spotify")));
    EXPECT_TRUE(m_reports[0].contains(QStringLiteral("itunes")));
    EXPECT_FALSE(m_reports[0].contains(QStringLiteral("rdio")));
}

TEST_F(CatalogueSearchRun, FailedCataloguesLeaveTheLibraryResultsAndTheSpotifyTime)
{
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("type"), QStringLiteral("album,artist,track")}},
                          FakeHttpServer::Reply::text("<html>Bad Gateway</html>", 502, "text/html"));
    m_services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text("<html>\n<p>Service Unavailable</p>\n</html>", 503, "text/html"));

    SC &controller = SC::sharedController();
    searchAndWait(QStringLiteral("Blue"));
    // The one track is the library's own, so a failing catalogue doesn't take the local results
    // with it.
    EXPECT_EQ(controller.searchTracks().size(), 1);
    EXPECT_TRUE(controller.searchPandora().isEmpty()) << "an error page is no list of stations";
    EXPECT_TRUE(controller.topSearchPandora().isEmpty());
    ASSERT_EQ(m_reports.size(), 1);
    // Spotify was asked, so its time is reported even though the answer was a 502 page.
    EXPECT_TRUE(m_reports[0].contains(QStringLiteral("spotify")));

    // Spotify and Pandora off: neither is asked, and no Spotify time.
    enable(SettingsKeys::kEnableSpotifyKey, false);
    enable(SettingsKeys::kEnablePandoraKey, false);
    // The fakes and the report list still hold the first search, which would spoil the checks for
    // zero requests and one report.
    m_services.spotify.clearRequests();
    m_services.pandora.clearRequests();
    m_reports.clear();
    searchAndWait(QStringLiteral("Blue"));
    EXPECT_TRUE(spotifySearches().isEmpty());
    EXPECT_EQ(m_services.pandora.requestCount(), 0);
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_FALSE(m_reports[0].contains(QStringLiteral("spotify")));
}

// A newer search (or a cancel) while a request of the run waits: the request is abandoned,
// nothing later is asked, and only the newer search publishes and reports.
TEST_F(CatalogueSearchRun, ARunCancelledWhileARequestWaitsPublishesNothing)
{
    // Three times work together here: a held reply takes 30000 ms, the look-up gives up after
    // 20000, and the run must end within 10000. Finishing in time therefore shows that the cancel
    // ended the wait, not the timeout or the reply.
    SpotifyWebAPI::setLookUpTimeoutMs(20000);
    // Two albums are needed: the record of a1 can be held, and a request for a2 would then show
    // that the run went on.
    const QByteArray withAlbums = R::search({}, {R::album(QStringLiteral("One"), QStringLiteral("a1")),
                                                 R::album(QStringLiteral("Two"), QStringLiteral("a2"))});
    m_services.spotify.on("GET", QStringLiteral("/v1/albums/a2"), FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")})));
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("q"), QStringLiteral("Green")}},
                          FakeHttpServer::Reply::json(R::search({})));
    m_services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text("1\tOne"));
    enum class Held { Search, AlbumRecord };
    const struct {
        const char *name;
        Held held;
        bool cancelled; // by cancelSearch, else by a newer search
    } cases[] = {
        {"the search, then a newer search", Held::Search, false},
        {"an album record, then a newer search", Held::AlbumRecord, false},
        {"the search, then a cancel", Held::Search, true},
        {"an album record, then a cancel", Held::AlbumRecord, true},
    };
    SC &controller = SC::sharedController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both replies start without delay and the case picks the one to hold. They are registered
        // again on each pass because the delayed one changes.
        FakeHttpServer::Reply search = FakeHttpServer::Reply::json(withAlbums);
        FakeHttpServer::Reply record = FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")}));
        (c.held == Held::Search ? search : record).delayMs = 30000;
        m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("q"), QStringLiteral("Blue")}}, search);
        m_services.spotify.on("GET", QStringLiteral("/v1/albums/a1"), record);
        m_services.spotify.clearRequests();
        m_services.pandora.clearRequests();
        m_reports.clear();

        NotificationRecorder recorder(searchNotifications());
        QElapsedTimer clock;
        clock.start();
        controller.searchForTerm(QStringLiteral("Blue"));
        // Holding the search means one request has arrived; holding the record means two, the
        // search and then a1. Cancelling before that point would test a run that isn't waiting
        // yet.
        ASSERT_TRUE(m_services.spotify.waitForRequests(c.held == Held::Search ? 1 : 2));
        if (c.cancelled)
            controller.cancelSearch();
        else
            controller.searchForTerm(QStringLiteral("Green"));
        // Once the queue is empty and posted events are delivered, no late notification from these
        // runs is left, so the counts below are final.
        controller.searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        EXPECT_LT(clock.elapsed(), 10000) << "the run waited for its held reply";

        EXPECT_TRUE(m_services.spotify.requests("GET", QStringLiteral("/v1/albums/a2")).isEmpty()) << "no later request";
        // The terms are collected instead of counting requests, because the newer search for
        // "Green" may rightly ask Pandora.
        QStringList pandoraTerms;
        for (const FakeHttpServer::Request &request : m_services.pandora.requests())
            pandoraTerms << request.queryItemValue(QStringLiteral("q"));
        EXPECT_FALSE(pandoraTerms.contains(QStringLiteral("Blue"))) << "the cancelled run asks Pandora nothing";
        // "Blue" matches the library song, so an empty track list shows that even local results
        // weren't published. After a newer search, the single notification and report must both
        // belong to "Green".
        if (c.cancelled) {
            EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 0);
            EXPECT_TRUE(m_reports.isEmpty());
            EXPECT_TRUE(controller.searchTracks().isEmpty());
        } else {
            EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
            ASSERT_EQ(m_reports.size(), 1);
            EXPECT_EQ(m_reports[0].value(QStringLiteral("term")), QStringLiteral("Green"));
            EXPECT_EQ(controller.currentSearchTerm(), QLatin1String("Green"));
            EXPECT_EQ(names(controller.searchPandora()), QStringList{QStringLiteral("One")});
        }
    }
}

} // namespace
