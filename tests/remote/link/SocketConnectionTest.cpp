/*
 * Runs SocketConnection over real loopback sockets: a test writes bytes at the client end, the
 * connection reads them at the server end, and the actions that come out of the shared
 * RemoteActionController are recorded. connectPair() sets up the two ends, send() waits for a
 * read, and actionsUpTo() waits until everything sent earlier has been handled. The tests cover
 * framing, the order and timing of handling, the frame cap, logging, and sockets that disappear.
 * Reading and handling happen in separate turns of the event loop, so a test has to wait before it
 * checks anything.
 */
#include "model/MessageEncoding.h"
#include "platform/PropertyList.h"
#include "remote/RemoteActionController.h"
#include "remote/SocketConnection.h"
#include "support/EventWait.h"
#include "support/LogRecorder.h"
#include "support/SyntheticLinkMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The wire form of a "nextTrack" whose payload carries `marker`.
QByteArray markerFrame(int marker)
{
    return MessageEncoding::encodeMessage({{QStringLiteral("action"), QStringLiteral("nextTrack")},
                                           {QStringLiteral("payload"), QVariantMap{{QStringLiteral("marker"), marker}}}});
}

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(TROVINE_SOURCE_DIR "/tests/remote/link/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A link socket pair on the loopback interface: the test writes at the client end, the server
// end reads through SocketConnection. Every action that reaches the dispatcher is recorded
// with the connection it came from.
class SocketConnectionTest : public ::testing::Test
{
protected:
    // Holds copies, so an entry can be inspected after the signal's arguments are gone.
    struct Received {
        QString action;
        QVariantMap payload;
        LinkClient connection;
    };

    // Pairs live behind a unique_ptr, so the references handed to tests and the pointer captured
    // by the readyRead lambda stay valid when m_pairs grows.
    struct Pair {
        std::unique_ptr<QTcpSocket> client;
        // The listener owns this socket, and one test deletes it early. The QPointer turns null
        // then instead of dangling.
        QPointer<QTcpSocket> server;
        int reads = 0; // readyRead signals at the server end
    };

    void SetUp() override
    {
        // No port is given, so the system picks a free one, and connectPair() asks the listener
        // for its number.
        ASSERT_TRUE(m_listener.listen(QHostAddress::LocalHost));
        m_recording = QObject::connect(
            &RemoteActionController::sharedController(), &RemoteActionController::actionReceived,
            [this](RemoteAction action, const QVariantMap &payload, const LinkClient &connection) {
                // The message is stored before the test's hook runs, so the hook may count on
                // m_received containing it. The reference it gets points into the vector and holds
                // until the next push_back() or clear().
                m_received.push_back({RemoteActions::rawValue(action), payload, connection});
                if (m_onReceived)
                    m_onReceived(m_received.back());
            });
    }

    // The controller is shared by all tests, while the lambda refers to this fixture, so the
    // connection must end with the test.
    void TearDown() override { QObject::disconnect(m_recording); }

    Pair &connectPair()
    {
        auto pair = std::make_unique<Pair>();
        pair->client = std::make_unique<QTcpSocket>();
        pair->client->connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
        // Small writes should leave at once instead of being gathered, since some tests depend on
        // how the bytes are split into reads.
        pair->client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        EXPECT_TRUE(pair->client->waitForConnected(5000));
        // The client can be connected before the listener's event loop has noticed it, and
        // nextPendingConnection() would return null until then.
        EXPECT_TRUE(EventWait::until([this] { return m_listener.hasPendingConnections(); }));
        pair->server = m_listener.nextPendingConnection();
        Pair *raw = pair.get();
        // Connected before startReading(), because slots run in the order of their connection: the
        // count has gone up by the time SocketConnection reacts to the same signal.
        QObject::connect(raw->server, &QIODevice::readyRead, [raw] { ++raw->reads; });
        m_connection.startReading(raw->server);
        m_pairs.push_back(std::move(pair));
        return *raw;
    }

    // Writes `bytes` as they are, and waits until the server end has had a read since.
    static void send(Pair &pair, const QByteArray &bytes)
    {
        // Noted before the write, so that a read caused by it cannot be missed.
        const int reads = pair.reads;
        pair.client->write(bytes);
        pair.client->flush();
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(pair.server, &QIODevice::readyRead, &loop, &QEventLoop::quit);
        timeout.start(EventWait::kDefaultTimeoutMs);
        // The count is checked again each time the loop ends. When the timeout fires, the
        // single-shot timer is no longer active, so the loop stops and the check below reports the
        // missing read.
        while (pair.reads == reads && timeout.isActive())
            loop.exec();
        EXPECT_GT(pair.reads, reads) << "the server end never read";
    }

    // Sends a marker and waits until it was handled: what came before on that connection has
    // been handled by then. The actions handled before the marker, in order.
    QStringList actionsUpTo(Pair &pair)
    {
        // Counting up gives every call its own marker, so one left from an earlier call cannot end
        // the wait.
        const int marker = ++m_markers;
        pair.client->write(markerFrame(marker));
        // Both the action and the number must match: a test may send an ordinary "nextTrack",
        // which must not pass for the marker.
        auto isMarker = [marker](const Received &r) {
            return r.action == QLatin1String("nextTrack") && r.payload.value(QStringLiteral("marker")) == marker;
        };
        EXPECT_TRUE(EventWait::until([&] { return std::any_of(m_received.begin(), m_received.end(), isMarker); }))
            << "marker " << marker << " never handled";
        QStringList actions;
        for (const Received &r : m_received) {
            if (isMarker(r))
                break;
            actions.append(r.action);
        }
        // Starts the next call with an empty list. A test that needs the payloads as well has to
        // collect them in m_onReceived.
        m_received.clear();
        return actions;
    }

    // Members are destroyed in reverse order: first the client ends, then SocketConnection, and
    // last the listener with the server sockets it owns.
    QTcpServer m_listener;
    SocketConnection m_connection;
    std::vector<std::unique_ptr<Pair>> m_pairs;
    std::vector<Received> m_received;
    // Optional hook of a test, called for each action in the middle of the controller's signal.
    std::function<void(const Received &)> m_onReceived;
    QMetaObject::Connection m_recording;
    int m_markers = 0;
};

TEST_F(SocketConnectionTest, ServiceTypeOfTheLink)
{
    EXPECT_EQ(m_connection.serviceType(), QStringLiteral("_Trovine._tcp."));
    // Eight characters for "_Trovine", four for "_tcp" and two dots make 14.
    EXPECT_EQ(m_connection.serviceType().size(), 14);
}

TEST_F(SocketConnectionTest, FramingTable)
{
    const QByteArray playPause = MessageEncoding::encodeMessage(SyntheticLinkMessages::message(RemoteAction::playPause));
    const QByteArray setVolume = MessageEncoding::encodeMessage(SyntheticLinkMessages::message(RemoteAction::setVolume));
    // encodeMessage() accepts only a dictionary, so the array is written directly and gets its
    // terminator by hand.
    const QByteArray array = PropertyList::write(QVariantList{QStringLiteral("playPause")}) + "\r\n";
    // Another writer's message with a raw CR LF inside a string: it arrives as two pieces.
    const QByteArray cut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "\t<key>action</key>\n\t<string>remoteSearch</string>\n\t<key>payload</key>\n\t<dict>\n"
                           "\t\t<key>searchTerm</key>\n\t\t<string>line one\r\nline two</string>\n"
                           "\t</dict>\n</dict>\n</plist>\n\r\n";
    // An undecodable frame costs one log line, and so does an empty one. The cut message costs
    // two, because its first piece ends inside a string and its second starts there. The garbage
    // is given with its length of 14 because it begins with a zero byte, at which a plain C string
    // would end. In every row a valid frame must still get through.
    const struct {
        const char *name;
        QList<QByteArray> writes; // each one read on its own
        QStringList handled;
        int loggedLines;
    } cases[] = {
        {"two frames in one read", {playPause + setVolume}, {"playPause", "setVolume"}, 0},
        {"CR and LF in different reads", {playPause.chopped(1), "\n"}, {"playPause"}, 0},
        {"CR LF alone", {"\r\n" + setVolume}, {"setVolume"}, 1},
        {"a top-level array", {array + setVolume}, {"setVolume"}, 0},
        {"a frame cut by a raw CR LF in a string", {cut + setVolume}, {"setVolume"}, 2},
        {"garbage, then a valid frame", {QByteArray("\x00\xFF<<garbage>\r\n", 14) + setVolume}, {"setVolume"}, 1},
        {"a binary property list", {fixture("binary-playPause.plist") + "\r\n" + setVolume}, {"setVolume"}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so that neither leftover bytes nor the count of logged
        // failures carries over.
        Pair &pair = connectPair();
        // Starts after the connection is made, so lines logged while connecting are not counted.
        LogRecorder log("trovine.remote");
        for (const QByteArray &bytes : c.writes)
            send(pair, bytes);
        // This has to come before the log is counted: once the marker was handled, the earlier
        // frames have been dealt with and their lines written.
        EXPECT_EQ(actionsUpTo(pair), c.handled);
        EXPECT_EQ(log.lines().size(), c.loggedLines) << log.lines().join(QLatin1Char('\n')).toStdString();
        // Bad frames are skipped; they do not cost the connection.
        EXPECT_EQ(pair.server->state(), QAbstractSocket::ConnectedState);
    }
}

TEST_F(SocketConnectionTest, AFrameInOneBytePieces)
{
    Pair &pair = connectPair();
    const QByteArray frame = MessageEncoding::encodeMessage(SyntheticLinkMessages::message(RemoteAction::showAlert));
    // send() waits for a read after every byte, so the terminator's CR and LF also arrive
    // separately.
    for (const char byte : frame)
        send(pair, QByteArray(1, byte));
    EXPECT_EQ(actionsUpTo(pair), QStringList{QStringLiteral("showAlert")});
    EXPECT_GE(pair.reads, frame.size());
}

TEST_F(SocketConnectionTest, EveryActionArrivesWithItsPayloadAndConnection)
{
    Pair &pair = connectPair();
    const QList<QVariantMap> messages = SyntheticLinkMessages::all();
    QByteArray burst;
    QStringList actions;
    for (const QVariantMap &message : messages) {
        burst += MessageEncoding::encodeMessage(message);
        actions.append(message.value(QStringLiteral("action")).toString());
    }
    pair.client->write(burst);
    // The number actionsUpTo() is going to use, worked out before it raises the counter.
    const int marker = m_markers + 1;
    QList<QVariantMap> payloads;
    // Payloads are collected here because actionsUpTo() clears m_received before it returns.
    m_onReceived = [&](const Received &r) {
        EXPECT_TRUE(r.connection == LinkClient::of(pair.server.data()));
        payloads.append(r.payload);
    };
    EXPECT_EQ(actionsUpTo(pair), actions);
    // One more than the actions, since the hook sees the closing marker as well.
    ASSERT_EQ(payloads.size(), actions.size() + 1);
    EXPECT_EQ(payloads.last().value(QStringLiteral("marker")), marker);
    for (qsizetype i = 0; i < actions.size(); ++i)
        EXPECT_EQ(payloads[i], messages[i].value(QStringLiteral("payload")).toMap()) << i;
}

// All ten frames arrive in a burst, so nothing but the connection's own scheduling can separate
// them. The expected order is message 101, turn after 101, message 102 and so on. Handling two
// frames in one turn would put message 102 ahead of the first posted turn.
TEST_F(SocketConnectionTest, TenFramesEachHandledInATurnOfItsOwnBeforeTheNext)
{
    Pair &pair = connectPair();
    QStringList events;
    bool handling = false;
    m_onReceived = [&](const Received &r) {
        EXPECT_FALSE(handling) << "two handlers at once";
        handling = true;
        const QString marker = r.payload.value(QStringLiteral("marker")).toString();
        events.append(QStringLiteral("message ") + marker);
        // Work posted by a handler runs before the next message: each one has a turn of its own.
        QTimer::singleShot(0, [&events, marker] { events.append(QStringLiteral("turn after ") + marker); });
        handling = false;
    };
    QByteArray burst;
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        burst += markerFrame(100 + i);
        expected << QStringLiteral("message %1").arg(100 + i) << QStringLiteral("turn after %1").arg(100 + i);
    }
    send(pair, burst);
    // The twentieth event is the work posted by the last handler, so waiting for the messages
    // alone would end too early.
    EXPECT_TRUE(EventWait::until([&] { return events.size() >= expected.size(); }));
    EXPECT_EQ(events, expected);
}

TEST_F(SocketConnectionTest, NoMessageIsHandledWhileAHandlerRunsANestedLoop)
{
    Pair &first = connectPair();
    Pair &second = connectPair();
    QStringList handled;
    // Only the first message waits in a nested loop; the later ones are just noted.
    bool waited = false;
    m_onReceived = [&](const Received &r) {
        handled.append(r.payload.value(QStringLiteral("marker")).toString());
        if (waited)
            return;
        waited = true;
        // A modal alert in miniature: the handler waits, in a nested loop, until more bytes
        // reached both connections; none of their messages may be handled meanwhile.
        const int firstReads = first.reads;
        const int secondReads = second.reads;
        first.client->write(markerFrame(3));
        second.client->write(markerFrame(4));
        EXPECT_TRUE(EventWait::until([&] { return first.reads > firstReads && second.reads > secondReads; }));
        // Message 2 was written together with message 1, and 3 and 4 have reached the server end
        // by now, yet all three must wait for this handler to return.
        EXPECT_EQ(handled, QStringList{QStringLiteral("1")});
    };
    first.client->write(markerFrame(1) + markerFrame(2));
    EXPECT_TRUE(EventWait::until([&] { return handled.size() == 4; }));
    // The first connection's frames in their order; the second one's frame in between or after.
    EXPECT_EQ(handled.first(), QStringLiteral("1"));
    // Order is promised within a connection, not between two of them.
    EXPECT_LT(handled.indexOf(QStringLiteral("2")), handled.indexOf(QStringLiteral("3")));
    EXPECT_TRUE(handled.contains(QStringLiteral("4")));
}

TEST_F(SocketConnectionTest, AFrameOverTheCapClosesTheConnection)
{
    Pair &pair = connectPair();
    LogRecorder log("trovine.remote");
    const QByteArray before = markerFrame(7);
    // The filler has no CR LF and is one byte over the cap, so it can never become a frame. The
    // valid frame ahead of it must still be handled.
    pair.client->write(before + QByteArray(MessageEncoding::kMaxFrameBytes + 1, 'x'));
    // The close is observed from the client end. The longer timeout leaves time to push a whole
    // frame's worth of bytes through the socket.
    EXPECT_TRUE(EventWait::until([&] { return pair.client->state() == QAbstractSocket::UnconnectedState; }, 20000));
    // A message may still be waiting in the event queue when the close is seen. Delivering it
    // first makes the count below final.
    EventWait::drainPosted();
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_EQ(m_received.front().payload.value(QStringLiteral("marker")), 7);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("closed"))) << log.lines().first().toStdString();
}

