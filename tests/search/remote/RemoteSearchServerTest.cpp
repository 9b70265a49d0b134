// A linked client's search answered from this Mac's library: the real dispatcher case hands
// the request to the search controller, whose run answers on the asking connection only.

#include "model/SettingsKeys.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/RemoteActionController.h"
#include "remote/SocketController.h"
#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/LibrarySong.h"
#include "support/LinkMessageReader.h"
#include "support/LinkPeer.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingRemoteActionTargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using SC = SearchController;

// Fixture for asking as a linked client: a test gives the shared search controller a library,
// sends a term through the dispatcher and reads what came back over the link. The library must be
// set before asking, and once per test, since the gate's future can be taken only once.
class RemoteSearchServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process and a test may change them, so all four
        // switches are set here before two are turned on. That pair is what makes the first test
        // expect 3 in AvailableSources.
        for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey, SettingsKeys::kEnableRdioKey,
                                SettingsKeys::kEnablePandoraKey})
            UserDefaults::standard().setBool(QLatin1String(key), false);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), true);
        // A fatal failure inside connect() would only leave connect(). The macro ends SetUp too,
        // and GoogleTest then skips the test body but still runs TearDown.
        ASSERT_NO_FATAL_FAILURE(m_link.connect());
    }

    void TearDown() override
    {
        // The gate opens before the wait: a test that stopped early at an ASSERT may leave a run
        // held in the loader, and the wait would then last until the loader's own time limit.
        openGate();
        // The loader writes to a member of this fixture, so the runs must end before the fixture
        // is destroyed.
        SC::sharedController().remoteSearchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        // The controller outlives the fixture, and the loader holds its `this`; left in place, it
        // could be called in a later test with a dangling pointer.
        SC::sharedController().setLibraryLoader({});
    }

    // With `gated`, a run stays inside the loader until openGate(), which lets a test act while a
    // search is under way. Without it the gate is ignored.
    void useLibrary(const QList<LibrarySong> &songs, bool gated = false)
    {
        QList<MusicLibraryItem> items;
        for (const LibrarySong &song : songs)
            items.append(song.item());
        // Taken even when not gated, so a second call in one test would throw std::future_error.
        // It is shared because the loader must be copyable, which a plain std::future is not.
        std::shared_future<void> opened = m_gate.get_future().share();
        SC::sharedController().setLibraryLoader([items, gated, opened, this] {
            // Set before the wait, so a test that sees it true in a gated run knows the run has
            // reached the loader and can't finish until the gate opens or the time is up.
            m_loaderEntered = true;
            // The result is ignored: after ten seconds the list is handed out anyway, so a gate
            // left shut slows a test but can't hang it.
            if (gated)
                opened.wait_for(std::chrono::seconds(10));
            return std::make_shared<const LibrarySongList>(items);
        });
    }
    void openGate()
    {
        // Setting a promise twice throws, and TearDown calls this again after a test that opened
        // the gate itself.
        if (!m_gateOpened) {
            m_gateOpened = true;
            m_gate.set_value();
        }
    }

    // The address is the same whichever client asks, so only `from` tells the connections apart.
    void ask(const QString &term, const LinkClient &from)
    {
        RemoteActionController::sharedController().takeAction(
            QStringLiteral("remoteSearch"), {{"searchTerm", term}, {"ClientAddress", QStringLiteral("127.0.0.1")}}, from);
    }

    // The answers the linked peer received once every run ended.
    QList<QVariantMap> answers()
    {
        // The order matters: once the queue is empty no run can post more, and draining then
        // delivers what the runs posted. Messages already read don't come again, so a test may ask
        // and read twice and find one answer each time.
        SC::sharedController().remoteSearchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        QList<QVariantMap> payloads;
        for (const QVariantMap &message : m_link.messages()) {
            EXPECT_EQ(message.value("action").toString(), QStringLiteral("processSearchResults"));
            payloads << message.value("payload").toMap();
        }
        return payloads;
    }

    // A missing key gives an empty list, just as an empty value does.
    static QVariantList list(const QVariantMap &payload, const char *key) { return payload.value(QLatin1String(key)).toList(); }

    // Links `peer` as a second client of our server, from the same address as the first and
    // allowed as the user allowed it; our server's handle of it.
    static LinkClient linkSecondClient(LinkPeer &peer)
    {
        SocketServer *server = SocketController::sharedController().server();
        EXPECT_NE(server, nullptr);
        // ASSERT can't be used in a function that returns a value, so failure gives back a default
        // handle, and callers check isApproved() before going on.
        if (!server)
            return {};
        // Counted before connecting, so that growth by one shows the server has taken the new
        // connection, which is then read as the last in its list.
        const qsizetype before = server->connectedSockets().size();
        EXPECT_TRUE(peer.connectTo(server->port()));
        EXPECT_TRUE(EventWait::until([&] { return server->connectedSockets().size() == before + 1; }));
        const LinkClient client = server->connectedSockets().last();
        // Remembered before the peer introduces itself, so the permission is already there when
        // its request is handled.
        LinkPeerApproval::remember(QStringLiteral("Den"), QStringLiteral("127.0.0.1"));
        peer.send(QStringLiteral("requestBroadcast"), {{"ClientAddress", QStringLiteral("127.0.0.1")}, {"ClientName", QStringLiteral("Den")}});
        EXPECT_TRUE(EventWait::until([&] { return client.isApproved(); }));
        EventWait::drainPosted();
        return client;
    }

    LinkMessageReader m_link;
    std::promise<void> m_gate;
    bool m_gateOpened = false;
    // Atomic because the loader sets it on the search's thread while the test polls it on its own.
    std::atomic<bool> m_loaderEntered{false};
};

