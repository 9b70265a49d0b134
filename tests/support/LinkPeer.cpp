/*
 * One end of a TCP link that turns the bytes it gets into a list of decoded messages. The socket
 * comes from connectTo(), which owns it, or from the first connection that listen() takes; both
 * are then used through m_socket. The readyRead signal and the calls that ask for messages meet in
 * readAvailable(), which fills m_received.
 */
#include "support/LinkPeer.h"

#include "model/MessageEncoding.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

LinkPeer::LinkPeer() = default;

LinkPeer::~LinkPeer()
{
    // This is QObject's disconnect(): it cuts the signals and does not close the link. The lambdas
    // hold `this` and must not run while the members are being destroyed.
    if (m_socket)
        m_socket->disconnect();
}

bool LinkPeer::connectTo(quint16 port, const QHostAddress &address)
{
    m_owned = std::make_unique<QTcpSocket>();
    m_socket = m_owned.get();
    QObject::connect(m_socket, &QIODevice::readyRead, [this] { readAvailable(); });
    m_socket->connectToHost(address, port);
    const bool up = EventWait::until([this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    if (up)
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return up;
}

bool LinkPeer::listen()
{
    if (!m_server.listen(QHostAddress::LocalHost))
        return false;
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        // The socket belongs to m_server, so m_owned stays empty on this path.
        QTcpSocket *socket = m_server.nextPendingConnection();
        if (m_socket || !socket)
            return;
        m_socket = socket;
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(m_socket, &QIODevice::readyRead, [this] { readAvailable(); });
        // Bytes may have arrived before readyRead was connected, and no signal would come again
        // for those alone.
        readAvailable();
    });
    return true;
}

bool LinkPeer::waitForClient()
{
    return EventWait::until([this] { return m_socket != nullptr; });
}

bool LinkPeer::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void LinkPeer::send(const QString &action, const QVariantMap &payload)
{
    sendRaw(MessageEncoding::encodeMessage({{"action", action}, {"payload", payload}}));
}

void LinkPeer::sendRaw(const QByteArray &bytes)
{
    ASSERT_TRUE(m_socket);
    m_socket->write(bytes);
    m_socket->flush();
}

void LinkPeer::pauseReading()
{
    m_paused = true;
    // Qt reads what the kernel holds into its own buffer unless it is bounded.
    if (m_socket)
        m_socket->setReadBufferSize(1);
}

void LinkPeer::resumeReading()
{
    m_paused = false;
    if (m_socket) {
        // 0 lifts the bound. What is already buffered is read at once and does not wait for
        // another signal.
        m_socket->setReadBufferSize(0);
        readAvailable();
    }
}

void LinkPeer::readAvailable()
{
    if (m_paused || !m_socket)
        return;
    m_frames.append(m_socket->readAll());
    // One read may hold several frames or end within one, so frames are taken until no whole one
    // is left.
    while (const std::optional<QByteArray> frame = m_frames.takeFrame()) {
        const MessageEncoding::DecodedMessage message = MessageEncoding::decodeMessage(*frame);
        EXPECT_EQ(message.outcome, MessageEncoding::DecodedMessage::Outcome::Message) << qPrintable(message.error);
        // A frame that does not decode fails the test but is still appended, so the list keeps one
        // element for each frame.
        m_received.append(message.message);
    }
}

QList<QVariantMap> LinkPeer::received()
{
    readAvailable();
    return m_received;
}

QStringList LinkPeer::receivedActions()
{
    QStringList actions;
    for (const QVariantMap &message : received())
        actions.append(message.value("action").toString());
    return actions;
}

bool LinkPeer::waitForMessages(int count)
{
    return EventWait::until([&] {
        readAvailable();
        return m_received.size() >= count;
    });
}

bool LinkPeer::waitForClose()
{
    // A peer that never had a socket counts as closed.
    return EventWait::until([this] { return !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState; });
}

void LinkPeer::close()
{
    if (m_socket)
        m_socket->abort();
}
