/*
 * Plays both ends of the shared SocketController's links on the loopback address and reads back
 * what the controller sends. connect() puts the fake registry and the observer in place, then
 * serve() links a peer to the controller's server and linkClient() links the controller's client
 * to a listening peer. messages() sends a numbered marker down each link that stands and gathers
 * what came before it, with a read position kept for each of the two peers. The two role flags
 * follow the links as they are dropped and made again.
 */
#include "support/LinkMessageReader.h"

#include "model/SettingsKeys.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/RecordingRemoteActionTargets.h"

#include <gtest/gtest.h>

namespace {

const QString kServerName = QStringLiteral("Reader Server");

BonjourService readerService()
{
    return {kServerName, QLatin1String(SocketConnection::kServiceType), BonjourService::kLocalDomain};
}

} // namespace

LinkMessageReader::LinkMessageReader() = default;

LinkMessageReader::~LinkMessageReader()
{
    // The controller is shared and was given pointers to m_registry and m_observer, so both are
    // taken back before these members are destroyed.
    SocketController::sharedController().setBonjour(nullptr);
    SocketController::sharedController().setServerNameObserver(nullptr);
    // Done in the destructor's body, so that posted work runs while the peers and the registry
    // still exist.
    EventWait::drainPosted();
}

void LinkMessageReader::connect()
{
    SocketController &controller = SocketController::sharedController();
    controller.setBonjour(&m_registry);
    controller.setServerNameObserver(&m_observer);
    UserDefaults &defaults = UserDefaults::standard();
    // The check is on the stored type: a missing value or one of another type is replaced, while a
    // text, even an empty one, stays.
    if (defaults.object(QLatin1String(SocketController::kHostNameKey)).typeId() != QMetaType::QString)
        defaults.setString(QLatin1String(SocketController::kHostNameKey), QStringLiteral("Reader Mac"));
    // serve() goes first, as serving drops a client link. A fatal failure in it returns from here
    // before linkClient() runs.
    ASSERT_NO_FATAL_FAILURE(serve());
    ASSERT_NO_FATAL_FAILURE(linkClient());
}

void LinkMessageReader::serve()
{
    SocketController &controller = SocketController::sharedController();
    // Cleared first, so that the wait below sees the flag set by this start and not one left from
    // before.
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kControlMacKey), false);
    controller.startServer();
    ASSERT_TRUE(EventWait::until([] {
        return UserDefaults::standard().boolForKey(QLatin1String(SettingsKeys::kControlMacKey));
    })) << "our server was not published";
    m_clientPeer = std::make_unique<LinkPeer>();
    ASSERT_TRUE(m_clientPeer->connectTo(controller.server()->port()));
    // connectTo() returns when the peer's own side is connected, which can be before the server
    // has taken the connection up; last() needs a list that is not empty.
    ASSERT_TRUE(EventWait::until([&] { return !controller.server()->connectedSockets().isEmpty(); }));
    m_client = controller.server()->connectedSockets().last();
    {
        // The peer names itself and is allowed; its request goes to a stand-in.
        RecordingRemoteActionTargets quiet;
        // Remembered before the request goes out, under the same name and address that the request
        // carries.
        LinkPeerApproval::remember(QStringLiteral("Reader Peer"), QStringLiteral("127.0.0.1"));
        m_clientPeer->send(QStringLiteral("requestBroadcast"),
                           {{QStringLiteral("Iam"), QStringLiteral("trovinelk")},
                            {QStringLiteral("ClientAddress"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("ClientName"), QStringLiteral("Reader Peer")}});
        ASSERT_TRUE(EventWait::until([&] { return m_client.isApproved(); }));
        // Drained inside the block, while `quiet` still stands in for the targets.
        EventWait::drainPosted();
    }
    // The peer is new, so its list is read from the start: what the server has already written to
    // it comes out of the next messages().
    m_clientSeen = 0;
    m_serving = true;
    // The discovery the publication started ends (no timer stays armed). Not so when our
    // server stopped a moment ago (serveAgain): within that own-name window the discovery leaves
    // out our own service, the only one it finds, so only its time limit ends it, on the
    // scheduler's clock, which a test may hold still.
    if (Scheduler::current().nowMs() > controller.serverStopTime()) {
        EXPECT_TRUE(EventWait::until([&] { return !controller.discoveringHosts(); }));
    }
}

