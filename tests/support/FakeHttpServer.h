#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// A real HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests, running on a thread of
// its own, so that a client blocking the test's main thread (Http::sendSync there) still gets
// its answer.
//
// Requests are answered from canned replies chosen by method and path, optionally narrowed by
// the query; a request nothing matches gets 404 "Not Found". Every request is recorded, with
// what the server did about its answer. Each connection carries one exchange: the reply says
// "Connection: close" and the server closes after writing it.
//
// Thread-safety: every public call may come from any thread. Handlers run on the server's
// thread.
class FakeHttpServer
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers; // sent as given, after the status line
        QByteArray body;
        // The server waits this long after the whole request has come before it answers.
        int delayMs = 0;
        // When > 0, the body is this many bytes of 'x' in place of `body`, written in pieces
        // as the client takes them, never held whole: a reply of gigabytes costs nothing.
        qint64 generatedBodyBytes = 0;
        // "Transfer-Encoding: chunked" in place of Content-Length: a body of unknown length.
        bool chunked = false;
        // Only the status line and headers are sent (the Content-Length still counts the body);
        // the body never comes and the connection stays open until the client leaves.
        bool bodyWithheld = false;

        static Reply text(const QByteArray &body, int status = 200, const QByteArray &contentType = "text/plain");
        static Reply json(const QByteArray &body, int status = 200);
        static Reply redirect(const QByteArray &location, int status = 302);
    };

    struct Request {
        QByteArray method;
        QString path;        // decoded
        QByteArray target;   // the request line's target as sent (path and query, encoded)
        QList<QPair<QString, QString>> queryItems; // decoded ("+" stays "+")
        Headers headers;
        QByteArray body;

        // What became of the answer. bodyBytesSent counts body bytes handed to the socket.
        qint64 bodyBytesSent = 0;
        bool replyComplete = false; // every byte of the answer was handed to the socket
        bool connectionEnded = false; // the connection is closed, by either side

        QByteArray header(const QByteArray &name) const; // case-insensitive, first match
        QString queryItemValue(const QString &name) const;
    };

    using Handler = std::function<Reply(const Request &)>;
    // Asked before the routes, on the server's thread, under the server's lock (it must not
    // call back into the server): a reply refuses the request, nothing lets the routes answer.
    using Gate = std::function<std::optional<Reply>(const Request &)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    // Routes. A route narrowed by the query beats one that is not; among equals the one
    // added last wins, so a test can replace an answer halfway.
    void on(const QByteArray &method, const QString &path, const Reply &reply);
    // Only when the request carries each of these query items (decoded; others may come too).
    void on(const QByteArray &method, const QString &path, const QList<QPair<QString, QString>> &queryItems,
            const Reply &reply);
    // The answer is computed per request, on the server's thread.
    void onRequest(const QByteArray &method, const QString &path, Handler handler);
    // Every request passes the gate first, as a service that wants credentials checks them
    // before it looks at the path (FakeSpotifyAccounts guards a catalogue with its tokens).
    void setGate(Gate gate);

    quint16 port() const;
    QUrl baseUrl() const; // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const; // baseUrl() + "/v1/x?y=z", as written

    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    qsizetype requestCount() const;
    // Connections taken, whether or not a request came on them: 0 means nothing reached the
    // server at all.
    qsizetype connectionCount() const;
    void clearRequests(); // and the connection count

    // Bounded waits that keep the calling thread's events flowing (an asynchronous client on
    // the main thread needs them). True when the condition held before the time ran out.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000) const;
    bool waitForConnectionsEnded(int timeoutMs = 5000) const; // of every request recorded

private:
    struct Private;
    std::unique_ptr<Private> d;
};
