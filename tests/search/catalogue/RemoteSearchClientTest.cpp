// A search while this Mac controls another: the term goes to the linked server, the wait is
// bounded, and the server's answer is completed here with the catalogues and published.

#include "CatalogueReplies.h"
#include "CatalogueSearchFixture.h"
#include "playback/PlayerController.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/SocketController.h"
#include "remote/RemotePlayer.h"
#include "support/LinkMessageReader.h"
#include "support/TestClock.h"

#include <optional>

namespace {

namespace R = CatalogueReplies;

QStringList names(const QList<TrackPtr> &tracks)
{
    QStringList names;
    for (const TrackPtr &track : tracks)
        names << track->name();
    return names;
}

// Puts the shared controllers into the state of a Mac that controls another: a live link whose
// outgoing messages can be read, and a remote player. The player is what sends searchForTerm() to
// the server; with it set to null the same call searches locally, which the last test uses. The
// controllers are singletons, so TearDown has to undo what a test leaves in them.
class RemoteSearchClient : public CatalogueSearch
{
protected:
    void SetUp() override
    {
        CatalogueSearch::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_link.connect());
        // Reading the messages also removes them, so this discards what connecting sent and leaves
        // sentSearches() with the test's own requests.
        m_link.messages();
        m_clock.emplace();
        PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    }

    void TearDown() override
    {
        PlayerController::sharedController().setRemotePlayer(nullptr);
        // A test may end with its wait still running. The timer belongs to the shared controller,
        // so it is stopped while the test clock still exists; left alone it could reach into a
        // later test.
        SC::sharedController().stopRemoteSearchTimer();
        CatalogueSearch::TearDown();
        m_clock.reset();
    }

    // Server library tracks as the dispatcher hands them on.
    static QList<TrackPtr> serverTracks(const QStringList &titles)
    {
        QList<TrackPtr> tracks;
        for (int i = 0; i < titles.size(); ++i) {
            // Sixteen upper-case hexadecimal digits, padded with zeros: i = 0 gives
            // 0000000000000100 and i = 10 gives 000000000000010A. The counter keeps the keys of
            // one list distinct.
            const QString key = QStringLiteral("%1").arg(0x100 + i, 16, 16, QLatin1Char('0')).toUpper();
            tracks << Track::iTunesTrack(key, key, titles[i], QStringLiteral("Record"), QStringLiteral("Band"), 200, false, i + 1);
        }
        return tracks;
    }

    // Hands an answer to the controller and lets its run end.
    void answer(const QString &term, const QList<TrackPtr> &tracks, ItemSourceType sources)
    {
        // The answer's run works on the search queue, hence the wait; what it posts back to this
        // thread is handled when the events are drained. Tests read the lists after both steps.
        // For an answer that should be dropped, the same steps give a mistaken publication time to
        // show itself.
        SC::sharedController().processRemoteSearchResults(tracks, {}, term, sources);
        SC::sharedController().searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
    }

    // The "remoteSearch" requests our server received, their payloads without the keys the
    // link adds.
    QList<QVariantMap> sentSearches()
    {
        QList<QVariantMap> payloads;
        // messages() hands over what arrived since the last read, so each call here covers the
        // searches since the one before. The test that loops over dropped answers relies on this:
        // it expects two requests per round, not a growing total.
        for (const QVariantMap &message : m_link.messages()) {
            if (message.value("action").toString() != QLatin1String("remoteSearch"))
                continue;
            QVariantMap payload = message.value("payload").toMap();
            payload.remove(QStringLiteral("ClientAddress"));
            payload.remove(QStringLiteral("ClientName"));
            payloads << payload;
        }
        return payloads;
    }

    LinkMessageReader m_link;
    // Optional, so that SetUp can start test time after the connection stands and TearDown can end
    // it last.
    std::optional<TestClock> m_clock;
};