void LinkMessageReader::linkClient(const std::function<void()> &whileLinking)
{
    SocketController &controller = SocketController::sharedController();
    // A fresh serving peer each time: a peer serves the first connection only.
    m_registry.withdraw(kServerName, QLatin1String(SocketConnection::kServiceType));
    m_serverPeer = std::make_unique<LinkPeer>();
    ASSERT_TRUE(m_serverPeer->listen());
    // The peer must be listening by now, since its port is known only then.
    ASSERT_TRUE(m_registry.announce({kServerName, QLatin1String(SocketConnection::kServiceType), m_serverPeer->port()}));
    controller.socketClient().connectToHost(readerService());
    ASSERT_TRUE(EventWait::until([&] {
        // The callback is left out once the link stands. The state is asked again after it, so a
        // link that comes up during the callback ends the wait in the same turn.
        if (!controller.connectedToHost() && whileLinking)
            whileLinking();
        return controller.connectedToHost();
    })) << "the client link did not come up";
    // The controller may count as connected before the peer has picked the connection up, so the
    // peer's side is waited for as well.
    ASSERT_TRUE(m_serverPeer->waitForClient());
    // The link announces itself first: nothing written before it stood arrives.
    ASSERT_TRUE(m_serverPeer->waitForMessages(1));
    ASSERT_EQ(m_serverPeer->receivedActions().first(), QStringLiteral("requestBroadcast"));
    // Reading starts behind the announcement: with that one message received, m_serverSeen is 1
    // and messages() does not return it.
    m_serverSeen = m_serverPeer->received().size();
    m_linked = true;
    EXPECT_TRUE(EventWait::until([&] { return !controller.discoveringHosts(); }));
    EventWait::drainPosted();
}

// Waits for both ends, first the controller's state and then the peer's socket. With m_linked off,
// messages() sends no marker to this peer until linkClient() has run again.
void LinkMessageReader::dropClientLink()
{
    SocketController &controller = SocketController::sharedController();
    controller.disconnectFromHost(false);
    EXPECT_TRUE(EventWait::until([&] { return !controller.connectedToHost(); }));
    EXPECT_TRUE(m_serverPeer->waitForClose());
    m_linked = false;
}

void LinkMessageReader::linkClientAgain(const std::function<void()> &whileLinking)
{
    ASSERT_NO_FATAL_FAILURE(linkClient(whileLinking));
}

// The counterpart of dropClientLink() for the server role: both ends are waited for, and
// messages() leaves the broadcast half out until serve() sets m_serving again.
void LinkMessageReader::stopServing()
{
    SocketController &controller = SocketController::sharedController();
    controller.stopServer();
    EXPECT_TRUE(EventWait::until([&] { return !controller.isServer(); }));
    EXPECT_TRUE(m_clientPeer->waitForClose());
    m_serving = false;
}

void LinkMessageReader::serveAgain()
{
    // Serving drops a client link first: it is made again beside the server.
    ASSERT_NO_FATAL_FAILURE(serve());
    // A client link that still stands keeps its peer and its read position.
    if (!SocketController::sharedController().socketClient().connected()) {
        ASSERT_NO_FATAL_FAILURE(linkClient());
    }
}

// Returns the unread messages before the marker and moves `seen` past it. With seen at 1 and the
// list [announcement, A, B, marker], A and B are returned and seen becomes 4. This rests on the
// link keeping its order: what was sent before the marker arrives before it.
QList<QVariantMap> LinkMessageReader::takeUpToMarker(LinkPeer &peer, qsizetype &seen, const QString &marker)
{
    QList<QVariantMap> taken;
    const bool arrived = EventWait::until([&] {
        const QList<QVariantMap> received = peer.received();
        for (qsizetype i = seen; i < received.size(); ++i) {
            if (received[i].value(QStringLiteral("payload")).toMap().value(QStringLiteral("marker")) == marker)
                return true;
        }
        return false;
    });
    EXPECT_TRUE(arrived) << "the marker did not arrive";
    const QList<QVariantMap> received = peer.received();
    // Without the marker the loop runs to the end of the list, so everything unread is returned
    // and counts as read.
    for (; seen < received.size(); ++seen) {
        if (received[seen].value(QStringLiteral("payload")).toMap().value(QStringLiteral("marker")) == marker) {
            ++seen;
            break;
        }
        taken.append(received[seen]);
    }
    return taken;
}

QList<QVariantMap> LinkMessageReader::messages()
{
    SocketController &controller = SocketController::sharedController();
    QList<QVariantMap> all;
    // The code under test may have left a role meanwhile (connectToSelf, say).
    if (m_linked && controller.socketClient().connected()) {
        // Both roles draw on one counter, so no two markers are alike and one that arrives late
        // cannot end a later call's wait.
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        controller.sendMessageToHost(QStringLiteral("playPause"), {{QStringLiteral("marker"), marker}});
        all += takeUpToMarker(*m_serverPeer, m_serverSeen, marker);
    }
    if (m_serving && controller.isServer()) {
        const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
        controller.broadcastMessage(QStringLiteral("playPause"), QVariantMap{{QStringLiteral("marker"), marker}});
        all += takeUpToMarker(*m_clientPeer, m_clientSeen, marker);
    }
    return all;
}
