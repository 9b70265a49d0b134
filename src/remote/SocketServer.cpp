/*
 * Listens on a TCP port, publishes it through Bonjour and feeds outgoing messages to the accepted
 * clients, which sit in one list shared by the whole class. A new socket passes admission, joins
 * the list and only then starts reading. Outgoing messages enter a queue per client; flush() moves
 * them to the socket while its buffer is low, and the socket's bytesWritten signal calls flush()
 * again to continue. When a socket disconnects, ended() takes its entry out of the list, so loops
 * that may trigger this run over a copy.
 */
#include "remote/SocketServer.h"

#include "model/Album.h"
#include "model/RemoteAction.h"
#include "model/Track.h"
#include "platform/Bonjour.h"
#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/PreparedLinkMessage.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/SocketController.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <deque>

namespace {

// Published as this computer's name when no host name is set; nothing stored depends on it.
constexpr char kDefaultServiceName[] = "My Computer";

// State messages: a newer one of the same action makes a waiting older one useless.
bool isStateMessage(const QString &action)
{
    // Built once, on the first call, and reused for later lookups.
    static const QSet<QString> kinds = [] {
        QSet<QString> set;
        for (RemoteAction action :
             {RemoteAction::setVolume, RemoteAction::playBackStateChanged, RemoteAction::trackChanged,
              RemoteAction::albumArtChanged, RemoteAction::playerPosition, RemoteAction::remoteSourceChanged,
              RemoteAction::pandoraStationsChanged, RemoteAction::pandoraThumbsUpdated,
              RemoteAction::itunesRatingUpdated, RemoteAction::pandoraStationNameUpdated})
            set.insert(RemoteActions::rawValue(action));
        return set;
    }();
    return kinds.contains(action);
}

// Calls `deliver` for each connection a broadcast reaches: every one (or only `singleClient`)
// whose peer was allowed and that has not closed. The list is copied first, as a delivery may
// drop a connection that reads too slowly.
template <typename Connections, typename Deliver>
void forEachAllowedConnection(const Connections &connections, const std::optional<LinkClient> &singleClient,
                              Deliver deliver)
{
    // The copied shared pointers also keep a dropped Connection alive for the loop. Its client was
    // marked gone by ended(), so the test below skips it if its turn has not come yet.
    const Connections recipients = connections;
    for (const auto &connection : recipients) {
        if (singleClient && !(connection->client == *singleClient))
            continue;
        if (!connection->client.isApproved() || connection->client.isGone())
            continue;
        deliver(*connection);
    }
}

} // namespace

// Per-client state, held by shared pointer so that it can outlive its place in m_connections while
// a copied list is being walked. The socket is a QPointer and reads null once the socket is
// deleted.
struct SocketServer::Connection {
    LinkClient client;
    QPointer<QTcpSocket> socket;
    struct Waiting {
        QString action;
        QByteArray bytes;
        // A message whose bytes may still be in the making: nothing behind it goes first.
        std::shared_ptr<const PreparedLinkMessage> prepared;
        // Fixed when the message is queued and subtracted unchanged when it leaves, so
        // waitingBytes stays balanced. A prepared message queued before it was ready counts 0 on
        // both occasions, whatever size it reaches later.
        qint64 counted = 0; // its share of waitingBytes
    };
    std::deque<Waiting> waiting; // messages not handed to the socket yet
    qint64 waitingBytes = 0;
};

SocketServer::SocketServer(Bonjour &bonjour, QObject *parent)
    : SocketConnection(parent)
    , m_bonjour(bonjour)
    , m_approval(std::make_unique<LinkPeerApproval>())
{
    // The link stays on the local network: never through a proxy the system may name.
    m_listener.setProxy(QNetworkProxy::NoProxy);
    connect(&m_listener, &QTcpServer::newConnection, this, &SocketServer::accept);
    // The request is passed on only for a client in this server's list; a handle that find() does
    // not know is ignored.
    connect(&RemoteActionController::sharedController(), &RemoteActionController::approvalRequested, this,
            [this](const LinkClient &client, const QVariantMap &payload) {
                if (find(client))
                    m_approval->request(client, payload);
            });
}

SocketServer::~SocketServer()
{
    for (const std::shared_ptr<Connection> &connection : std::as_const(m_connections)) {
        if (connection->socket) {
            // Disconnecting first keeps abort() from emitting into ended(), which would remove
            // entries from m_connections while this loop walks it.
            connection->socket->disconnect(this);
            connection->socket->abort();
            delete connection->socket.data();
        }
    }
}