// Follows one wait through request, time-out and late answer, then a second one through a cancel.
// A single recorder listens throughout, so its counts are running totals: the 1 expected for the
// finished notification at the very end is still the time-out's.
TEST_F(RemoteSearchClient, TheTermGoesToTheServerAndTheWaitEndsAfterTwentySeconds)
{
    enable(SettingsKeys::kEnableITunesKey);
    enable(SettingsKeys::kEnableSpotifyKey);
    // A song the local search could find. The empty track list further down therefore shows that
    // the local library was left out, not that it had nothing to offer.
    m_library = {{QStringLiteral("Moon Local"), QStringLiteral("Band"), QStringLiteral("Here"), QString(), 0, 1, false, 1}};
    SC &controller = SC::sharedController();
    NotificationRecorder recorder(searchNotifications());

    controller.searchForTerm(QStringLiteral("moon "));
    // The trailing space goes out as typed. Whole maps are compared, so an extra key in the
    // payload would fail this too.
    EXPECT_EQ(sentSearches(), (QList<QVariantMap>{{{QStringLiteral("searchTerm"), QStringLiteral("moon ")}}}));
    EXPECT_EQ(controller.searchQueue().operationCount(), 0) << "no local run";
    EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 1);
    EXPECT_EQ(controller.currentSearchTerm(), QStringLiteral("moon "));
    EXPECT_DOUBLE_EQ(controller.remoteSearchStartTime(), controller.lastSearchTime());

    // One millisecond short of the limit, then the last one: 19999 + 1 = 20000. A single advance
    // past the limit would also accept a wait that ends too early.
    m_clock->advance(19999);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 0);
    m_clock->advance(1);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
    EXPECT_TRUE(controller.currentSearchTerm().isEmpty());
    EXPECT_TRUE(controller.searchTracks().isEmpty());
    EXPECT_TRUE(controller.searchPandora().isEmpty());
    EXPECT_FALSE(controller.remoteSearchTimerPending());

    // The answer after the time-out finds nothing waiting.
    answer(QStringLiteral("moon "), serverTracks({QStringLiteral("Moon")}), ItemSourceType::iTunes);
    // Three more full waits pass. Had the late answer started a timer or a run, a further
    // notification, a report or a Spotify request would show in the checks below.
    m_clock->advance(60000);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 1);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
    EXPECT_TRUE(controller.searchTracks().isEmpty());
    EXPECT_TRUE(m_reports.isEmpty());
    EXPECT_TRUE(spotifySearches().isEmpty());

    // A cancel ends the wait: no time-out follows.
    controller.searchForTerm(QStringLiteral("moon"));
    controller.cancelSearch();
    m_clock->advance(20000);
    EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
}

// Each round searches twice, so the controller waits for "abd" alone. An answer counts if its term
// matches, letter case included, and the remote player is still there. A dropped answer must leave
// the wait running, or a stale reply could cut off the real one.
TEST_F(RemoteSearchClient, AnswersNotAwaitedAreDropped)
{
    const struct {
        const char *name;
        const char *answered;
        bool playerGone;
    } cases[] = {
        {"an older term", "abc", false},
        {"another letter case", "ABD", false},
        {"the remote player gone", "abd", true},
    };
    SC &controller = SC::sharedController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
        controller.searchForTerm(QStringLiteral("abc"));
        controller.searchForTerm(QStringLiteral("abd"));
        // Both requests leave, although the second search replaces the first on this side. That is
        // how an answer to "abc" can still come in.
        EXPECT_EQ(sentSearches().size(), 2);
        if (c.playerGone)
            PlayerController::sharedController().setRemotePlayer(nullptr);
        NotificationRecorder recorder(searchNotifications());
        answer(QLatin1String(c.answered), serverTracks({QStringLiteral("Song")}), ItemSourceType::iTunes);
        EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 0);
        EXPECT_TRUE(controller.searchTracks().isEmpty());
        EXPECT_TRUE(controller.remoteSearchTimerPending()) << "the wait goes on";
        // The wait runs to its normal end after the dropped answer, with the remote player gone as
        // well.
        m_clock->advance(20000);
        EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
        EXPECT_TRUE(controller.currentSearchTerm().isEmpty());
    }
}

