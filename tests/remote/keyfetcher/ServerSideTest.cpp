// The key fetcher on a server: a linked client's request rebuilt, looked for in this Mac's
// library on the worker pool, and answered on the client's own connection.

#include "model/Album.h"
#include "model/Track.h"
#include "platform/OperationQueue.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteiTunesKeyFetcher.h"
#include "remote/SocketController.h"
#include "search/LibrarySongList.h"
#include "support/EventWait.h"
#include "support/LibrarySong.h"
#include "support/LinkMessageReader.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/StrictVariant.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Only the three names vary; the other values are fixed so that a test can check that they come
// back unchanged. The numbers are qint64 and the flag is a bool because a value of another type
// can get the request refused, as the text duration below does.
QVariantMap trackRequest(const QString &name, const QString &artist, const QString &album)
{
    return {{"trackDictionary", QVariantMap{{"id", QStringLiteral("client-7")}, {"spotifyPlayKey", QStringLiteral("spotify:track:7")},
                                            {"trackName", name}, {"albumName", album}, {"artistName", artist},
                                            {"duration", qint64(215)}, {"explicit", true}, {"number", qint64(7)},
                                            {"discNumber", qint64(1)}}},
            {"ClientAddress", QStringLiteral("127.0.0.1")},
            {"ClientName", QStringLiteral("Attic")}};
}

// Unlike a track request this one carries no ClientName, and it is still answered.
QVariantMap albumRequest(const QString &name, const QString &artist)
{
    return {{"albumDictionary", QVariantMap{{"id", QStringLiteral("client-album")}, {"albumName", name}, {"artistName", artist},
                                            {"discNumber", qint64(1)}}},
            {"ClientAddress", QStringLiteral("127.0.0.1")}};
}

// Each test installs a song source, sends requests to the fetcher and then reads what reached the
// client. The searches run on the pool and their answers arrive through posted events, so nothing
// can be read before both have been waited for. The fetcher is one shared object, so whatever a
// test leaves in it would reach the next one.
class KeyFetcherServerTest : public ::testing::Test
{
protected:
    // A fatal failure inside connect() leaves only connect(). The macro also ends SetUp, and gtest
    // then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_link.connect()); }

    void TearDown() override
    {
        // Opened before the wait: a search still held at the gate would keep the queue busy until
        // its ten seconds ran out. This also covers a test that stopped early at a failed ASSERT.
        openGate();
        fetcher().searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        // Last, when no search is left that could ask for the songs. The next test then starts
        // without this library.
        fetcher().setSongListSource({});
    }

    static RemoteiTunesKeyFetcher &fetcher() { return RemoteiTunesKeyFetcher::sharedFetcher(); }

    void useLibrary(const QList<LibrarySong> &songs)
    {
        QList<MusicLibraryItem> items;
        for (const LibrarySong &song : songs)
            items.append(song.item());
        // Built once and captured by value, so each search gets the same unchanging list, which
        // lives as long as the source or a search holds it.
        auto list = std::make_shared<const LibrarySongList>(items);
        fetcher().setSongListSource([list] { return list; });
    }

    // Every search waits until the gate opens (bounded, so that a forgotten gate fails).
    void closeGate(const QList<LibrarySong> &songs)
    {
        QList<MusicLibraryItem> items;
        for (const LibrarySong &song : songs)
            items.append(song.item());
        auto list = std::make_shared<const LibrarySongList>(items);
        // A shared future can be copied with the callback and waited on by several searches at
        // once. get_future() throws on a second call, so a test can close the gate only once.
        std::shared_future<void> opened = m_gate.get_future().share();
        fetcher().setSongListSource([list, opened] {
            // The result is not looked at: after ten seconds the search goes on with the list as
            // if the gate had opened.
            opened.wait_for(std::chrono::seconds(10));
            return list;
        });
    }
    void openGate()
    {
        // A promise can be fulfilled only once, and set_value() throws the second time. TearDown
        // opens the gate again after tests that already did, so the flag makes that call harmless.
        if (!m_gateOpened) {
            m_gateOpened = true;
            m_gate.set_value();
        }
    }

    // What the client received once every search ended.
    QList<QVariantMap> answers()
    {
        // The order matters: draining first would miss the answers of searches still running.
        // Callers rely on getting only the messages since the last call, as the loop over the
        // cases expects exactly one for each match.
        fetcher().searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        return m_link.messages();
    }

    LinkMessageReader m_link;
    std::promise<void> m_gate;
    bool m_gateOpened = false;
};

