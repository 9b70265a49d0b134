/*
 * Serves canned or computed HTTP/1.1 replies on a loopback port from a thread of its own, one
 * request per connection. The constructor starts that thread and has it open the listener; an
 * accepted connection gets an Exchange, which gathers the request, records it, asks ServerState
 * for a handler, writes the reply and closes. Routes, the gate, the records and the port sit in
 * one ServerState behind a mutex, because tests use them from their own threads while exchanges
 * run. A record keeps changing after its request arrived, as body bytes go out and the connection
 * ends, and the waiting methods watch the records for that.
 */
#include "support/FakeHttpServer.h"

#include "support/EventWait.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

constexpr qsizetype kMaxRequestHeadBytes = 64 * 1024;
constexpr qint64 kGeneratedPieceBytes = 64 * 1024;
// A generated body is topped up only while less than this waits in the socket's buffer, so
// what the server has "sent" stays close to what the client has taken.
constexpr qint64 kMaxQueuedBytes = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray headerValue(const FakeHttpServer::Headers &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool hasHeader(const FakeHttpServer::Headers &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Routes and records, shared by the test's threads and the server's thread.
struct ServerState {
    struct Route {
        QByteArray method{};
        QString path{};
        QList<QPair<QString, QString>> queryItems{}; // empty: any query
        FakeHttpServer::Handler handler{};

        bool narrowed() const { return !queryItems.isEmpty(); }

        bool matches(const FakeHttpServer::Request &request) const
        {
            if (request.method != method || request.path != path)
                return false;
            // Extra items in the request do no harm: a route for q=abc also matches
            // ?q=abc&limit=5. With no items wanted, all_of holds at once and the query is ignored.
            return std::all_of(queryItems.cbegin(), queryItems.cend(),
                               [&](const auto &item) { return request.queryItems.contains(item); });
        }
    };

    // Where a request's record is, for the updates that follow it. Records may be cleared
    // under a running exchange; updates to a cleared record are dropped.
    struct RecordRef {
        qsizetype index = -1;
        // Example: an exchange holds index 2 of generation 0, the test clears, and new requests
        // fill index 2 again under generation 1; the old exchange's update is then dropped instead
        // of marking the wrong request.
        quint64 generation = 0;
    };

    mutable QMutex mutex;
    QList<Route> routes;
    FakeHttpServer::Gate gate;
    QList<FakeHttpServer::Request> requests;
    qsizetype connections = 0;
    quint64 generation = 0;
    quint16 port = 0;

    FakeHttpServer::Handler handlerFor(const FakeHttpServer::Request &request) const
    {
        // The gate runs under this lock, so it must not call server methods that take the same
        // non-recursive mutex. A route's handler is returned as a copy and runs after the lock is
        // released; `best` itself points into the list, which addRoute may move.
        QMutexLocker locker(&mutex);
        if (gate) {
            if (std::optional<FakeHttpServer::Reply> refusal = gate(request))
                return [refusal = *refusal](const FakeHttpServer::Request &) { return refusal; };
        }
        const Route *best = nullptr;
        for (const Route &route : routes) {
            if (!route.matches(request))
                continue;
            if (!best || route.narrowed() || !best->narrowed())
                best = &route; // later routes win among equals; a narrowed one beats a broad one
        }
        return best ? best->handler : FakeHttpServer::Handler();
    }

    RecordRef record(const FakeHttpServer::Request &request)
    {
        QMutexLocker locker(&mutex);
        requests.append(request);
        return {requests.size() - 1, generation};
    }

    void update(RecordRef ref, const std::function<void(FakeHttpServer::Request &)> &change)
    {
        QMutexLocker locker(&mutex);
        if (ref.index >= 0 && ref.generation == generation && ref.index < requests.size())
            change(requests[ref.index]);
    }

    void addRoute(Route route)
    {
        QMutexLocker locker(&mutex);
        routes.append(std::move(route));
    }
};

// One exchange on one connection, on the server's thread: reads the request, answers, closes.
class Exchange : public QObject
{
public:
    Exchange(QTcpSocket *socket, std::shared_ptr<ServerState> server)
        : QObject(socket), m_socket(socket), m_server(std::move(server))
    {
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::read);
        connect(socket, &QTcpSocket::bytesWritten, this, &Exchange::topUp);
        connect(socket, &QTcpSocket::disconnected, this, &Exchange::ended);
    }

private:
    void read()
    {
        if (m_answering) {
            m_socket->readAll(); // nothing more is expected on a one-exchange connection
            return;
        }
        // TCP may cut the request anywhere, so bytes gather here over as many readyRead signals as
        // it takes. The buffer holds the head until parseHead succeeds, and from then on just the
        // body.
        m_buffer += m_socket->readAll();
        if (!m_headParsed && !parseHead())
            return;
        if (m_buffer.size() < m_contentLength)
            return;
        m_request.body = m_buffer.left(m_contentLength);
        m_buffer.clear();
        answer();
    }

    bool parseHead()
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxRequestHeadBytes)
                refuse(431);
            return false;
        }
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        // Body bytes may arrive along with the head; cutting the head and the 4 bytes that end it
        // leaves them at the front for read() to count.
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3) {
            refuse(400);
            return false;
        }
        m_request.method = requestLine[0];
        m_request.target = requestLine[1];
        const QUrl target = QUrl::fromEncoded(m_request.target);
        m_request.path = target.path();
        m_request.queryItems = QUrlQuery(target).queryItems(QUrl::FullyDecoded);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                m_request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        if (headerValue(m_request.headers, "Transfer-Encoding").toLower().contains("chunked")) {
            refuse(411); // request bodies come with a length in every client we test
            return false;
        }
        // A missing header converts to 0, so a GET without a body is complete as soon as its head
        // is.
        m_contentLength = headerValue(m_request.headers, "Content-Length").toLongLong();
        m_headParsed = true;
        return true;
    }

    void refuse(int status)
    {
        // Makes read() throw away what the client still sends. A refused request never reaches
        // record(), so it is absent from the test's list.
        m_answering = true;
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_socket->disconnectFromHost();
    }

    void answer()
    {
        m_answering = true;
        // Recorded before the handler runs and before any delay, so waitForRequests can return
        // while the reply is still to come.
        m_record = m_server->record(m_request);
        const FakeHttpServer::Handler handler = m_server->handlerFor(m_request);
        m_reply = handler ? handler(m_request) : FakeHttpServer::Reply::text("Not Found", 404);
        // The timer is tied to this object, so if the client leaves during the delay and the
        // exchange is deleted, the reply is never written.
        if (m_reply.delayMs > 0)
            QTimer::singleShot(m_reply.delayMs, this, &Exchange::writeReply);
        else
            writeReply();
    }

    void writeReply()
    {
        const bool head = m_request.method == "HEAD";
        m_remainingGenerated = head ? 0 : m_reply.generatedBodyBytes;
        const QByteArray body = head || m_reply.generatedBodyBytes > 0 ? QByteArray() : m_reply.body;

        QByteArray out = "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' + reasonPhrase(m_reply.status) + "\r\n";
        for (const auto &[name, value] : m_reply.headers)
            out += name + ": " + value + "\r\n";
        if (m_reply.chunked) {
            out += "Transfer-Encoding: chunked\r\n";
        } else if (!hasHeader(m_reply.headers, "Content-Length")) {
            // HEAD and withheld replies announce the full length too, though no body follows. A
            // Content-Length set by the route is kept, even when it differs from the body's size.
            const qint64 length = m_reply.generatedBodyBytes > 0 ? m_reply.generatedBodyBytes : m_reply.body.size();
            out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        m_socket->write(out);
        // The connection is left open with replyComplete still false; it ends when the client
        // leaves or the server is destroyed. Clearing the count stops topUp, which bytesWritten
        // would otherwise set going.
        if (m_reply.bodyWithheld) {
            m_remainingGenerated = 0;
            return;
        }

        if (!body.isEmpty()) {
            m_socket->write(m_reply.chunked ? frame(body) : body);
            noteSent(body.size());
        }
        if (m_remainingGenerated > 0)
            topUp();
        else
            finishReply();
    }

    static QByteArray frame(const QByteArray &piece)
    {
        // Chunked encoding gives the size in hexadecimal: 26 bytes are framed under "1a". An empty
        // piece would read as the closing chunk, so callers pass at least one byte.
        return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }

    void topUp()
    {
        // Called from writeReply and again on bytesWritten, so it must return early when nothing
        // is left; otherwise finishReply would run a second time.
        if (!m_answering || m_remainingGenerated <= 0)
            return;
        // A body of 150000 bytes goes as pieces of 65536, 65536 and 18928. When 256 KiB or more
        // wait in the socket the loop stops, and a later bytesWritten resumes it.
        while (m_remainingGenerated > 0 && m_socket->bytesToWrite() < kMaxQueuedBytes) {
            // A socket the client has left takes no more (write() fails and nothing queues):
            // without this check the loop would "send" the rest of the body into nothing.
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                m_remainingGenerated = 0;
                return;
            }
            const qint64 size = std::min(kGeneratedPieceBytes, m_remainingGenerated);
            const QByteArray piece(size, 'x');
            if (m_socket->write(m_reply.chunked ? frame(piece) : piece) < 0) {
                m_remainingGenerated = 0;
                return;
            }
            m_remainingGenerated -= size;
            noteSent(size);
        }
        if (m_remainingGenerated == 0)
            finishReply();
    }

    void noteSent(qint64 bytes)
    {
        m_server->update(m_record, [bytes](FakeHttpServer::Request &request) { request.bodyBytesSent += bytes; });
    }

    void finishReply()
    {
        // The zero-size chunk tells the client that a chunked body is over; a HEAD reply has no
        // body to end.
        if (m_reply.chunked && m_request.method != "HEAD")
            m_socket->write("0\r\n\r\n");
        m_server->update(m_record, [](FakeHttpServer::Request &request) { request.replyComplete = true; });
        // What is still queued goes out before the socket closes, so replyComplete can be true
        // while the client is still reading.
        m_socket->disconnectFromHost();
    }

    void ended()
    {
        // Also runs when the client leaves in the middle of a reply; replyComplete then stays
        // false, which tells a cut-off reply from a finished one.
        m_remainingGenerated = 0;
        m_server->update(m_record, [](FakeHttpServer::Request &request) { request.connectionEnded = true; });
        // Deferred because this runs inside the socket's own signal; deleting the socket also
        // deletes this exchange, its child.
        m_socket->deleteLater();
    }

    QTcpSocket *m_socket;
    std::shared_ptr<ServerState> m_server;
    QByteArray m_buffer;
    FakeHttpServer::Request m_request;
    FakeHttpServer::Reply m_reply;
    bool m_headParsed = false;
    bool m_answering = false;
    qint64 m_contentLength = 0;
    qint64 m_remainingGenerated = 0;
    ServerState::RecordRef m_record;
};

