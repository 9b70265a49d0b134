#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class QAbstractSocket;

// The common base of the link's two ends, the socket client and the socket server. It holds
// the service type under which servers are published and browsed, and it is where every
// message received on the link enters the program:
//
//   bytes of a socket -> frames (LinkFrameReader: up to and including CR LF, the two bytes
//   dropped) -> decode (MessageEncoding::decodeMessage) ->
//   RemoteActionController::handleRemoteMessage(message, the socket's LinkClient handle)
//
// A frame that does not decode leaves one console line ("trovine.remote"; at most a few per
// connection, so a peer cannot flood the log) and is dropped; a property list whose top value
// is no dictionary is dropped without a line; the socket keeps reading in every case. A frame
// growing past MessageEncoding::kMaxFrameBytes without its CR LF closes its connection (with
// a line); nothing of it is handed on. Frames that were complete before a socket went away
// are still handed on, with the connection's handle, which then reads as gone.
//
// Order and turns: each frame is handled in a turn of its own of the main thread's event
// loop, so a burst of messages does not starve the interface. The frames of one socket are
// handled in the order they arrived, each only after the handling of the one before has
// returned; sockets with frames waiting take turns. Handlers never overlap: while one runs
// (also while it runs a nested event loop, a modal alert say) no other link message of any
// socket is handled; the bytes that arrive meanwhile are gathered, up to a bound, and then
// left in the connection, so a fast sender is slowed down by TCP rather than by memory.
// While a connection's reading is held (LinkClient::holdReading), none of its frames is
// handed on; the other connections go on.
class SocketConnection : public QObject
{
    Q_OBJECT

public:
    // The link's DNS-SD service type, in the domain "local".
    static constexpr char kServiceType[] = "_Trovine._tcp.";
    // Frames that do not decode leave a console line each, up to this many per connection;
    // one more line says that the rest go without.
    static constexpr int kLoggedDecodeFailures = 5;

    explicit SocketConnection(QObject *parent = nullptr);

    QString serviceType() const { return m_serviceType; }

    // The wire form of {"action": action, "payload": payload} (no "payload" key without one),
    // framed for writing; empty, with a console line, when it cannot be written as a property
    // list (nothing is sent then).
    static QByteArray messageBytes(const QString &action, const std::optional<QVariantMap> &payload);

    // Starts the read cycle of a connected link socket (not owned; it must live on the main
    // thread). It lasts until the socket is destroyed; a second call for the same socket
    // changes nothing. Main thread.
    void startReading(QAbstractSocket *socket);

private:
    const QString m_serviceType;
};