// The server may hand the term back in another Unicode form: a canonically equal one is the
// term waited for; a compatibility form or another letter is not.
TEST_F(RemoteSearchClient, AnAnswersTermCountsInItsCanonicalComposition)
{
    // Seven UTF-16 units against eight: the last letter is U+00E9 in one text and e followed by
    // U+0301 in the other. Canonical composition turns the second into the first.
    const QString composed = QStringLiteral("Beyonc\u00e9");
    const QString decomposed = QStringLiteral("Beyonce\u0301");
    // The ligature U+FB01 becomes "fi" only under compatibility normalisation, so the last row
    // would fail if the terms were compared in that stronger form.
    const struct {
        const char *name;
        QString searched;
        QString answered;
        bool awaited;
    } cases[] = {
        {"the same text", composed, composed, true},
        {"decomposed answer", composed, decomposed, true},
        {"composed answer to a decomposed term", decomposed, composed, true},
        {"the bare letter", composed, QStringLiteral("Beyonce"), false},
        {"another accent", composed, QStringLiteral("Beyonc\u00e8"), false},
        {"a compatibility form only", QStringLiteral("\ufb01ne"), QStringLiteral("fine"), false},
    };
    enable(SettingsKeys::kEnableITunesKey);
    SC &controller = SC::sharedController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A round whose answer was refused leaves its wait running; this search replaces it, so
        // the rounds do not disturb each other.
        controller.searchForTerm(c.searched);
        EXPECT_EQ(controller.awaitsRemoteSearchResults(c.answered), c.awaited);
        NotificationRecorder recorder(searchNotifications());
        answer(c.answered, serverTracks({QStringLiteral("Song")}), ItemSourceType::iTunes);
        EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), c.awaited ? 1 : 0);
        // A refused round must show an empty list even though an earlier round published "Song":
        // starting a search clears the previous results.
        EXPECT_EQ(names(controller.searchTracks()), c.awaited ? QStringList{QStringLiteral("Song")} : QStringList());
        EXPECT_EQ(controller.remoteSearchTimerPending(), !c.awaited);
    }
}

