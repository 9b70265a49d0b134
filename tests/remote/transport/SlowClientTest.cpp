/*
 * Checks how the server treats a client that stops reading while others go on. State messages such
 * as art, position and volume may replace an older waiting one of the same kind, so the waiting
 * data stays bounded. Answers to a single client are never merged, and a client whose unsent data
 * passes the cap is dropped. Peers pause and resume reading to create and release the backlog, and
 * unsentBytes() shows its size.
 */
#include "TransportFixture.h"

namespace {

class SlowClient : public TransportFixture
{
};

TEST_F(SlowClient, AStalledReaderKeepsOnlyTheLatestStateAndIsDroppedPastTheCap)
{
    LinkPeer &stalled = allowedPeer("Den");
    LinkPeer &reader = allowedPeer("Hall");
    // Den linked first, so its handle is at index 0.
    const LinkClient stalledHandle = m_server->connectedSockets()[0];
    stalled.pauseReading();

    // Art over and over: the stalled client's unsent bytes stay bounded, the other one gets it all.
    const QByteArray art(512 * 1024, 'a');
    // 60 rounds of 512 KiB make 30 MiB of raw art, far more than the bound checked below.
    constexpr int kRounds = 60;
    for (int i = 0; i < kRounds; ++i) {
        m_server->broadcastMessage("albumArtChanged", QVariantMap{{"imageData", art}});
        m_server->broadcastMessage("playerPosition", QVariantMap{{"trackDuration", 200}, {"playerPosition", i}});
        // Lets the event loop run in each round, so the reading client is served while the other
        // one stalls.
        EventWait::drainPosted();
    }
    // The reader gets the latest of each kind (older waiting ones may have been merged).
    auto latestPosition = [&] {
        // Later messages overwrite earlier ones, so this ends as the newest position received. It
        // stays invalid until the first one arrives.
        QVariant position;
        for (const QVariantMap &message : reader.received()) {
            if (message.value("action") == "playerPosition")
                position = message.value("payload").toMap().value("playerPosition");
        }
        return position;
    };
    ASSERT_TRUE(EventWait::until([&] { return latestPosition() == kRounds - 1; }));
    // Allows the socket's own share plus two art messages: 524288 * 4 / 3 + 4096 = 703146 bytes
    // each, with 8192 bytes to spare for small messages.
    const qint64 bound = SocketServer::kSocketHighWater + 2 * (art.size() * 4 / 3 + 4096) + 8192;
    EXPECT_LE(m_server->unsentBytes(stalledHandle), bound);
    EXPECT_FALSE(stalledHandle.isGone());

    // Answers are never merged: past the cap the stalled client is dropped.
    const QVariantMap results{{"searchTerm", "x"}, {"junk", QByteArray(1024 * 1024, 'r')}};
    // The limit of 200 ends the loop even if the client is never dropped; the check after it then
    // fails.
    for (int i = 0; !stalledHandle.isGone() && i < 200; ++i) {
        m_server->broadcastRemoteSearch(results, stalledHandle);
        // The cap may be passed by the answer that breaks it. With the 4/3 growth used above, 1
        // MiB becomes about 1.33 MiB, which fits into the 2 MiB allowed here.
        EXPECT_LE(m_server->unsentBytes(stalledHandle), SocketServer::kMaxUnsentBytes + 2 * 1024 * 1024);
    }
    EXPECT_TRUE(stalledHandle.isGone());
    // The peer has to read again to get through the data already on its way and notice the close.
    stalled.resumeReading();
    EXPECT_TRUE(stalled.waitForClose());
    const qsizetype before = reader.received().size();
    m_server->broadcastMessage("nextTrack", QVariantMap{});
    EXPECT_TRUE(reader.waitForMessages(int(before) + 1)) << "the other client is not held up";
}

TEST_F(SlowClient, APausedReaderResumesWithTheLatestOfEachKind)
{
    LinkPeer &paused = allowedPeer("Den");
    const LinkClient handle = m_server->connectedSockets()[0];
    paused.pauseReading();
    // Fill what the socket may take, so that the rest waits in the server's queue.
    const QByteArray art(SocketServer::kSocketHighWater, 'b');
    // Goes on until four times the socket's share is unsent. Merging may keep the total below
    // that, so the count of 40 ends the loop in any case.
    for (int i = 0; i < 40 && m_server->unsentBytes(handle) < 4 * SocketServer::kSocketHighWater; ++i)
        m_server->broadcastMessage("albumArtChanged", QVariantMap{{"imageData", art}});
    for (int volume = 0; volume <= 100; volume += 10)
        m_server->broadcastMessage("setVolume", QVariantMap{{"volume", volume}});
    // Both alerts must arrive, as answers are not merged. They are sent after the volumes, so
    // their arrival tells the test that it can count the volumes.
    m_server->broadcastAlertToClient({{"title", "a"}, {"message", "1"}}, handle);
    m_server->broadcastAlertToClient({{"title", "b"}, {"message", "2"}}, handle);

    paused.resumeReading();
    ASSERT_TRUE(EventWait::until([&] {
        const QStringList actions = paused.receivedActions();
        return actions.count("showAlert") == 2;
    }));
    QList<QVariant> volumes;
    for (const QVariantMap &message : paused.received()) {
        if (message.value("action") == "setVolume")
            volumes.append(message.value("payload").toMap().value("volume"));
    }
    ASSERT_FALSE(volumes.isEmpty());
    EXPECT_EQ(volumes.last(), 100) << "the latest volume arrives";
    // The loop sent 11 volumes, 0 to 100 in steps of 10, so fewer than 11 means that some were
    // replaced while waiting.
    EXPECT_LT(volumes.size(), 11) << "waiting volumes were merged";
}

} // namespace
