/*
 * Drives the link server from outside with loopback peers and checks its publishing, its
 * broadcasts, its answers to a single client, its stop and its approval of new peers. A peer
 * starts out not allowed, and its requestBroadcast tells the server who it is. Then a remembered
 * approval lets it in at once, or the user is prompted and the request waits for the answer. The
 * fixture holds prompts until answerHeld(), so a test can look at the state between question and
 * answer.
 */
#include "TransportFixture.h"

#include "remote/RemoteActionController.h"

#include <QNetworkProxy>

namespace {

class Server : public TransportFixture
{
};

TEST_F(Server, PublishesUnderTheHostNameOnTheListeningPort)
{
    ASSERT_EQ(m_registry.services().size(), 1);
    EXPECT_EQ(m_registry.services().first().name, "Study");
    EXPECT_EQ(m_server->service().name, "Study");
    // Checked in the comparable form, which here is lower case and has no closing dot.
    EXPECT_EQ(BonjourService::comparable(m_server->service().type), "_trovine._tcp");
}

TEST_F(Server, BroadcastsReachOnlyAllowedClients)
{
    LinkPeer &den = allowedPeer("Den");
    LinkPeer &stranger = peer();
    m_server->broadcastMessage("setVolume", QVariantMap{{"volume", 30}});
    m_server->broadcastMessage("pandoraThumbsUpdated", QVariantMap{{"thumb", 2}});
    // Both messages have reached the allowed peer before the stranger is checked, so silence there
    // is not just a matter of being early.
    ASSERT_TRUE(den.waitForMessages(2));
    EXPECT_EQ(den.receivedActions(), (QStringList{"setVolume", "pandoraThumbsUpdated"}));
    EXPECT_EQ(den.received()[0].value("payload").toMap().value("volume"), 30);
    EXPECT_FALSE(stranger.waitForMessages(1)) << "nothing is sent to a peer not allowed";
}

TEST_F(Server, ASingleClientThatHasGoneGetsNothingAndNobodyElseDoes)
{
    LinkPeer &den = allowedPeer("Den");
    LinkPeer &hall = allowedPeer("Hall");
    // Handles come in the order of linking: clients[0] is Den and clients[1] is Hall. The copies
    // can still be asked about a connection after it has closed.
    const QList<LinkClient> clients = m_server->connectedSockets();
    m_server->broadcastMessage("showAlert", QVariantMap{{"title", "t"}, {"message", "m"}}, clients[1]);
    ASSERT_TRUE(hall.waitForMessages(1));
    hall.close();
    ASSERT_TRUE(EventWait::until([&] { return clients[1].isGone(); }));
    // The target is gone by now. The message must be dropped and not turn into a broadcast to
    // everyone.
    m_server->broadcastMessage("showAlert", QVariantMap{{"title", "t2"}, {"message", "m2"}}, clients[1]);
    // Messages to one client arrive in order, so if Den's first message is this one, nothing meant
    // for Hall went to Den.
    m_server->broadcastMessage("nextTrack", QVariantMap{}, clients[0]); // a marker for Den
    ASSERT_TRUE(den.waitForMessages(1));
    EXPECT_EQ(den.receivedActions(), QStringList{"nextTrack"});
}

TEST_F(Server, TwoClientsBehindOneAddressGetTheirOwnAnswers)
{
    LinkPeer &first = allowedPeer("Den");
    LinkPeer &second = allowedPeer("Hall");
    const QList<LinkClient> clients = m_server->connectedSockets();
    // With equal addresses only the handle can tell the two apart, so an answer routed by address
    // could reach the wrong peer.
    ASSERT_EQ(clients[0].peerAddress(), clients[1].peerAddress());
    m_server->broadcastAlertToClient({{"title", "to the second"}, {"message", "m"}}, clients[1]);
    m_server->broadcastRemoteSearch({{"searchTerm", "x"}}, clients[0]);
    ASSERT_TRUE(second.waitForMessages(1));
    ASSERT_TRUE(first.waitForMessages(1));
    EXPECT_EQ(second.receivedActions(), QStringList{"showAlert"});
    EXPECT_EQ(first.receivedActions(), QStringList{"processSearchResults"});
}

TEST_F(Server, NothingToSendWithoutClients)
{
    // With nobody linked the call has no receiver and must simply return.
    m_server->broadcastMessage("setVolume", QVariantMap{{"volume", 1}});
    EXPECT_TRUE(m_server->connectedSockets().isEmpty());
}

TEST_F(Server, StopClosesEveryConnectionAndReportsTheStop)
{
    LinkPeer &a = allowedPeer("A");
    LinkPeer &b = allowedPeer("B");
    LinkPeer &c = peer();
    // Two peers are allowed and one is not; the stop has to close all three.
    m_server->stop();
    EXPECT_TRUE(a.waitForClose());
    EXPECT_TRUE(b.waitForClose());
    EXPECT_TRUE(c.waitForClose());
    // m_stops counts the callbacks, so a stop reported twice would fail here too.
    EXPECT_TRUE(EventWait::until([&] { return m_server->connectedSockets().isEmpty() && m_stops == 1; }));
    EXPECT_TRUE(m_registry.services().isEmpty());
}

TEST_F(Server, AnUnapprovedPeerIsPromptedAndItsRequestHeld)
{
    LinkPeer &den = peer();
    // Sent before the peer has named itself. It is not held for later: after the approval only the
    // two operations of requestBroadcast appear.
    den.send("playPause", {});
    den.send("requestBroadcast", {{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}});
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.heldCount() == 1; }));
    EXPECT_TRUE(m_alerts.last().title.contains("Den"));
    EXPECT_TRUE(m_alerts.last().message.contains("127.0.0.1"));
    EXPECT_EQ(m_alerts.last().buttons, (QStringList{"Allow", "Don't Allow"}));
    EXPECT_TRUE(m_targets.calls().empty()) << "nothing carried out before the answer";

    // The answer is an index into the buttons, so 0 is "Allow" and 1 is "Don't Allow".
    m_alerts.setAnswer(0);
    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    EXPECT_EQ(m_targets.operations(), (QStringList{"broadcastAllStates", "broadcastPandoraStations"}));
    EXPECT_TRUE(LinkPeerApproval::isRemembered("Den", "127.0.0.1"));
    den.send("playPause", {});
    // Two calls came from the held request; this playPause makes the third.
    EXPECT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 3; }));
    EXPECT_EQ(m_targets.operations().last(), "playPause(true)");
}

