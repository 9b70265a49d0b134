/*
 * Ties a shared state record to each socket connection and lets small handles read and change it.
 * LinkClient::of() stores the record in an anchor object parented to the socket, so later calls
 * find the same one, and the anchor marks it gone when the connection ends. Handles share
 * ownership of the record, which therefore outlives the socket. The setters silently do nothing on
 * an empty handle.
 */
#include "platform/LinkClient.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QPointer>

#include <atomic>

struct LinkClient::State {
    QPointer<QAbstractSocket> socket; // main thread only
    // Not atomic, yet readable from a worker: it is written only in of(), before the first handle
    // is given out.
    QString peerAddress;
    std::atomic<int> role{int(Role::Unknown)};
    std::atomic<bool> approved{false};
    std::atomic<bool> retired{false};
    std::atomic<bool> gone{false};
    int readHolds = 0;                     // main thread only
    std::function<void()> releaseHandler;  // main thread only
};

namespace {

// Lives as a child of the socket: it keeps the socket's handle state and marks it gone when
// the socket disconnects or is destroyed.
class LinkClientAnchor : public QObject
{
public:
    LinkClientAnchor(QAbstractSocket *socket, std::shared_ptr<LinkClient::State> state)
        : QObject(socket)
        , m_state(std::move(state))
    {
        // The class has no Q_OBJECT, so findChild() cannot tell it from other QObject children;
        // the name alone picks it out and must stay unique among them.
        setObjectName(QLatin1String(kName));
        connect(socket, &QAbstractSocket::disconnected, this, [this] { m_state->gone = true; });
    }
    ~LinkClientAnchor() override { m_state->gone = true; }

    static constexpr char kName[] = "trovineLinkClient";
    const std::shared_ptr<LinkClient::State> m_state;
};

} // namespace

LinkClient LinkClient::of(QAbstractSocket *socket)
{
    if (!socket)
        return {};
    if (auto *anchor = socket->findChild<LinkClientAnchor *>(QLatin1String(LinkClientAnchor::kName),
                                                            Qt::FindDirectChildrenOnly)) {
        // A socket that closed and connected again is somebody new: the old handles stay gone.
        if (!anchor->m_state->gone || socket->state() != QAbstractSocket::ConnectedState)
            return LinkClient(anchor->m_state);
        // Must go before the new anchor is made, or a later lookup by name could return the old
        // one.
        delete anchor;
    }
    auto state = std::make_shared<State>();
    state->socket = socket;
    // Qt knows the peer only while connected, so a handle made earlier keeps an empty text.
    state->peerAddress = addressText(socket->peerAddress());
    state->gone = socket->state() == QAbstractSocket::UnconnectedState && !socket->isOpen();
    new LinkClientAnchor(socket, state);
    return LinkClient(std::move(state));
}

QString LinkClient::addressText(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString();
    return address.toString();
}

bool LinkClient::isGone() const
{
    return !m_state || m_state->gone.load();
}

LinkClient::Role LinkClient::role() const
{
    return m_state ? Role(m_state->role.load()) : Role::Unknown;
}

bool LinkClient::isApproved() const
{
    return m_state && m_state->approved.load();
}

bool LinkClient::isRetired() const
{
    return m_state && m_state->retired.load();
}

QAbstractSocket *LinkClient::socket() const
{
    // Checked first because a disconnected socket object can still exist, and may since serve a
    // newer connection.
    if (!m_state || m_state->gone.load())
        return nullptr;
    return m_state->socket.data();
}

QString LinkClient::peerAddress() const
{
    return m_state ? m_state->peerAddress : QString();
}

void LinkClient::setRole(Role role) const
{
    if (m_state)
        m_state->role = int(role);
}

void LinkClient::setApproved(bool approved) const
{
    if (m_state)
        m_state->approved = approved;
}

void LinkClient::retire() const
{
    if (m_state)
        m_state->retired = true;
}

void LinkClient::markGone() const
{
    if (m_state)
        m_state->gone = true;
}

void LinkClient::holdReading() const
{
    if (m_state)
        ++m_state->readHolds;
}

void LinkClient::releaseReading() const
{
    // An unmatched release is ignored, so the count never drops below zero.
    if (!m_state || m_state->readHolds == 0)
        return;
    // With two holds, the first release leaves 1 and calls nothing; the second reaches 0 and runs
    // the handler before returning, with isReadingHeld() already false.
    if (--m_state->readHolds == 0 && m_state->releaseHandler)
        m_state->releaseHandler();
}

bool LinkClient::isReadingHeld() const
{
    return m_state && m_state->readHolds > 0;
}

// A later handler replaces the earlier one. The state owns it, so a handler that captures a
// LinkClient of the same connection would keep that state alive.
void LinkReadPathAccess::setReleaseHandler(const LinkClient &client, std::function<void()> handler)
{
    if (client.m_state)
        client.m_state->releaseHandler = std::move(handler);
}