void SocketServer::start()
{
    // Every interface, IPv4 and IPv6; IPv4 alone where the system has no IPv6.
    if (!m_listener.listen(QHostAddress::Any, 0) && !m_listener.listen(QHostAddress::AnyIPv4, 0)) {
        qCWarning(lcRemoteLink).noquote() << "The link server could not listen:" << m_listener.errorString();
        if (m_delegate) {
            // Queued, so the delegate hears of the failure after start() has returned. The error
            // text is captured now, and the delegate is tested again because it may have been
            // cleared by the time the call runs.
            QMetaObject::invokeMethod(
                this,
                [this, error = m_listener.errorString()] {
                    if (m_delegate)
                        m_delegate->netServiceDidFail(m_service, BonjourError::Failed, error);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // The choice goes by type: a value that is not a string gives way to the default name.
    const QVariant hostName = UserDefaults::standard().object(QLatin1String(SocketController::kHostNameKey));
    const QString name =
        hostName.typeId() == QMetaType::QString ? hostName.toString() : QString::fromLatin1(kDefaultServiceName);
    m_publication = m_bonjour.publish(name, serviceType(), BonjourService::kLocalDomain, m_listener.serverPort());
    // Kept as a member because the handlers below, and stop(), pass it to the delegate.
    m_service = m_publication->service();
    connect(m_publication.get(), &BonjourPublication::published, this, [this] {
        if (m_delegate)
            m_delegate->netServiceDidPublish(m_service);
    });
    connect(m_publication.get(), &BonjourPublication::stopped, this, [this] {
        if (m_delegate)
            m_delegate->netServiceDidStop(m_service);
    });
    connect(m_publication.get(), &BonjourPublication::failed, this, [this](BonjourError error, const QString &message) {
        // A missing discovery daemon is said once, where the daemon is reached.
        if (error == BonjourError::Unavailable)
            qCDebug(lcRemoteLink).noquote() << "The link service" << m_service.name << "is not published:"
                                            << bonjourErrorName(error) << message;
        else
            qCWarning(lcRemoteLink).noquote() << "The link service" << m_service.name << "is not published:"
                                              << bonjourErrorName(error) << message;
        if (m_delegate)
            m_delegate->netServiceDidFail(m_service, error, message);
    });
}

void SocketServer::stop()
{
    if (m_stopping)
        return;
    // Set before anything is closed: a repeated stop() returns early, and accept() aborts sockets
    // that still come in.
    m_stopping = true;
    if (m_publication) {
        // With a publication, the delegate is told through its stopped signal; without one, the
        // queued call below takes that part.
        m_publication->stop();
    } else {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_delegate)
                    m_delegate->netServiceDidStop(m_service);
            },
            Qt::QueuedConnection);
    }
    // Copied because disconnectFromHost() can emit disconnected at once when nothing is left to
    // write, and ended() then shortens m_connections. Unlike abort(), it lets bytes already in the
    // socket's buffer go out; messages still in a Connection's own queue stay behind, as flush()
    // writes only in ConnectedState.
    const QList<std::shared_ptr<Connection>> connections = m_connections;
    for (const std::shared_ptr<Connection> &connection : connections) {
        if (connection->socket)
            connection->socket->disconnectFromHost();
    }
    m_listener.close();
}

void SocketServer::accept()
{
    // One newConnection signal may stand for several pending sockets, so the loop runs until none
    // is left.
    while (QTcpSocket *socket = m_listener.nextPendingConnection()) {
        socket->setParent(this);
        // Small messages go out at once.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->client = LinkClient::of(socket);
        connection->client.setRole(LinkClient::Role::AcceptedByServer);
        qCInfo(lcRemoteLink).noquote() << "accepted new socket:" << connection->client.peerAddress();
        // Refused sockets are aborted before any handler is connected or an entry is listed, so
        // ended() never sees them.
        if (m_stopping || !m_approval->admit(connection->client)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_connections.append(connection);
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { ended(socket); });
        // An error that leaves the socket unconnected ends the entry too. If disconnected follows
        // for the same socket, ended() finds no match and does nothing.
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            if (socket->state() == QAbstractSocket::UnconnectedState)
                ended(socket);
        });
        // Captures the client handle rather than a Connection pointer: once the entry has left the
        // list, find() returns null and a late signal has no effect.
        connect(socket, &QIODevice::bytesWritten, this, [this, client = connection->client] {
            if (Connection *c = find(client))
                flush(*c);
        });
        // Comes last, since a message read from this socket may lead to an approval request or an
        // answer, and both look the client up with find().
        startReading(socket);
    }
}