// Two settings meet here. Whether Spotify is searched follows the sources that came with the
// answer, whatever this Mac's own switch says; Pandora follows this Mac's switch. The local
// Spotify switch still matters, because it changes which tracks become the top picks.
TEST_F(RemoteSearchClient, TheServersSourcesDecideSpotifyAndThisMacsSettingPandora)
{
    // Spotify knows two of the five server tracks, one of them in other letter case: SONG B by
    // band on record has to complete Song B and not add a sixth row.
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("type"), QStringLiteral("album,artist,track")}},
                          FakeHttpServer::Reply::json(R::search(
                              {R::track(QStringLiteral("SONG B"), QStringLiteral("band"), QStringLiteral("record"), QStringLiteral("spotify:track:b")),
                               R::track(QStringLiteral("Song D"), QStringLiteral("Band"), QStringLiteral("Record"), QStringLiteral("spotify:track:d"))})));
    m_services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text("1\tOne\r\n2\tTwo"));
    const struct {
        const char *name;
        bool serverSpotify;
        bool localSpotify;
        bool localPandora;
        QStringList tracks;
        QStringList topTracks;
        int pandora;
    } cases[] = {
        // Preferred here: iTunes, which all five have.
        {"server Spotify on, here off", true, false, true, {"Song A", "Song B", "Song C", "Song D", "Song E"},
         {"Song A", "Song B", "Song C"}, 2},
        // Two of five found on Spotify, the preferred service here: those two are the picks.
        {"server Spotify on, here on", true, true, false, {"Song A", "Song B", "Song C", "Song D", "Song E"},
         {"Song B", "Song D"}, 0},
        // None has the preferred service: the first three.
        {"server Spotify off, here on", false, true, false, {"Song A", "Song B", "Song C", "Song D", "Song E"},
         {"Song A", "Song B", "Song C"}, 0},
    };
    SC &controller = SC::sharedController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        enable(SettingsKeys::kEnableITunesKey, true);
        enable(SettingsKeys::kEnableSpotifyKey, c.localSpotify);
        enable(SettingsKeys::kEnablePandoraKey, c.localPandora);
        m_services.spotify.clearRequests();
        m_services.pandora.clearRequests();
        m_reports.clear();

        controller.searchForTerm(QStringLiteral("song"));
        // The wait is 7250 ms old when the answer comes, inside the limit, and the report has to
        // give it as 7.25 seconds.
        m_clock->advance(7250);
        // Listening starts after the search, so the one search-action notification counted below
        // comes from taking the answer, not from sending the request.
        NotificationRecorder recorder(searchNotifications());
        const QList<TrackPtr> received =
            serverTracks({QStringLiteral("Song A"), QStringLiteral("Song B"), QStringLiteral("Song C"),
                          QStringLiteral("Song D"), QStringLiteral("Song E")});
        ItemSourceType sources = ItemSourceType::iTunes;
        if (c.serverSpotify)
            sources.insert(ItemSourceType::Spotify);
        answer(QStringLiteral("song"), received, sources);

        EXPECT_FALSE(controller.remoteSearchTimerPending());
        EXPECT_EQ(recorder.count(QLatin1String(SC::kSearchActionNotification)), 1);
        EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
        EXPECT_EQ(controller.currentSearchTerm(), QStringLiteral("song"));
        EXPECT_EQ(spotifySearches().size(), c.serverSpotify ? 1 : 0);
        EXPECT_EQ(m_services.pandora.requestCount(), c.localPandora ? 1 : 0);
        const QList<TrackPtr> tracks = controller.searchTracks();
        EXPECT_EQ(names(tracks), c.tracks);
        ASSERT_GE(tracks.size(), 5);
        EXPECT_EQ(tracks[0], received[0]) << "the server's own items are published";
        EXPECT_EQ(tracks[1]->spotifyPlayKey(), c.serverSpotify ? std::optional<QString>(QStringLiteral("spotify:track:b"))
                                                                : std::nullopt);
        EXPECT_EQ(tracks[2]->sourceType(), ItemSourceType(ItemSourceType::iTunes));
        EXPECT_EQ(names(controller.topSearchTracks()), c.topTracks);
        // contains() compares shared pointers here, so a pick with the same contents passes as
        // long as it is another object.
        for (const TrackPtr &pick : controller.topSearchTracks())
            EXPECT_FALSE(tracks.contains(pick)) << "the picks are copies";
        EXPECT_EQ(controller.searchPandora().size(), c.pandora);

        ASSERT_EQ(m_reports.size(), 1);
        EXPECT_EQ(m_reports[0].value("type").toString(), QStringLiteral("remote"));
        EXPECT_DOUBLE_EQ(m_reports[0].value("itunes").toDouble(), 7.25) << "sending to taking, on the test clock";
        EXPECT_EQ(m_reports[0].contains("spotify"), c.serverSpotify);
        EXPECT_FALSE(m_reports[0].contains("rdio"));
        FakeCatalogueServices::settle();
    }
}

