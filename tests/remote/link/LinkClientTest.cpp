#include "remote/LinkClient.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/LinkMessageReader.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <thread>

namespace {

// A connected socket pair on the loopback interface.
struct SocketPair {
    QTcpServer listener;
    QTcpSocket near;
    QTcpSocket *far = nullptr;

    void connect()
    {
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        near.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        ASSERT_TRUE(near.waitForConnected(5000));
        ASSERT_TRUE(EventWait::until([this] { return listener.hasPendingConnections(); }));
        far = listener.nextPendingConnection();
    }
};

TEST(LinkClient, OneConnectionIsOneClientUntilItCloses)
{
    SocketPair first;
    SocketPair second;
    ASSERT_NO_FATAL_FAILURE(first.connect());
    ASSERT_NO_FATAL_FAILURE(second.connect());

    const LinkClient nobody;
    EXPECT_TRUE(nobody.isNull());
    EXPECT_TRUE(nobody.isGone());
    EXPECT_EQ(nobody.socket(), nullptr);
    EXPECT_EQ(LinkClient::of(nullptr), nobody);

    const LinkClient a = LinkClient::of(&first.near);
    const LinkClient copy = a;
    EXPECT_FALSE(a.isNull());
    EXPECT_FALSE(a.isGone());
    EXPECT_EQ(a.socket(), &first.near);
    EXPECT_EQ(LinkClient::of(&first.near), a);
    EXPECT_EQ(copy, a);
    EXPECT_NE(LinkClient::of(&second.near), a);
    EXPECT_NE(a, nobody);

    // Held on another thread, read there.
    bool goneThere = true;
    std::thread([held = a, &goneThere] { goneThere = held.isGone(); }).join();
    EXPECT_FALSE(goneThere);

    // The peer goes away: every copy reads as gone, and a closed socket is no client at all
    // that could be mistaken for this Mac.
    first.far->abort();
    ASSERT_TRUE(EventWait::until([&] { return copy.isGone(); }));
    EXPECT_EQ(a.socket(), nullptr);
    const LinkClient late = LinkClient::of(&first.near);
    EXPECT_FALSE(late.isNull());
    EXPECT_TRUE(late.isGone());

    // The socket object used again for a new link is a new client.
    ASSERT_TRUE(EventWait::until([&] { return first.near.state() == QAbstractSocket::UnconnectedState; }));
    first.near.connectToHost(QHostAddress::LocalHost, first.listener.serverPort());
    ASSERT_TRUE(first.near.waitForConnected(5000));
    const LinkClient again = LinkClient::of(&first.near);
    EXPECT_FALSE(again.isGone());
    EXPECT_NE(again, a);

    // A destroyed connection leaves its handles gone.
    LinkClient orphan;
    {
        SocketPair third;
        ASSERT_NO_FATAL_FAILURE(third.connect());
        orphan = LinkClient::of(&third.near);
        EXPECT_FALSE(orphan.isGone());
    }
    EXPECT_TRUE(orphan.isGone());
    EXPECT_EQ(orphan.socket(), nullptr);
}

QStringList *remoteLines = nullptr;
QtMessageHandler previousHandler = nullptr;

void captureRemoteLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (remoteLines && context.category && QLatin1String(context.category) == QLatin1String("trovine.remote"))
        remoteLines->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

// An alert for a client goes to that one client of the running server, and nowhere else.
TEST(LinkClient, AnAlertGoesToTheRequestingClientOfTheServerOnly)
{
    LinkMessageReader link;
    ASSERT_NO_FATAL_FAILURE(link.connect());
    SocketController &controller = SocketController::sharedController();
    const QVariantMap alert{{QStringLiteral("title"), QStringLiteral("Spotify is not running")},
                            {QStringLiteral("message"), QStringLiteral("Spotify is starting up. This may take a few moments.")}};
    const LinkClient requester = LinkClient::of(link.client());
    SocketPair other;
    ASSERT_NO_FATAL_FAILURE(other.connect());

    QStringList lines;
    remoteLines = &lines;
    previousHandler = qInstallMessageHandler(captureRemoteLine);

    controller.broadcastAlertToClient(alert, requester); // no server runs
    controller.setServerRunning(true);
    controller.broadcastAlertToClient(alert, requester); // not one of its clients
    controller.broadcastAlertToClient(alert, LinkClient());
    controller.addServerClient(&other.near);
    controller.broadcastAlertToClient(alert, requester); // still not one of its clients
    controller.addServerClient(link.client());
    controller.broadcastAlertToClient(alert, requester);
    controller.broadcastAlertToClient(alert, LinkClient::of(&other.near));

    qInstallMessageHandler(previousHandler);
    remoteLines = nullptr;
    const QList<QVariantMap> messages = link.messages();
    controller.setServerRunning(false);
    controller.setClientConnection(nullptr);

    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).value(QStringLiteral("action")), QStringLiteral("showAlert"));
    EXPECT_EQ(messages.at(0).value(QStringLiteral("payload")).toMap(), alert);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("sending message to 2 client(s)"),
                                  QStringLiteral("sending message to 2 client(s)")}));
}

} // namespace
