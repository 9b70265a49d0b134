#include "platform/LinkClient.h"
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

TEST(LinkClient, AnIPv4PeerReadsAsPlainIPv4AndIPv6StaysAsItIs)
{
    const struct {
        const char *address;
        const char *text;
    } cases[] = {
        {"::ffff:127.0.0.1", "127.0.0.1"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"::ffff:7f00:1", "127.0.0.1"},
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"fe80::1", "fe80::1"},
        {"2001:db8::ffff:7f00:1", "2001:db8::ffff:7f00:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address(QString::fromLatin1(c.address));
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(LinkClient::addressText(address), QString::fromLatin1(c.text));
    }
}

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

// An alert for a client goes to that one client of the running server, and nowhere else.
TEST(LinkClient, AnAlertGoesToTheRequestingClientOfTheServerOnly)
{
    LinkMessageReader link;
    ASSERT_NO_FATAL_FAILURE(link.connect());
    SocketController &controller = SocketController::sharedController();
    const QVariantMap alert{{QStringLiteral("title"), QStringLiteral("Spotify is not running")},
                            {QStringLiteral("message"), QStringLiteral("Spotify is starting up. This may take a few moments.")}};
    const LinkClient before = link.client();
    SocketPair stranger;
    ASSERT_NO_FATAL_FAILURE(stranger.connect());

    link.stopServing();
    controller.broadcastAlertToClient(alert, before); // no server runs
    ASSERT_NO_FATAL_FAILURE(link.serveAgain());
    controller.broadcastAlertToClient(alert, before);                            // its connection has gone
    controller.broadcastAlertToClient(alert, LinkClient());                      // nobody named
    controller.broadcastAlertToClient(alert, LinkClient::of(&stranger.near));    // not one of its clients
    controller.broadcastAlertToClient(alert, link.client());
    const QList<QVariantMap> messages = link.messages();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).value(QStringLiteral("action")), QStringLiteral("showAlert"));
    EXPECT_EQ(messages.at(0).value(QStringLiteral("payload")).toMap(), alert);
}

} // namespace