void SocketServer::ended(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i]->socket == socket) {
            qCInfo(lcRemoteLink).noquote() << "socket did disconnect from server -" << m_connections[i]->client.peerAddress();
            // Marked before removal, so a broadcast still walking its copied list sees the client
            // as gone.
            m_connections[i]->client.markGone();
            m_connections.removeAt(i);
            // Deferred, because this runs inside a signal of the very socket being deleted.
            socket->deleteLater();
            return;
        }
    }
}

QList<LinkClient> SocketServer::connectedSockets() const
{
    QList<LinkClient> clients;
    for (const std::shared_ptr<Connection> &connection : m_connections)
        clients.append(connection->client);
    return clients;
}

SocketServer::Connection *SocketServer::find(const LinkClient &client) const
{
    for (const std::shared_ptr<Connection> &connection : m_connections) {
        if (connection->client == client)
            return connection.get();
    }
    return nullptr;
}

// Sums both stages of sending: with 100,000 bytes in the socket's buffer and 50,000 in the queue
// the result is 150,000. An unknown client gives 0.
qint64 SocketServer::unsentBytes(const LinkClient &client) const
{
    const Connection *connection = find(client);
    if (!connection || !connection->socket)
        return 0;
    return connection->socket->bytesToWrite() + connection->waitingBytes;
}

void SocketServer::send(Connection &connection, const QString &action, const QByteArray &bytes)
{
    queue(connection, action, bytes, nullptr);
}

// The new message always joins the end of the queue, even when it replaces an older one. With
// volume 10 and then an answer waiting, a new volume 20 leaves the answer first and volume 20
// behind it.
void SocketServer::queue(Connection &connection, const QString &action, const QByteArray &bytes,
                         const std::shared_ptr<const PreparedLinkMessage> &prepared)
{
    Connection::Waiting message{action, bytes, prepared, 0};
    message.counted = prepared ? (prepared->isReady() ? prepared->bytes().size() : 0) : bytes.size();
    if (isStateMessage(message.action)) {
        // Latest wins: an older waiting message of this kind is dropped.
        for (auto it = connection.waiting.begin(); it != connection.waiting.end(); ++it) {
            if (it->action == message.action) {
                connection.waitingBytes -= it->counted;
                connection.waiting.erase(it);
                // One match is enough: each state message removes its predecessor on entry, so at
                // most one per action is ever waiting.
                break;
            }
        }
    }
    connection.waitingBytes += message.counted;
    connection.waiting.push_back(std::move(message));
    flush(connection);
    // Tested after flush(), which may have moved bytes from the queue to the socket; the sum
    // covers both places. The limit is 64 MiB, or 67,108,864 bytes, and reaching it exactly is
    // still allowed.
    if (connection.socket && connection.socket->bytesToWrite() + connection.waitingBytes > kMaxUnsentBytes)
        drop(connection, "it does not read what is sent to it");
}

// Runs after queuing, on bytesWritten and from flushWaiting(), and stops at whichever comes first:
// an empty queue, a full enough socket, an unready message or a failed write.
void SocketServer::flush(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The mark is tested before a write, and messages are never split. With 200 KiB buffered, a 5
    // MiB message still goes in whole; the next one waits until the buffer falls below 256 KiB.
    while (!connection.waiting.empty() && socket->bytesToWrite() < kSocketHighWater) {
        // Stopping here, rather than skipping ahead, keeps the order of messages. A later
        // flushWaiting() resumes once the bytes exist.
        if (connection.waiting.front().prepared && !connection.waiting.front().prepared->isReady())
            return;
        // Taken off the queue and out of waitingBytes before the write, so its bytes are not
        // counted both there and in the socket's bytesToWrite().
        const Connection::Waiting next = std::move(connection.waiting.front());
        connection.waiting.pop_front();
        connection.waitingBytes -= next.counted;
        const QByteArray &bytes = next.prepared ? next.prepared->bytes() : next.bytes;
        if (bytes.isEmpty())
            continue;
        if (socket->write(bytes) < 0) {
            qCWarning(lcRemoteLink).noquote() << "Writing" << next.action << "to" << connection.client.peerAddress()
                                              << "failed:" << socket->errorString();
            return;
        }
    }
}

