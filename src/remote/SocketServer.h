#pragma once

#include "platform/BonjourService.h"
#include "platform/LinkClient.h"
#include "remote/SocketConnection.h"

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QVariantMap>

#include <memory>
#include <optional>

class Album;
class Bonjour;
class BonjourPublication;
class LinkPeerApproval;
class PreparedLinkMessage;
class QTcpSocket;
class Track;

// What the server reports to the link controller, on the main thread.
class SocketServerDelegate
{
public:
    virtual ~SocketServerDelegate() = default;
    // The link's service stands on the network under the asked name.
    virtual void netServiceDidPublish(const BonjourService &service) = 0;
    // The service was withdrawn after stop().
    virtual void netServiceDidStop(const BonjourService &service) = 0;
    // Listening or publishing failed, or the service went (the name taken on the network:
    // NameInUse; the discovery daemon gone: DaemonGone). Nothing else follows but stop().
    virtual void netServiceDidFail(const BonjourService &service, BonjourError error, const QString &message)
    {
        Q_UNUSED(service)
        Q_UNUSED(error)
        Q_UNUSED(message)
    }
};

// The serving Mac's half of the link: listens on a port the system picks, on every local
// interface (IPv4 and IPv6), publishes the link's service under this Mac's "Host Name"
// through the Bonjour layer, and keeps the accepted client connections in the order they came.
// Every accepted connection goes through the link's read path (SocketConnection) with a
// LinkClient handle of role AcceptedByServer.
//
// Nothing is carried out for a connection, and nothing is sent to it, until the user allowed
// its peer (LinkPeerApproval): its first "requestBroadcast" names the peer and asks.
//
// Sending: every message is written once as bytes and handed to each recipient. A recipient
// that does not read keeps its own queue: waiting state messages (volume, play state, track,
// art, position, sources, stations, thumbs, rating, station name) are replaced by the latest
// of their kind; answers wait in order; past kMaxUnsentBytes of unsent bytes the client is
// dropped. The other clients are never held up by a slow one.
//
// Console lines (category "trovine.remote"): a failed listen, "accepted new socket: " +
// address, "socket did disconnect from server - " + address, "sending message to " + count +
// " client(s)".
//
// Main thread only.
class SocketServer : public SocketConnection
{
    Q_OBJECT

public:
    // Unsent bytes a client may have before it is dropped.
    static constexpr qint64 kMaxUnsentBytes = 64LL * 1024 * 1024;
    // Bytes handed to a socket beyond which further messages wait in its queue.
    static constexpr qint64 kSocketHighWater = 256 * 1024;

    // `bonjour` is not owned and must outlive the server.
    explicit SocketServer(Bonjour &bonjour, QObject *parent = nullptr);
    ~SocketServer() override;

    void setServerDelegate(SocketServerDelegate *delegate) { m_delegate = delegate; }
    SocketServerDelegate *serverDelegate() const { return m_delegate; }

    // Listens and publishes. A second call while listening writes a line and changes nothing.
    void start();
    // Withdraws the service and closes every connection and the listener; the delegate hears
    // netServiceDidStop once the service is withdrawn (at once when none was published).
    void stop();

    // The listening port (0 before start or after a failed listen).
    quint16 port() const { return m_listener.serverPort(); }
    // The published (or asked) service.
    BonjourService service() const { return m_service; }

    // The accepted connections still in the list, in order of acceptance.
    QList<LinkClient> connectedSockets() const;

    // Writes {"action": action, "payload": payload} to every approved, connected client, or
    // to `singleClient` alone: a single client that is gone or not approved gets nothing, and
    // nobody else does either. "trackChanged" carries "ClientName" = the playback controller's
    // remoteClientName while it has one (replacing any given).
    void broadcastMessage(const QString &action, const std::optional<QVariantMap> &payload,
                          const std::optional<LinkClient> &singleClient = std::nullopt);
    // The same for a message whose bytes may still be in the making: each recipient gets it in
    // its place among the messages sent to it, once ready (see flushWaiting).
    void broadcastPrepared(const std::shared_ptr<const PreparedLinkMessage> &message,
                           const std::optional<LinkClient> &singleClient = std::nullopt);
    // Writes what waited for a prepared message that is ready now.
    void flushWaiting();
    // The targeted answers, to `client` only.
    void broadcastRemoteSearch(const QVariantMap &results, const LinkClient &client);
    void broadcastAlertToClient(const QVariantMap &alert, const LinkClient &client);
    void broadcastRemoteiTunesAlbumKey(const std::shared_ptr<Album> &album, const LinkClient &client);
    void broadcastRemoteiTunesTrackKey(const std::shared_ptr<Track> &track, const LinkClient &client);

    // The first listed, approved and connected client whose peer address reads `address`.
    LinkClient getClientSocketFromAddress(const QString &address) const;

    // Bytes written to `client` and not yet handed to the network, with its queue.
    qint64 unsentBytes(const LinkClient &client) const;

    LinkPeerApproval &approval() { return *m_approval; }

private:
    struct Connection;

    void accept();
    void ended(QTcpSocket *socket);
    Connection *find(const LinkClient &client) const;
    void send(Connection &connection, const QString &action, const QByteArray &bytes);
    // Queues `bytes`, or `prepared` when given, and writes what may go.
    void queue(Connection &connection, const QString &action, const QByteArray &bytes,
               const std::shared_ptr<const PreparedLinkMessage> &prepared);
    void flush(Connection &connection);
    void drop(Connection &connection, const char *reason);
    void sendTo(const LinkClient &client, const QString &action, const QVariantMap &payload);

    Bonjour &m_bonjour;
    SocketServerDelegate *m_delegate = nullptr;
    QTcpServer m_listener;
    std::unique_ptr<BonjourPublication> m_publication;
    BonjourService m_service;
    QList<std::shared_ptr<Connection>> m_connections;
    std::unique_ptr<LinkPeerApproval> m_approval;
    bool m_stopping = false;
};