// The server's albums: one found again on Spotify takes its play key, the others are added
// after them, and the server's albums have their art looked up.
TEST_F(RemoteSearchClient, TheServersAlbumsAreCompletedFromSpotify)
{
    // An album's artist is read from its own record, one request for each album. RECORD with the
    // artist "band" is then taken as the server's Record by Band, while Other finds no partner and
    // becomes a row.
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("type"), QStringLiteral("album,artist,track")}},
                          FakeHttpServer::Reply::json(R::search({}, {R::album(QStringLiteral("RECORD"), QStringLiteral("r")),
                                                                     R::album(QStringLiteral("Other"), QStringLiteral("o"))})));
    m_services.spotify.on("GET", QStringLiteral("/v1/albums/r"), FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("band")})));
    m_services.spotify.on("GET", QStringLiteral("/v1/albums/o"), FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")})));
    enable(SettingsKeys::kEnableITunesKey);
    SC &controller = SC::sharedController();
    controller.searchForTerm(QStringLiteral("record"));
    const AlbumPtr received = Album::iTunesAlbum(QStringLiteral("iTunes"), QString(), QStringLiteral("Record"),
                                                 QStringLiteral("Band"), std::nullopt, false);
    // The test keeps its pointer to the album it hands in, so the key and source added by the run
    // can be read from it afterwards.
    controller.processRemoteSearchResults({}, {received}, QStringLiteral("record"),
                                          ItemSourceType(ItemSourceType::iTunes | ItemSourceType::Spotify));
    controller.searchQueue().waitUntilAllOperationsAreFinished();
    EventWait::drainPosted();

    const QList<AlbumPtr> albums = controller.searchAlbums();
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0], received);
    EXPECT_EQ(received->spotifyPlayKey(), std::optional<QString>(QStringLiteral("spotify:album:r")));
    EXPECT_TRUE(received->sourceType().contains(ItemSourceType::Spotify));
    EXPECT_EQ(albums[1]->name(), QStringLiteral("Other"));
    EXPECT_TRUE(m_services.iTunesStore.waitForRequests(1)) << "the server's album has its art looked up";
}

// The server's answer as the link delivers it: through the dispatcher, from our server link.
TEST_F(RemoteSearchClient, AnAnswerFromTheServerLinkIsPublishedWithAtMostTwentyFiveTracks)
{
    enable(SettingsKeys::kEnableITunesKey);
    SC &controller = SC::sharedController();
    controller.searchForTerm(QStringLiteral("moon"));
    QVariantList tracks;
    for (int i = 0; i < 40; ++i)
        tracks << QVariantMap{{"iTunesPlayKey", QStringLiteral("%1").arg(0x100 + i, 16, 16, QLatin1Char('0')).toUpper()},
                              {"id", QStringLiteral("id-%1").arg(i)}, {"trackName", QStringLiteral("Moon %1").arg(i)},
                              {"albumName", QStringLiteral("Album")}, {"artistName", QStringLiteral("Artist")},
                              {"duration", qint64(200)}, {"explicit", false}, {"number", qint64(i + 1)}};
    // The server as this Mac's socket client knows it. Passed along as the sender, it makes the
    // action look like one that came in over the link.
    const LinkClient server = SocketController::sharedController().socketClient().currentServer();
    ASSERT_FALSE(server.isNull());

    RemoteActionController &dispatcher = RemoteActionController::sharedController();
    // The dispatcher is shared, so its targets are put back as soon as the action is delivered.
    // This happens before the next ASSERT, which could leave the test early and skip it.
    RemoteActionTargets *const previousTargets = dispatcher.targets();
    dispatcher.setTargets(&SharedRemoteActionTargets::instance());
    NotificationRecorder recorder(searchNotifications());
    dispatcher.takeAction(
        QStringLiteral("processSearchResults"),
        {{"tracks", tracks}, {"albums", QVariantList()}, {"searchTerm", QStringLiteral("moon")}, {"AvailableSources", qint64(1)}},
        server);
    dispatcher.setTargets(previousTargets);
    ASSERT_TRUE(recorder.waitFor(QLatin1String(SC::kFinishedNotification), 1, 10000));
    // The first 25 of the 40 tracks are kept in the order sent, so the last one, at index 24, is
    // Moon 24.
    ASSERT_EQ(controller.searchTracks().size(), 25);
    EXPECT_EQ(controller.searchTracks()[24]->name(), QStringLiteral("Moon 24"));
    EXPECT_EQ(controller.topSearchTracks().size(), SC::kNumberTopSearchItems);
    EXPECT_TRUE(spotifySearches().isEmpty());
}