TEST_F(SocketConnectionTest, DecodeFailuresOfOneConnectionDoNotFloodTheLog)
{
    Pair &noisy = connectPair();
    Pair &quiet = connectPair();
    LogRecorder log("trovine.remote");
    send(noisy, QByteArray("not a property list\r\n").repeated(20));
    EXPECT_EQ(actionsUpTo(noisy), QStringList());
    // Twenty frames fail, but the log gets a fixed number of lines for them and one more. The
    // twenty must stay above kLoggedDecodeFailures for this to test anything.
    EXPECT_EQ(log.lines().size(), SocketConnection::kLoggedDecodeFailures + 1);
    send(quiet, "neither\r\n");
    EXPECT_EQ(actionsUpTo(quiet), QStringList());
    // The count belongs to a connection, so the quiet one still gets its line although the noisy
    // one has used up its share.
    EXPECT_EQ(log.lines().size(), SocketConnection::kLoggedDecodeFailures + 2);
}

TEST_F(SocketConnectionTest, FramesReadBeforeTheSocketWentAwayAreStillHandled)
{
    Pair &pair = connectPair();
    bool deleted = false;
    // Taken while the socket is alive, since the second message has to be compared with it after
    // the deletion.
    const LinkClient handle = LinkClient::of(pair.server.data());
    m_onReceived = [&](const Received &r) {
        if (r.payload.value(QStringLiteral("marker")) == 1) {
            // Deletes the socket inside the handler of its own first message, with the second
            // frame sent in the same write. That frame must be handled without touching the socket
            // again.
            delete pair.server.data();
            deleted = true;
        } else {
            // Still the same connection's handle, which reads as gone now.
            EXPECT_TRUE(r.connection == handle);
            // A handle stays equal to others of its connection after the socket has gone, but it
            // gives out a null socket. Code that answers a message therefore has to check for
            // that.
            EXPECT_TRUE(r.connection.isGone());
            EXPECT_EQ(r.connection.socket(), nullptr);
        }
    };
    send(pair, markerFrame(1) + markerFrame(2));
    EXPECT_TRUE(EventWait::until([&] { return m_received.size() == 2; }));
    // Confirms that the deletion took place, so the test cannot pass with the socket still alive.
    EXPECT_TRUE(deleted);
}

} // namespace
