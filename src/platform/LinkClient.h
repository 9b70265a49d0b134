#pragma once

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

class QAbstractSocket;
class QHostAddress;

// A handle of one connection of the remote link: a client linked to our server, or our own
// connection to the server we control. Every place that names "the client" of a request or
// of an answer holds one of these, never the peer's address text: two clients behind one
// address stay apart, and an answer can only reach the connection the request came in on.
//
// A small value: copyable and comparable (equal when they name the same connection; two
// empty handles are equal). Copies may be kept on a worker and handed back to the main
// thread; the state readers below are safe from any thread. The socket itself is reached on
// the main thread only.
//
// States, written by the link's transport on the main thread:
//   - role: what the connection is to this Mac (accepted by our server, or our connection
//     to a server);
//   - approved: the user allowed the peer of a connection our server accepted;
//   - retired: a server connection that a newer one replaced;
//   - gone: the connection closed (or its socket was destroyed). A gone handle stays valid
//     and keeps its role and approval; only the socket is out of reach.
class LinkClient
{
public:
    enum class Role { Unknown, AcceptedByServer, ServerConnection };

    // The empty handle: no connection (gone, no role).
    LinkClient() = default;

    // The handle of `socket`: the same one on every call for the same connection, made on the
    // first. A socket that closed and connected again gets a new handle; the old ones stay
    // gone. Null gives the empty handle. Main thread.
    static LinkClient of(QAbstractSocket *socket);

    bool isNull() const { return !m_state; }
    bool isGone() const;
    Role role() const;
    bool isApproved() const;
    bool isRetired() const;

    // A connection our server accepted and whose peer the user allowed.
    bool isApprovedClient() const { return role() == Role::AcceptedByServer && isApproved(); }
    // Our connection to the server we control, still open and not replaced.
    bool isCurrentServer() const { return role() == Role::ServerConnection && !isGone() && !isRetired(); }

    // The connection's socket; null once gone. Main thread.
    QAbstractSocket *socket() const;
    // The peer's address as text (one form for IPv4 peers on either kind of listener),
    // taken when the handle was made; for console lines and the approval prompt.
    QString peerAddress() const;

    // The one text form of an address on the link: an IPv4 peer seen by a dual-stack
    // listener (::ffff:a.b.c.d) reads as a.b.c.d, as the peer itself reports it.
    static QString addressText(const QHostAddress &address);

    // Written by the transport. Main thread.
    void setRole(Role role) const;
    void setApproved(bool approved) const;
    void retire() const;
    void markGone() const;

    // While held, the link's read path hands on no message of this connection; the ones
    // that arrive wait, in order, until every hold was released. Main thread.
    void holdReading() const;
    void releaseReading() const;
    bool isReadingHeld() const;

    friend bool operator==(const LinkClient &a, const LinkClient &b) { return a.m_state == b.m_state; }

    struct State;

private:
    explicit LinkClient(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;

    friend class LinkReadPathAccess;
};

// The read path's hook into a handle: it is told when the last hold is released.
class LinkReadPathAccess
{
public:
    static void setReleaseHandler(const LinkClient &client, std::function<void()> handler);
};

Q_DECLARE_METATYPE(LinkClient)
