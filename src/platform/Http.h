#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

// HTTP for the system's look-ups, searches and reports.
//
// Only http and https addresses are fetched; anything else fails at once with an error and
// no request. A body larger than maxBodyBytes aborts the transfer and fails the request.
// Status is the HTTP status code (0 when no reply came). Redirects are followed within the
// same scheme rules.
struct HttpRequest {
    enum class CachePolicy {
        UseProtocol,        // the protocol's own caching rules
        ReloadIgnoringCache, // never answer from a cache
        ReturnCacheElseLoad, // a cached answer when there is one, else the network
    };

    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000;
    CachePolicy cachePolicy = CachePolicy::UseProtocol;
    qint64 maxBodyBytes = 16 * 1024 * 1024;

    static HttpRequest get(const QUrl &url, int timeoutMs = 60000);
    static HttpRequest post(const QUrl &url, const QByteArray &body, const QByteArray &contentType);
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error; // empty when a reply with a body came, whatever its status
    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const; // case-insensitive, first match
};

namespace Http {

// Sends the request and waits for its answer. For code running on a worker queue (a
// SerialQueue, an Operation or the global queue); on the main thread it would freeze the
// interface, so only the few synchronous look-ups the system makes there may call it.
HttpResponse sendSync(const HttpRequest &request);

// Sends the request without waiting; `completion` runs on the main thread with the answer,
// unless `context` has been destroyed first. Call from the main thread.
void send(const HttpRequest &request, QObject *context, std::function<void(const HttpResponse &)> completion);

bool isFetchable(const QUrl &url); // http or https with a host

} // namespace Http