// A handler that gives every request the same answer.
FakeHttpServer::Handler sameReply(const FakeHttpServer::Reply &reply)
{
    return [reply](const FakeHttpServer::Request &) { return reply; };
}

} // namespace

struct FakeHttpServer::Private {
    std::shared_ptr<ServerState> state = std::make_shared<ServerState>();
    QThread thread;
    QObject *context = nullptr; // lives on `thread`; owns the listener and, through it, the sockets
};

FakeHttpServer::Reply FakeHttpServer::Reply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(const QByteArray &body, int status)
{
    return text(body, status, "application/json");
}

FakeHttpServer::Reply FakeHttpServer::Reply::redirect(const QByteArray &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location});
    return reply;
}

QByteArray FakeHttpServer::Request::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QString FakeHttpServer::Request::queryItemValue(const QString &name) const
{
    for (const auto &[key, value] : queryItems) {
        if (key == name)
            return value;
    }
    return {};
}

FakeHttpServer::FakeHttpServer() : d(std::make_unique<Private>())
{
    d->thread.setObjectName(QStringLiteral("FakeHttpServer"));
    // It has no parent, as moveToThread requires, and is deleted through the thread's finished
    // signal, taking the listener with it.
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    QObject::connect(&d->thread, &QThread::finished, d->context, &QObject::deleteLater);
    d->thread.start();

    // Blocks until the listener is up, so port() and baseUrl() can be used as soon as the
    // constructor returns. Port 0 asks the system for a free one; if listening fails, port() stays
    // 0.
    QMetaObject::invokeMethod(d->context, [context = d->context, state = d->state] {
        auto *listener = new QTcpServer(context);
        QObject::connect(listener, &QTcpServer::newConnection, listener, [listener, state] {
            // One signal can stand for several waiting connections, hence the loop. A connection
            // counts on arrival, even if no request follows, so connectionCount can exceed
            // requestCount.
            while (QTcpSocket *socket = listener->nextPendingConnection()) {
                {
                    QMutexLocker locker(&state->mutex);
                    ++state->connections;
                }
                new Exchange(socket, state);
            }
        });
        if (listener->listen(QHostAddress::LocalHost, 0)) {
            QMutexLocker locker(&state->mutex);
            state->port = listener->serverPort();
        } else {
            qWarning("FakeHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(listener->errorString()));
        }
    }, Qt::BlockingQueuedConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    // Connections still open are closed with the thread: its objects go when it finishes.
    QMetaObject::invokeMethod(d->context, [context = d->context] {
        // Sockets must be closed on the thread they live on, so this is sent there and waited for.
        // The listener closes first, so that no new connection comes in while the open ones are
        // aborted.
        for (QTcpServer *listener : context->findChildren<QTcpServer *>())
            listener->close();
        for (QTcpSocket *socket : context->findChildren<QTcpSocket *>())
            socket->abort();
    }, Qt::BlockingQueuedConnection);
    // The wait must end before Private goes, because destroying a QThread that is still running
    // ends the program.
    d->thread.quit();
    d->thread.wait();
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, const Reply &reply)
{
    onRequest(method, path, sameReply(reply));
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, const QList<QPair<QString, QString>> &queryItems,
                        const Reply &reply)
{
    d->state->addRoute({.method = method, .path = path, .queryItems = queryItems, .handler = sameReply(reply)});
}

void FakeHttpServer::onRequest(const QByteArray &method, const QString &path, Handler handler)
{
    d->state->addRoute({.method = method, .path = path, .handler = std::move(handler)});
}

void FakeHttpServer::setGate(Gate gate)
{
    QMutexLocker locker(&d->state->mutex);
    d->state->gate = std::move(gate);
}

quint16 FakeHttpServer::port() const
{
    QMutexLocker locker(&d->state->mutex);
    return d->state->port;
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    // The text is appended as it is, so it has to start with '/'; tolerant parsing encodes
    // characters such as a space.
    return QUrl(baseUrl().toString() + pathAndQuery, QUrl::TolerantMode);
}

QList<FakeHttpServer::Request> FakeHttpServer::requests() const
{
    QMutexLocker locker(&d->state->mutex);
    return d->state->requests;
}

QList<FakeHttpServer::Request> FakeHttpServer::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : requests()) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

qsizetype FakeHttpServer::requestCount() const
{
    QMutexLocker locker(&d->state->mutex);
    return d->state->requests.size();
}

qsizetype FakeHttpServer::connectionCount() const
{
    QMutexLocker locker(&d->state->mutex);
    return d->state->connections;
}

void FakeHttpServer::clearRequests()
{
    QMutexLocker locker(&d->state->mutex);
    d->state->requests.clear();
    d->state->connections = 0;
    // Exchanges still running hold the old generation, so their later updates are dropped. Routes
    // and the gate stay in place.
    ++d->state->generation;
}

bool FakeHttpServer::waitForRequests(qsizetype count, int timeoutMs) const
{
    return EventWait::until([&] { return requestCount() >= count; }, timeoutMs);
}

bool FakeHttpServer::waitForConnectionsEnded(int timeoutMs) const
{
    return EventWait::until([&] {
        // With no records this is true at once, so wait for the expected requests first.
        // Connections that never sent a full request are not seen here.
        const QList<Request> all = requests();
        return std::all_of(all.begin(), all.end(), [](const Request &request) { return request.connectionEnded; });
    }, timeoutMs);
}