// A run still working when a remote search starts (an earlier answer's, or a local one from
// before this Mac became a client), held on its Spotify reply: it publishes nothing, and the
// newer answer's results stand alone.
TEST_F(RemoteSearchClient, ARunOverTakenByANewerSearchPublishesNothing)
{
    // The old run must still be waiting on Spotify when the new search starts. Its reply is held
    // for 30 seconds and the look-up may wait 20, so neither limit is reached in the moment
    // between the two searches.
    SpotifyWebAPI::setLookUpTimeoutMs(20000);
    FakeHttpServer::Reply held = FakeHttpServer::Reply::json(R::search(
        {R::track(QStringLiteral("Old Spotify"), QStringLiteral("Band"), QStringLiteral("Record"), QStringLiteral("spotify:track:o"))}));
    held.delayMs = 30000;
    // The replies are told apart by the q parameter: the old term meets the held one, the new term
    // an immediate empty result.
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("q"), QStringLiteral("old")}}, held);
    m_services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("q"), QStringLiteral("new")}},
                          FakeHttpServer::Reply::json(R::search({})));
    enable(SettingsKeys::kEnableITunesKey);
    SC &controller = SC::sharedController();
    const ItemSourceType sources(ItemSourceType::iTunes | ItemSourceType::Spotify);

    for (const bool localRun : {false, true}) {
        SCOPED_TRACE(localRun ? "a local run" : "an earlier answer's run");
        m_services.spotify.clearRequests();
        m_reports.clear();
        controller.clearSearchResults();
        if (localRun) {
            // Without the player the search runs on this Mac with its own settings, which is why
            // Spotify has to be switched on here; in the other branch the answer's sources ask for
            // it. The player returns once the run is under way, so that the next search goes to
            // the server.
            PlayerController::sharedController().setRemotePlayer(nullptr);
            m_library = {{QStringLiteral("Old Local"), QStringLiteral("Band"), QStringLiteral("Here"), QString(), 0, 1, false, 1}};
            enable(SettingsKeys::kEnableSpotifyKey);
            controller.searchForTerm(QStringLiteral("old"));
            // The arrived request proves that the run has started and is held. Searching again any
            // sooner could overtake it before it reached Spotify.
            ASSERT_TRUE(m_services.spotify.waitForRequests(1));
            PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
        } else {
            controller.searchForTerm(QStringLiteral("old"));
            controller.processRemoteSearchResults(serverTracks({QStringLiteral("Old Song")}), {}, QStringLiteral("old"), sources);
            ASSERT_TRUE(m_services.spotify.waitForRequests(1));
        }

        NotificationRecorder recorder(searchNotifications());
        controller.searchForTerm(QStringLiteral("new"));
        // The search for "new" went to the server, so the old run is what the queue may still
        // hold. Waiting and draining give it every chance to publish; empty results after that
        // mean it held back.
        controller.searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 0);
        EXPECT_TRUE(controller.searchTracks().isEmpty());
        EXPECT_TRUE(m_reports.isEmpty());
        EXPECT_EQ(controller.currentSearchTerm(), QStringLiteral("new"));

        answer(QStringLiteral("new"), serverTracks({QStringLiteral("New Song")}), sources);
        EXPECT_EQ(recorder.count(QLatin1String(SC::kFinishedNotification)), 1);
        EXPECT_EQ(names(controller.searchTracks()), QStringList{QStringLiteral("New Song")});
        // One report for the round, and it names the new term: the overtaken run sends no report
        // either.
        ASSERT_EQ(m_reports.size(), 1);
        EXPECT_EQ(m_reports[0].value("term").toString(), QStringLiteral("new"));
    }
}

} // namespace
