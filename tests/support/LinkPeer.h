#pragma once

#include "remote/LinkFrameReader.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

#include <memory>

// The other end of our link in tests: a peer that links to our server (connectTo) or serves
// our client (listen, then the client connects to port()), writes messages as a real peer
// would and reads what arrives (one property list a frame, frames ending in CR LF).
class LinkPeer
{
public:
    LinkPeer();
    ~LinkPeer();

    // Links to a server on 127.0.0.1 (or `address`); false when it did not connect.
    bool connectTo(quint16 port, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    // Serves: listens on 127.0.0.1 and takes the first connection that comes.
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    bool accepted() const { return m_socket != nullptr; }
    // Waits (bounded) until a client linked to this peer.
    bool waitForClient();

    QTcpSocket *socket() const { return m_socket; }
    bool isConnected() const;

    // Writes {"action": action, "payload": payload}.
    void send(const QString &action, const QVariantMap &payload = {});
    void sendRaw(const QByteArray &bytes);
    // Stops reading (the socket's buffer and the kernel's fill up, so the other end's writes
    // back up), and reads again.
    void pauseReading();
    void resumeReading();

    // The messages received so far, in order ({"action", "payload"}).
    QList<QVariantMap> received();
    QStringList receivedActions();
    // Waits (bounded) until `count` messages in all have arrived.
    bool waitForMessages(int count);
    // Waits (bounded) until the connection closed.
    bool waitForClose();
    void close();

private:
    void readAvailable();

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    std::unique_ptr<QTcpSocket> m_owned;
    LinkFrameReader m_frames;
    QList<QVariantMap> m_received;
    bool m_paused = false;
};