void SocketServer::flushWaiting()
{
    const QList<std::shared_ptr<Connection>> connections = m_connections;
    for (const std::shared_ptr<Connection> &connection : connections) {
        flush(*connection);
        // The limit is tested again because a prepared message that counted 0 in the queue adds
        // its real size once it is in the socket's buffer.
        if (connection->socket && connection->socket->bytesToWrite() + connection->waitingBytes > kMaxUnsentBytes)
            drop(*connection, "it does not read what is sent to it");
    }
}

void SocketServer::drop(Connection &connection, const char *reason)
{
    qCWarning(lcRemoteLink).noquote() << "The client at" << connection.client.peerAddress() << "is dropped:" << reason;
    connection.waiting.clear();
    connection.waitingBytes = 0;
    // Must stay the last step: abort() can emit disconnected, and ended() then removes the entry,
    // which may destroy this Connection if no copied list holds it.
    if (connection.socket)
        connection.socket->abort();
}

void SocketServer::broadcastMessage(const QString &action, const std::optional<QVariantMap> &payload,
                                    const std::optional<LinkClient> &singleClient)
{
    if (m_connections.isEmpty())
        return;
    // Works on a copy so that the client name can be added without touching the caller's map. A
    // message without a payload stays without one, even for trackChanged.
    std::optional<QVariantMap> sent = payload;
    if (sent && action == RemoteActions::rawValue(RemoteAction::trackChanged)) {
        if (const QString name = SocketController::sharedController().remoteClientName(); !name.isNull())
            sent->insert(QLatin1String(RemoteKeys::kClientName), name);
    }
    // The count takes in listed connections that are not approved and will be passed over below.
    qCDebug(lcRemoteLink).noquote() << "sending message to" << m_connections.size() << "client(s)";
    // Encoded once for all recipients; an empty result means there is nothing to send.
    const QByteArray bytes = messageBytes(action, sent);
    if (bytes.isEmpty())
        return;
    forEachAllowedConnection(m_connections, singleClient,
                             [&](Connection &connection) { send(connection, action, bytes); });
}

void SocketServer::broadcastPrepared(const std::shared_ptr<const PreparedLinkMessage> &message,
                                     const std::optional<LinkClient> &singleClient)
{
    if (m_connections.isEmpty() || !message)
        return;
    forEachAllowedConnection(m_connections, singleClient, [&](Connection &connection) {
        // The byte array stays empty because flush() reads the bytes from the prepared message,
        // which the recipients' queues share.
        queue(connection, message->action(), QByteArray(), message);
    });
}

// The common path of the targeted answers below. It needs the client to be listed, approved and
// still connected, and otherwise returns without encoding the payload.
void SocketServer::sendTo(const LinkClient &client, const QString &action, const QVariantMap &payload)
{
    Connection *connection = find(client);
    if (!connection || !client.isApproved() || client.isGone())
        return;
    const QByteArray bytes = messageBytes(action, payload);
    if (!bytes.isEmpty())
        send(*connection, action, bytes);
}

void SocketServer::broadcastRemoteSearch(const QVariantMap &results, const LinkClient &client)
{
    sendTo(client, RemoteActions::rawValue(RemoteAction::processSearchResults), results);
}

void SocketServer::broadcastAlertToClient(const QVariantMap &alert, const LinkClient &client)
{
    sendTo(client, RemoteActions::rawValue(RemoteAction::showAlert), alert);
}

void SocketServer::broadcastRemoteiTunesAlbumKey(const std::shared_ptr<Album> &album, const LinkClient &client)
{
    // A null album sends nothing, so the client gets no reply from this call; the track variant
    // below behaves the same way.
    if (album) {
        sendTo(client, RemoteActions::rawValue(RemoteAction::processRemoteiTunesSearchAlbum),
               {{QLatin1String(RemoteKeys::kAlbumDictionary), album->albumToDictionary(true)}});
    }
}

void SocketServer::broadcastRemoteiTunesTrackKey(const std::shared_ptr<Track> &track, const LinkClient &client)
{
    if (track) {
        sendTo(client, RemoteActions::rawValue(RemoteAction::processRemoteiTunesSearchTrack),
               {{QLatin1String(RemoteKeys::kTrackDictionary), track->trackToDictionary()}});
    }
}

// If several clients share an address, the one accepted earliest wins, as the list keeps the order
// of acceptance. Without a match the result is a default-constructed LinkClient.
LinkClient SocketServer::getClientSocketFromAddress(const QString &address) const
{
    for (const std::shared_ptr<Connection> &connection : m_connections) {
        if (connection->client.isApproved() && !connection->client.isGone()
            && connection->client.peerAddress() == address)
            return connection->client;
    }
    return {};
}
