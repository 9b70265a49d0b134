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
// Only http and https addresses with a host are fetched; anything else (file:, data:, ftp:,
// qrc:, a relative address) fails at once with an error and no request. A body larger than
// maxBodyBytes aborts the transfer as soon as that shows (a declared Content-Length or the
// bytes received so far) and fails the request. Redirects are followed up to five times and
// only to http or https, never from https down to http.
//
// A request that carries credentials (an Authorization header, or carriesCredentials set)
// follows redirects only within its own origin: the same scheme, host and port as the address
// it was sent to. A redirect to another origin fails it with kErrorRefusedRedirect, and
// nothing is sent there. Qt copies every header of a request to its redirect's target, so
// without this a service (or whoever answers in its name) could send a client secret or a
// token on to any host with a 302 or 307.
//
// A failed request (refused address, no connection, time-out, body too large, refused
// redirect) has status 0, an empty body and no headers. A reply that came has its status,
// headers and body, and no error, whatever the status: a 404 is an answer, not a failure.
//
// timeoutMs bounds the whole request, from sending to the last byte of the body, as the
// system's look-ups expect ("wait at most 15 seconds"); 0 or less means no bound.
//
// Caching: each thread that sends has its own QNetworkAccessManager (created on first use,
// deleted with the thread; on the main thread with the application object) and its own
// QNetworkDiskCache, because a disk cache is not safe to share between managers. The caches
// live in $XDG_CACHE_HOME/co.ferrow.Trovine/http/slot-N; a lock file gives each manager a
// slot no other manager (of this process or another) uses at the same time, so slots are
// reused across runs and their number stays at the most threads that ever sent at once.
struct HttpRequest {
    enum class CachePolicy {
        UseProtocol,         // the protocol's own caching rules (a fresh cached answer, else ask)
        ReloadIgnoringCache, // never answer from a cache, and leave the answer out of it
        ReturnCacheElseLoad, // a cached answer however old, else the network (GET only)
    };

    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = 60000;
    CachePolicy cachePolicy = CachePolicy::UseProtocol;
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // Asked now and then while sendSync waits (any thread may flip what it reads); once it
    // answers true the request is abandoned and fails with kErrorCancelled. A work queue's
    // operation hands in its own cancellation, so a cancelled search stops waiting at once.
    // send() does not ask it.
    std::function<bool()> isCancelled;
    // The request carries a secret outside an Authorization header (a session key or a
    // signature made with a shared secret, in its body or its query): its redirects then stay
    // within its origin, as those of a request with an Authorization header always do. Leaving
    // the secret behind at a cross-origin hop, as browsers drop the header, would not do for
    // a body: a 307 or 308 sends the body on as it is, and only the whole request can stay.
    bool carriesCredentials = false;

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

// The error texts of the failures this layer detects itself (others come from Qt).
inline constexpr const char *kErrorRefusedAddress = "address not fetchable";
inline constexpr const char *kErrorTimedOut = "timed out";
inline constexpr const char *kErrorTooLarge = "reply too large";
inline constexpr const char *kErrorRefusedRedirect = "redirect refused";
inline constexpr const char *kErrorInterrupted = "interrupted"; // the thread's loops were told to quit
inline constexpr const char *kErrorCancelled = "cancelled"; // the request's isCancelled answered true

// Sends the request and waits for its answer, spinning a local event loop on the calling
// thread. For code running on a worker queue (a SerialQueue, an Operation, the global queue,
// any QThread or plain std::thread); thread-safe. On the main thread it works too, but the
// nested loop keeps the interface frozen to input and lets timers and posted blocks run
// underneath the caller, so only the few synchronous look-ups the system makes there (the
// Last.fm authentication requests, the remote play-key look-up) may call it.
// Once the application object is going away, a wait under way ends at once, also on threads
// the application does not stop itself (the global queue's), and a new call returns at once:
// both answer kErrorInterrupted.
HttpResponse sendSync(const HttpRequest &request);

// Sends the request without waiting; `completion` runs on the main thread with the answer,
// unless `context` (when given) has been destroyed first; the transfer is then abandoned.
// Meant for the main thread; from another thread the request is handed to the main thread
// first. A refused address also completes asynchronously, never inside this call.
void send(const HttpRequest &request, QObject *context, std::function<void(const HttpResponse &)> completion);

bool isFetchable(const QUrl &url); // http or https with a host

// For tests only: sendSync calls `hook`, on its own thread, after its last look at whether the
// application has ended and before it waits for the answer, so that a test can end the
// application exactly there. The program never sets one; nullptr removes it. Any thread.
using SyncWaitHook = void (*)();
void setSyncWaitHookForTesting(SyncWaitHook hook);

} // namespace Http
