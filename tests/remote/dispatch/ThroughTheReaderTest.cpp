#include "DispatchFixture.h"

#include "model/MessageEncoding.h"
#include "remote/SocketConnection.h"
#include "support/EventWait.h"

namespace {

QByteArray frame(const QString &action, const QVariantMap &payload)
{
    return MessageEncoding::encodeMessage({{"action", action}, {"payload", payload}});
}

class ThroughTheReader : public DispatchFixture
{
protected:
    // A server connection whose messages go through the link's read path; the returned
    // socket is the server's end that writes to it.
    QTcpSocket *serverSending(LinkClient &handle)
    {
        handle = server();
        m_connection.startReading(handle.socket());
        return m_senders.back().get();
    }

    SocketConnection m_connection;
};

TEST_F(ThroughTheReader, TwoAlertsInARowWithAMessageBetweenOpenOneAfterTheOther)
{
    LinkClient handle;
    QTcpSocket *sender = serverSending(handle);
    sender->write(frame("showAlert", {{"title", "First"}, {"message", "1"}}));
    sender->write(frame("pandoraThumbsUpdated", {{"thumb", 2}}));
    sender->write(frame("showAlert", {{"title", "Second"}, {"message", "2"}}));
    sender->flush();

    ASSERT_TRUE(EventWait::until([&] { return m_alerts.count() == 1; }));
    // The rest waits while the first alert is open, however long the loop runs.
    EXPECT_FALSE(EventWait::until([&] { return m_alerts.count() > 1 || !m_notifications.notifications().isEmpty(); },
                                  300));
    EXPECT_EQ(m_alerts.last().title, "First");

    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.count() == 2; }));
    EXPECT_EQ(m_alerts.last().title, "Second");
    EXPECT_EQ(m_notifications.count("PandoraThumbsUpdated"), 1) << "the message between, before the second alert";
    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    EXPECT_FALSE(handle.isReadingHeld());
}

TEST_F(ThroughTheReader, ABroadcastRequestOverTheWireIsAnsweredToItsConnection)
{
    // A client of our server, allowed, sending its identification.
    const LinkClient handle = approved();
    m_connection.startReading(handle.socket());
    QTcpSocket *client = m_senders.back().get();
    client->write(frame("requestBroadcast", {{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}}));
    client->write(frame("playPause", {}));
    client->flush();
    ASSERT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 3; }));
    EXPECT_EQ(m_targets.operations(), (QStringList{"broadcastAllStates", "broadcastPandoraStations", "playPause(true)"}));
    EXPECT_TRUE(m_targets.calls()[0].client == handle);
}

TEST_F(ThroughTheReader, AServersMessagesStillReadAfterItClosedAreDropped)
{
    LinkClient handle;
    QTcpSocket *sender = serverSending(handle);
    sender->write(frame("setVolume", {{"volume", 10}}));
    sender->flush();
    ASSERT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 1; }));
    // A former server's volume must not set ours.
    handle.retire();
    sender->write(frame("setVolume", {{"volume", 90}}));
    sender->write(frame("trackChanged", {}));
    sender->flush();
    EXPECT_FALSE(EventWait::until([&] { return m_targets.calls().size() > 1; }, 300));
    EXPECT_EQ(m_targets.operations(), QStringList{"remoteVolumeChanged(server)"});
}

} // namespace