// The dispatcher's targets for these tests: the real search controller, nothing else.
class SearchOnlyTargets : public RecordingRemoteActionTargets
{
public:
    void remoteSearchForTerm(const QString &term, const LinkClient &requester) override
    {
        SearchController::sharedController().remoteSearchForTerm(term, requester);
    }
};

TEST_F(RemoteSearchServer, TheAnswerHoldsTheLibrarysTracksAndAlbumsWithOnlyITunesKeys)
{
    SearchOnlyTargets targets;
    QList<LibrarySong> library;
    // Thirty titles match, more than an answer carries, while their album title doesn't match. The
    // two songs added below match by album title alone.
    for (int i = 0; i < 30; ++i)
        library.append({QStringLiteral("Moon Song %1").arg(i), "Band", "Plain Record", {}, 1, i + 1, false, quint64(0x100 + i)});
    library.append({"Second Side", "Band", "Moonlight Double", {}, 2, 1, false, 0x500});
    library.append({"Mix Opener", "Someone", "Moon Sampler", {}, 1, 1, true, 0x600});
    useLibrary(library);

    ask(QStringLiteral("moon"), m_link.client());
    const QList<QVariantMap> sent = answers();
    ASSERT_EQ(sent.size(), 1);
    const QVariantMap answer = sent.first();
    EXPECT_EQ(QStringList(answer.keys()), (QStringList{"AvailableSources", "albums", "searchTerm", "tracks"}));
    EXPECT_EQ(answer.value("searchTerm"), QVariant(QStringLiteral("moon")));
    EXPECT_EQ(answer.value("AvailableSources"), QVariant(qint64(3)));

    const QVariantList tracks = list(answer, "tracks");
    // Thirty songs match but 25 are sent, and the loop checks that they are the first 25 in
    // library order.
    ASSERT_EQ(tracks.size(), 25);
    for (int i = 0; i < 25; ++i) {
        const QVariantMap track = tracks.at(i).toMap();
        EXPECT_EQ(track.value("trackName").toString(), QStringLiteral("Moon Song %1").arg(i));
        EXPECT_EQ(track.value("iTunesPlayKey"), track.value("id"));
        // The key is the persistent id as 16 upper-case hex digits: for i = 10, 0x10A gives
        // 000000000000010A.
        EXPECT_EQ(track.value("iTunesPlayKey").toString(), QStringLiteral("%1").arg(0x100 + i, 16, 16, QLatin1Char('0')).toUpper());
        EXPECT_EQ(track.value("discNumber"), QVariant(qint64(1)));
        EXPECT_FALSE(track.contains("spotifyPlayKey"));
    }

    // Keyed by name, so the checks don't depend on the order of the albums.
    QMap<QString, QVariantMap> albums;
    for (const QVariant &album : list(answer, "albums"))
        albums.insert(album.toMap().value("albumName").toString(), album.toMap());
    ASSERT_TRUE(albums.contains("Moonlight Double"));
    const QVariantMap discTwo = albums.value("Moonlight Double");
    EXPECT_EQ(discTwo.value("discNumber"), QVariant(qint64(2)));
    ASSERT_EQ(discTwo.value("tracks").toList().size(), 1);
    EXPECT_EQ(discTwo.value("tracks").toList().first().toMap().value("discNumber"), QVariant(qint64(2)));
    ASSERT_TRUE(albums.contains("Moon Sampler"));
    const QVariantMap compilation = albums.value("Moon Sampler");
    // The song has no album artist and is marked as a compilation's, so the album is not named
    // after "Someone".
    EXPECT_EQ(compilation.value("artistName"), QVariant(QStringLiteral("Various Artists")));
    EXPECT_EQ(compilation.value("id"), QVariant(QStringLiteral("iTunes")));
    EXPECT_EQ(compilation.value("iTunesPlayKey"), QVariant(QStringLiteral("iTunes")));
    EXPECT_FALSE(compilation.contains("imageURL"));
}