TEST_F(KeyFetcherServerTest, TheFirstMatchingSongsKeyGoesBackWithTheClientsOwnNames)
{
    // The last value of a row comes back as the key, written as sixteen upper-case hex digits:
    // 0xAB becomes 00000000000000AB. The requests ask for number 7, which no row holds, so the
    // names alone have to decide.
    const QList<LibrarySong> library{
        {"Other Song", "Band", "Record", {}, 1, 1, false, 0x10},
        {"Song", "Band", "Record", {}, 1, 2, false, 0xAB},
        {"Song", "Band", "Record", {}, 1, 2, false, 0xCD}, // a duplicate: the first one counts
        {"Straße", "Various", "Sampler", "Curator", 1, 3, true, 0x1234567890ABCDEF},
        {"Nameless", "", "Loose", {}, 1, 4, false, 0x2},
        {"Title", "Band", "Live", {}, 1, 5, false, 0x3},
    };
    // STRASSE has to find Straße, which takes full case folding (ß becomes ss); comparing
    // lower-case forms would not match them.
    const struct {
        const char *label;
        const char *name, *artist, *album;
        // No value means that no message at all may arrive, not a message with an empty key.
        std::optional<QString> key;
    } cases[] = {
        {"exact", "Song", "Band", "Record", QStringLiteral("00000000000000AB")},
        {"letter case", "SONG", "band", "RECORD", QStringLiteral("00000000000000AB")},
        {"album artist of a compilation", "STRASSE", "curator", "sampler", QStringLiteral("1234567890ABCDEF")},
        {"song artist of a compilation", "Straße", "Various", "Sampler", QStringLiteral("1234567890ABCDEF")},
        {"no artist: an empty one matches", "Nameless", "", "Loose", QStringLiteral("0000000000000002")},
        {"no artist: another does not", "Nameless", "Band", "Loose", std::nullopt},
        {"title equal, album not", "Title", "Band", "Studio", std::nullopt},
        {"nothing like it", "Unknown", "Nobody", "Nowhere", std::nullopt},
    };
    useLibrary(library);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        fetcher().remoteSearchiTunesForTrack(trackRequest(QString::fromUtf8(c.name), QString::fromUtf8(c.artist),
                                                          QString::fromUtf8(c.album)),
                                             m_link.client());
        const QList<QVariantMap> sent = answers();
        if (!c.key) {
            EXPECT_TRUE(sent.isEmpty()) << "nothing is answered when nothing matches";
            continue;
        }
        // Fatal, because sent[0] below must not be read from an empty list.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].value("action").toString(), QStringLiteral("processRemoteiTunesSearchTrack"));
        // The names are expected as the client spelled them: a request for SONG gets SONG back,
        // though the library says Song. The spotifyPlayKey of the request is not in the answer.
        const QVariantMap expected{{"trackDictionary",
                                    QVariantMap{{"id", QStringLiteral("client-7")}, {"iTunesPlayKey", *c.key},
                                                {"trackName", QString::fromUtf8(c.name)}, {"albumName", QString::fromUtf8(c.album)},
                                                {"artistName", QString::fromUtf8(c.artist)}, {"duration", qint64(215)},
                                                {"explicit", true}, {"number", qint64(7)}, {"discNumber", qint64(1)}}}};
        EXPECT_EQ(strictVariantDifference(expected, sent[0].value("payload")), QString());
    }

    // An album request ignores the titles; its answer is the marker with no tracks.
    fetcher().remoteSearchiTunesForAlbum(albumRequest(QStringLiteral("record"), QStringLiteral("BAND")), m_link.client());
    const QList<QVariantMap> sent = answers();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("action").toString(), QStringLiteral("processRemoteiTunesSearchAlbum"));
    // A missing payload or dictionary turns into an empty map here, so the checks below fail
    // instead of crashing.
    const QVariantMap album = sent[0].value("payload").toMap().value("albumDictionary").toMap();
    EXPECT_EQ(album.value("iTunesPlayKey"), QVariant(QStringLiteral("iTunes")));
    EXPECT_EQ(album.value("albumName"), QVariant(QStringLiteral("record")));
    EXPECT_EQ(album.value("tracks"), QVariant(QVariantList()));
    // The album exists but its artist differs, so the album name alone is not enough.
    fetcher().remoteSearchiTunesForAlbum(albumRequest(QStringLiteral("Record"), QStringLiteral("Other")), m_link.client());
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(KeyFetcherServerTest, MalformedRequestsAndAnEmptyLibraryGetNoAnswer)
{
    useLibrary({});
    fetcher().remoteSearchiTunesForTrack(trackRequest("Song", "Band", "Record"), m_link.client());
    fetcher().remoteSearchiTunesForAlbum(albumRequest("Record", "Band"), m_link.client());
    EXPECT_TRUE(answers().isEmpty());

    // From here on the library holds a match, so silence can only come from the request itself.
    useLibrary({{"Song", "Band", "Record", {}, 1, 2, false, 0xAB}});
    QVariantMap noAddress = trackRequest("Song", "Band", "Record");
    noAddress.remove("ClientAddress");
    QVariantMap textDuration = trackRequest("Song", "Band", "Record");
    // value() returns a copy, so the inner map is changed apart and then put back.
    QVariantMap track = textDuration.value("trackDictionary").toMap();
    // The text would convert to 215 without loss, yet it is refused: the type counts, not just the
    // value.
    track.insert("duration", QStringLiteral("215"));
    textDuration.insert("trackDictionary", track);
    QVariantMap noArtist = albumRequest("Record", "Band");
    QVariantMap album = noArtist.value("albumDictionary").toMap();
    // Missing is not the same as empty: the track test gets an answer for an empty artist.
    album.remove("artistName");
    noArtist.insert("albumDictionary", album);
    fetcher().remoteSearchiTunesForTrack(noAddress, m_link.client());
    fetcher().remoteSearchiTunesForTrack(textDuration, m_link.client());
    fetcher().remoteSearchiTunesForAlbum(noArtist, m_link.client());
    // Checked before answers(), because a search that has ended also brings the count back to 0
    // and would go unnoticed.
    EXPECT_EQ(fetcher().waitingCount(m_link.client()), 0) << "nothing was searched";
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(KeyFetcherServerTest, OneConnectionHasAtMostItsShareOfSearchesWaiting)
{
    closeGate({{"Song", "Band", "Record", {}, 1, 2, false, 0xAB}});
    // 44 more than the limit, so that the surplus shows up in both the count and the answers.
    const int asked = RemoteiTunesKeyFetcher::kMaxWaitingPerConnection + 44;
    for (int i = 0; i < asked; ++i)
        fetcher().remoteSearchiTunesForTrack(trackRequest("Song", "Band", "Record"), m_link.client());
    // With the gate closed no search can finish, so the count is exact and does not depend on
    // timing.
    EXPECT_EQ(fetcher().waitingCount(m_link.client()), RemoteiTunesKeyFetcher::kMaxWaitingPerConnection);
    EXPECT_LE(fetcher().searchQueue().maxConcurrentOperationCount(), 2) << "a small pool";

    openGate();
    const QList<QVariantMap> sent = answers();
    // Exactly the limit: the 44 surplus requests were dropped, not kept for later.
    EXPECT_EQ(sent.size(), RemoteiTunesKeyFetcher::kMaxWaitingPerConnection);
    EXPECT_EQ(fetcher().waitingCount(m_link.client()), 0);
    // Room again once answered.
    fetcher().remoteSearchiTunesForTrack(trackRequest("Song", "Band", "Record"), m_link.client());
    EXPECT_EQ(answers().size(), 1);
}

TEST_F(KeyFetcherServerTest, AnAnswerForAConnectionClosedMeanwhileGoesNowhere)
{
    closeGate({{"Song", "Band", "Record", {}, 1, 2, false, 0xAB}});
    // Taken while the connection is open, since the checks at the end need the handle of this
    // connection after it has closed.
    const LinkClient asking = m_link.client();
    fetcher().remoteSearchiTunesForTrack(trackRequest("Song", "Band", "Record"), asking);
    // Closed while the search is held at the gate, so the answer is certain to come after the
    // connection has gone.
    m_link.stopServing();
    openGate();
    fetcher().searchQueue().waitUntilAllOperationsAreFinished();
    EventWait::drainPosted();
    EXPECT_TRUE(asking.isGone());
    // The place of a waiting search is given back even when its answer cannot be delivered.
    EXPECT_EQ(fetcher().waitingCount(asking), 0);
    EXPECT_TRUE(m_link.messages().isEmpty());
}

// The requests as the dispatcher carries them out: from an approved client only.
TEST_F(KeyFetcherServerTest, TheDispatcherHandsAnApprovedClientsRequestsOn)
{
    useLibrary({{"Song", "Band", "Record", {}, 1, 2, false, 0xAB}});
    RemoteActionController &dispatcher = RemoteActionController::sharedController();
    RecordingRemoteActionTargets targets; // the dispatcher carries out only with targets installed
    dispatcher.takeAction(QStringLiteral("remoteSearchiTunesForTrack"), trackRequest("Song", "Band", "Record"), m_link.client());
    dispatcher.takeAction(QStringLiteral("remoteSearchiTunesForAlbum"), albumRequest("Record", "Band"), m_link.client());
    QStringList actions;
    for (const QVariantMap &message : answers())
        actions << message.value("action").toString();
    // Two searches may run side by side, so their answers come in either order.
    actions.sort();
    EXPECT_EQ(actions, (QStringList{"processRemoteiTunesSearchAlbum", "processRemoteiTunesSearchTrack"}));

    // From our own link to a server (the wrong direction): dropped.
    const LinkClient server = SocketController::sharedController().socketClient().currentServer();
    // Without a real link here, the silence below would prove nothing about the direction.
    ASSERT_FALSE(server.isNull());
    dispatcher.takeAction(QStringLiteral("remoteSearchiTunesForTrack"), trackRequest("Song", "Band", "Record"), server);
    // The same request was answered above for the approved client, so only the connection it comes
    // from makes the difference.
    EXPECT_EQ(fetcher().waitingCount(server), 0);
    EXPECT_TRUE(answers().isEmpty());
}

} // namespace
