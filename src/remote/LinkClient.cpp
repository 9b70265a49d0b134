#include "remote/LinkClient.h"

#include <QAbstractSocket>
#include <QPointer>
#include <atomic>

struct LinkClient::State {
    QPointer<QIODevice> connection;
    std::atomic<bool> gone{false};
};

namespace {

// Rides on the connection as its child, so every handle made from one connection shares one
// state, and marks that state gone when the connection closes or is destroyed.
class LinkClientAnchor : public QObject
{
public:
    explicit LinkClientAnchor(QIODevice *connection)
        : QObject(connection)
        , state(std::make_shared<LinkClient::State>())
    {
        state->connection = connection;
        const auto markGone = [state = state] { state->gone.store(true); };
        connect(connection, &QIODevice::aboutToClose, this, markGone);
        if (auto *socket = qobject_cast<QAbstractSocket *>(connection))
            connect(socket, &QAbstractSocket::disconnected, this, markGone);
    }
    ~LinkClientAnchor() override { state->gone.store(true); }

    const std::shared_ptr<LinkClient::State> state;
};

} // namespace

LinkClient LinkClient::forConnection(QIODevice *connection)
{
    if (!connection)
        return {};
    const auto anchors = connection->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    for (QObject *child : anchors) {
        auto *anchor = dynamic_cast<LinkClientAnchor *>(child);
        if (!anchor)
            continue;
        if (!anchor->state->gone.load())
            return LinkClient(anchor->state);
        // The socket was closed and opened again: a new client.
        delete anchor;
        break;
    }
    const auto *socket = qobject_cast<const QAbstractSocket *>(connection);
    if (!connection->isOpen() || (socket && socket->state() != QAbstractSocket::ConnectedState)) {
        // Still somebody on the link, not this Mac: a client already gone.
        auto state = std::make_shared<State>();
        state->gone.store(true);
        return LinkClient(std::move(state));
    }
    return LinkClient((new LinkClientAnchor(connection))->state);
}

bool LinkClient::isGone() const
{
    return !m_state || m_state->gone.load();
}

QIODevice *LinkClient::connection() const
{
    if (isGone())
        return nullptr;
    QIODevice *connection = m_state->connection.data();
    if (!connection || !connection->isOpen())
        return nullptr;
    if (auto *socket = qobject_cast<QAbstractSocket *>(connection);
        socket && socket->state() != QAbstractSocket::ConnectedState)
        return nullptr;
    return connection;
}