TEST_F(RemoteSearchServer, TheServicesAndTheTermGoBackAsTheyAreAndThisMacsResultsStay)
{
    SearchOnlyTargets targets;
    useLibrary({{"Moon", "Band", "Record", {}, 1, 1, false, 0x1}});
    NotificationRecorder notifications({QLatin1String(SC::kSearchActionNotification), QLatin1String(SC::kClearResultsNotification),
                                        QLatin1String(SC::kFinishedNotification)});
    // The controller is shared, so its state is compared with what it was before asking, not with
    // fixed defaults.
    const QString shownTerm = SC::sharedController().currentSearchTerm();
    const auto shownSort = SC::sharedController().trackSortType();

    ask(QStringLiteral("  Nothing Like It "), m_link.client());
    QList<QVariantMap> sent = answers();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("searchTerm"), QVariant(QStringLiteral("  Nothing Like It ")));
    EXPECT_TRUE(list(sent[0], "tracks").isEmpty());

    for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey})
        UserDefaults::standard().setBool(QLatin1String(key), false);
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);
    // This term is the title of the library's one song, so empty lists can only come from iTunes
    // being off.
    ask(QStringLiteral("Moon"), m_link.client());
    sent = answers();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("AvailableSources"), QVariant(qint64(8)));
    EXPECT_TRUE(list(sent[0], "tracks").isEmpty()) << "iTunes off: the library is not searched";
    EXPECT_TRUE(list(sent[0], "albums").isEmpty());

    EXPECT_EQ(SC::sharedController().currentSearchTerm(), shownTerm);
    EXPECT_EQ(SC::sharedController().trackSortType(), shownSort);
    EXPECT_TRUE(notifications.notifications().isEmpty());
}

TEST_F(RemoteSearchServer, ABurstFromOneConnectionRunsNoMoreThanThePoolAndAnswersTheLatest)
{
    SearchOnlyTargets targets;
    useLibrary({{"Moon", "Band", "Record", {}, 1, 1, false, 0x1}}, true);
    ask(QStringLiteral("first"), m_link.client());
    // The first run must be inside the loader before the burst; still waiting, it could be
    // replaced by a later term and "first" would go unanswered.
    ASSERT_TRUE(EventWait::until([&] { return m_loaderEntered.load(); }));
    for (int i = 2; i <= 10; ++i)
        ask(QStringLiteral("term %1").arg(i), m_link.client());
    EXPECT_LE(SC::sharedController().remoteSearchQueue().maxConcurrentOperationCount(), 2);
    openGate();

    QStringList terms;
    for (const QVariantMap &answer : answers())
        terms << answer.value("searchTerm").toString();
    // The first run, perhaps one that had started beside it, and the latest, in the order they
    // finished: the waiting ones in between were replaced.
    EXPECT_TRUE(terms.contains(QStringLiteral("first"))) << terms.join(", ").toStdString();
    EXPECT_TRUE(terms.contains(QStringLiteral("term 10"))) << terms.join(", ").toStdString();
    EXPECT_LE(terms.size(), 3) << terms.join(", ").toStdString();
}

TEST_F(RemoteSearchServer, TwoClientsBehindOneAddressEachGetTheirOwnAnswer)
{
    SearchOnlyTargets targets;
    useLibrary({{"Moon", "Band", "Record", {}, 1, 1, false, 0x1}});
    LinkPeer second;
    const LinkClient secondClient = linkSecondClient(second);
    ASSERT_TRUE(secondClient.isApproved());
    // Counted after linking, so mid() below leaves out the messages of the introduction.
    const qsizetype secondBefore = second.received().size();

    ask(QStringLiteral("Moon"), m_link.client());
    ask(QStringLiteral("Record"), secondClient);
    const QList<QVariantMap> first = answers();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].value("searchTerm"), QVariant(QStringLiteral("Moon")));
    // answers() reads the first client's link only, so the second peer's arrival is awaited
    // separately.
    ASSERT_TRUE(EventWait::until([&] { return second.received().size() > secondBefore; }));
    const QList<QVariantMap> toSecond = second.received().mid(secondBefore);
    QStringList secondTerms;
    for (const QVariantMap &message : toSecond) {
        if (message.value("action") == QStringLiteral("processSearchResults"))
            secondTerms << message.value("payload").toMap().value("searchTerm").toString();
    }
    EXPECT_EQ(secondTerms, QStringList{"Record"});
}

// The connection that asked closes while its search runs: the answer goes nowhere, not even
// to another client behind the same address.
TEST_F(RemoteSearchServer, AnAnswerForAConnectionClosedMeanwhileGoesNowhere)
{
    SearchOnlyTargets targets;
    useLibrary({{"Moon", "Band", "Record", {}, 1, 1, false, 0x1}}, true);
    LinkPeer second;
    const LinkClient secondClient = linkSecondClient(second);
    ASSERT_TRUE(secondClient.isApproved());

    ask(QStringLiteral("Moon"), secondClient);
    ASSERT_TRUE(EventWait::until([&] { return m_loaderEntered.load(); }));
    second.close();
    // The server must have noticed the close before the gate opens, or the run could finish while
    // the connection still counts as open.
    ASSERT_TRUE(EventWait::until([&] { return secondClient.isGone(); }));
    openGate();

    EXPECT_TRUE(answers().isEmpty()) << "nothing reached the other client";

    // The remaining client is still answered on its own connection.
    ask(QStringLiteral("Record"), m_link.client());
    // The gate stays open once opened, so a further call of the loader returns without waiting.
    const QList<QVariantMap> sent = answers();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("searchTerm"), QVariant(QStringLiteral("Record")));
}

} // namespace
