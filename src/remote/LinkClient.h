#pragma once

#include <QIODevice>
#include <memory>

// One client of the remote link, as this Mac's server holds it: the one who asked for
// something, so that an answer or an alert goes back to that client and no other. A client is
// named by its connection, never by an address text a peer wrote.
//
// A small value: copy it freely, hold it on any thread, hand it back to the main thread. All
// copies made from one connection are the same client (equal); the empty handle, the default,
// stands for "nobody on the link" (a request made on this Mac) and equals only another empty
// one. Once its connection has closed or gone, a handle reads as gone for good, even if the
// socket object is reused.
class LinkClient
{
public:
    LinkClient() = default;

    // The client whose link connection is `connection` (not owned; it must live on the main
    // thread). Every call for the same open connection answers an equal handle; a closed one
    // gives a handle already gone (never the empty one). Null gives the empty handle. Main
    // thread.
    static LinkClient forConnection(QIODevice *connection);

    bool isEmpty() const { return !m_state; }
    // Empty, or its connection closed, disconnected or destroyed. Any thread.
    bool isGone() const;
    // The connection while the client is not gone, else null. Main thread.
    QIODevice *connection() const;

    friend bool operator==(const LinkClient &a, const LinkClient &b) { return a.m_state == b.m_state; }
    friend bool operator!=(const LinkClient &a, const LinkClient &b) { return !(a == b); }

    struct State;

private:
    explicit LinkClient(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<State> m_state;
};