TEST_F(Server, ARefusedPeerIsClosedAndNotAskedAgainThisRun)
{
    LinkPeer &den = peer();
    den.send("requestBroadcast", {{"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}});
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.heldCount() == 1; }));
    m_alerts.setAnswer(1);
    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    EXPECT_TRUE(den.waitForClose());
    EXPECT_FALSE(LinkPeerApproval::isRemembered("Den", "127.0.0.1"));

    // A new connection that gives the same name and address. The earlier refusal still holds, so
    // it is closed without a prompt.
    LinkPeer &again = peer();
    again.send("requestBroadcast", {{"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}});
    EXPECT_TRUE(again.waitForClose());
    EXPECT_EQ(m_alerts.count(), 1) << "no second prompt";
    EXPECT_TRUE(m_targets.calls().empty());
}

TEST_F(Server, APreApprovedPeerIsAnsweredAtOnce)
{
    LinkPeerApproval::remember("Den", "127.0.0.1");
    LinkPeer &den = peer();
    den.send("requestBroadcast", {{"ClientAddress", "127.0.0.1"}, {"ClientName", "Den"}});
    // An allowed requestBroadcast leads to two calls, broadcastAllStates and
    // broadcastPandoraStations.
    EXPECT_TRUE(EventWait::until([&] { return m_targets.calls().size() == 2; }));
    EXPECT_EQ(m_alerts.count(), 0);
}

TEST_F(Server, OnePromptPerPeerAndAFewWaitingConnectionsAtMost)
{
    LinkPeer &one = peer();
    LinkPeer &two = peer();
    // Both connections claim the same name and address, so they count as one peer and share one
    // prompt.
    one.send("requestBroadcast", {{"ClientAddress", "a"}, {"ClientName", "Den"}});
    two.send("requestBroadcast", {{"ClientAddress", "a"}, {"ClientName", "Den"}});
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.count() == 1; }));
    // Two silent peers join the two that still wait for the user's answer, which makes four.
    peer();
    peer();
    // Four wait now; the fifth is closed as it comes.
    QTcpSocket fifth;
    // Keeps proxy settings from diverting the loopback connection.
    fifth.setProxy(QNetworkProxy::NoProxy);
    // A plain socket is used because peer() expects the server to keep the new connection, and
    // this one is turned away.
    fifth.connectToHost(QHostAddress::LocalHost, m_server->port());
    EXPECT_TRUE(EventWait::until([&] { return fifth.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(m_server->connectedSockets().size(), 4);
    m_alerts.setAnswer(0);
    ASSERT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted(); // the answer arrives in a later turn
    // Both connections of the allowed peer were answered.
    EXPECT_EQ(m_targets.operations().count("broadcastAllStates"), 2);
}

TEST_F(Server, APeerThatDoesNotNameItselfIsClosedAfterThirtySeconds)
{
    // Created before the peers link, so that their time limit is counted on this clock.
    TestClock clock;
    LinkPeer &silent = peer();
    LinkPeer &named = peer();
    named.send("requestBroadcast", {{"ClientAddress", "a"}, {"ClientName", "Den"}});
    // The prompt shows that this peer has named itself before the clock moves.
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.count() == 1; }));
    // Stops 1 ms before the limit, where the silent peer must still be linked; the next 1 ms
    // reaches it.
    clock.advance(LinkPeerApproval::kIdentifyTimeMs - 1);
    EventWait::drainPosted();
    EXPECT_TRUE(silent.isConnected());
    clock.advance(1);
    EXPECT_TRUE(silent.waitForClose());
    EXPECT_TRUE(named.isConnected()) << "a peer waiting for the user's answer stays";
}

} // namespace
