#include "platform/Http.h"

#include "platform/Logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kMaxRedirects = 5;
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kCacheBytesPerSlot = 8 * 1024 * 1024;
// More slots than threads that ever send at once; past this a manager simply has no cache.
constexpr int kMaxCacheSlots = 64;
// How often sendSync asks a request's isCancelled while it waits.
constexpr int kCancellationPollMs = 20;

// One manager per thread, with its own disk cache in a slot folder it holds a lock on for
// its whole life. Deleted by QThreadStorage when the thread ends (for the main thread: when
// the application object is destroyed), on that thread, as QObjects want.
struct ThreadNetwork {
    QNetworkAccessManager manager;
    std::unique_ptr<QLockFile> slotLock;

    ThreadNetwork()
    {
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        attachCache();
    }

    ~ThreadNetwork()
    {
        // The cache is a child of the manager and goes with it; the lock is released after,
        // so no other manager opens the folder while this one may still write to it.
        manager.setCache(nullptr);
    }

    void attachCache()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (base.isEmpty())
            return;
        const QString root = base + QStringLiteral("/co.ferrow.Trovine/http");
        if (!QDir().mkpath(root))
            return;
        static QMutex slotMutex; // in-process threads pick one at a time
        QMutexLocker locker(&slotMutex);
        for (int slot = 0; slot < kMaxCacheSlots; ++slot) {
            auto lock = std::make_unique<QLockFile>(root + QStringLiteral("/slot-%1.lock").arg(slot));
            lock->setStaleLockTime(0); // stale only when its process is gone
            if (!lock->tryLock(0))
                continue;
            auto *cache = new QNetworkDiskCache(&manager);
            cache->setCacheDirectory(root + QStringLiteral("/slot-%1").arg(slot));
            cache->setMaximumCacheSize(kCacheBytesPerSlot);
            manager.setCache(cache);
            slotLock = std::move(lock);
            return;
        }
        qCDebug(lcPlatform) << "No free HTTP cache slot; this thread sends without a cache";
    }
};

QThreadStorage<ThreadNetwork *> threadNetworks;

std::atomic<Http::SyncWaitHook> syncWaitHook{nullptr};

// The local loops of the sendSync calls under way. The application's end quits them all: the
// workers' loops are quit with their threads, but the global queue's pool threads are only
// waited for, and one of them left waiting for an answer would hold the exit until the
// request's time limit, or for ever without one.
struct SyncWaits {
    QMutex mutex;
    QList<QEventLoop *> loops;
    bool ended = false;
};

SyncWaits &syncWaits()
{
    // Leaked on purpose: pool threads may still reach it during static destruction.
    static SyncWaits *waits = new SyncWaits;
    return *waits;
}

bool applicationEnded()
{
    QMutexLocker locker(&syncWaits().mutex);
    return syncWaits().ended;
}

void endSyncWaits()
{
    QMutexLocker locker(&syncWaits().mutex);
    syncWaits().ended = true;
    // Ended from here, as QThread::quit ends the loops of another thread: an event posted to
    // the loop would not do, since once the application object is gone Qt delivers no event
    // to any thread. A loop stays registered until its call returns, so each is alive here.
    for (QEventLoop *loop : std::as_const(syncWaits().loops))
        loop->exit();
}

// Made one of the application's post routines when the application object is made, so that
// it is in place before any wait, and runs before the application waits for the pool.
void watchForTheApplicationsEnd()
{
    qAddPostRoutine(endSyncWaits);
}
Q_COREAPP_STARTUP_FUNCTION(watchForTheApplicationsEnd)

QNetworkAccessManager &threadManager()
{
    if (!threadNetworks.hasLocalData())
        threadNetworks.setLocalData(new ThreadNetwork);
    return threadNetworks.localData()->manager;
}

// Errors Qt reports for a reply that did come, with a 4xx or 5xx status. Such a reply is an
// answer for our callers; everything else is a failure.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// An Authorization header is a credential whatever the caller says; a secret elsewhere only
// the caller knows of.
bool carriesCredentials(const HttpRequest &request)
{
    const auto isAuthorization = [](const QPair<QByteArray, QByteArray> &header) {
        return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
    };
    return request.carriesCredentials || std::any_of(request.headers.cbegin(), request.headers.cend(), isAuthorization);
}

HttpResponse failure(const QString &error)
{
    HttpResponse response;
    response.error = error;
    return response;
}

// Where a request went, for console lines: no query (it may carry a key or a token).
QString describe(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// One request in flight on the thread that created it. Reads the body as it comes so the
// size cap holds without Qt buffering the whole reply first, and reports once.
class Transfer : public QObject
{
public:
    using Done = std::function<void(const HttpResponse &)>;

    Transfer(const HttpRequest &request, Done done) : m_request(request), m_done(std::move(done)) {}
    void setDone(Done done) { m_done = std::move(done); }

    ~Transfer() override
    {
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply.data();
        }
    }

    // Sends on `manager`, which lives on the calling thread.
    void start(QNetworkAccessManager &manager)
    {
        m_manager = &manager;
        const bool cacheFirst = m_request.cachePolicy == HttpRequest::CachePolicy::ReturnCacheElseLoad
                                && m_request.method.toUpper() == "GET";
        if (cacheFirst) {
            // Qt's PreferCache still goes to the network for an entry past its freshness;
            // "cache else load" wants any cached answer, however old. AlwaysCache gives
            // that, and fails without a request when nothing is cached: then we load.
            m_cacheOnlyAttempt = true;
            send(QNetworkRequest::AlwaysCache);
        } else {
            send(m_request.cachePolicy == HttpRequest::CachePolicy::ReloadIgnoringCache ? QNetworkRequest::AlwaysNetwork
                                                                                        : QNetworkRequest::PreferNetwork);
        }

        if (m_request.timeoutMs > 0) {
            m_deadline.setSingleShot(true);
            m_deadline.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
            connect(&m_deadline, &QTimer::timeout, this, [this] { fail(QString::fromLatin1(Http::kErrorTimedOut)); });
            m_deadline.start(m_request.timeoutMs);
        }
    }

private:
    void send(QNetworkRequest::CacheLoadControl cacheLoad)
    {
        QNetworkRequest request(m_request.url);
        for (const auto &[name, value] : m_request.headers)
            request.setRawHeader(name, value);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoad);
        // A request that bypasses the cache leaves nothing in it either. Qt 6.4 answers a 5xx
        // from the cache when the cache holds the address, and for a request that must not
        // read the cache that answer never comes: it would end only at the time-out.
        if (m_request.cachePolicy == HttpRequest::CachePolicy::ReloadIgnoringCache)
            request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Qt refuses a redirect the policy forbids before anything goes to its target, and
        // reports it as an insecure redirect (finish() turns that into kErrorRefusedRedirect).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, carriesCredentials(m_request)
                                                                           ? QNetworkRequest::SameOriginRedirectPolicy
                                                                           : QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);

        QNetworkAccessManager &manager = *m_manager;
        const QByteArray method = m_request.method.toUpper();
        if (method == "GET")
            m_reply = manager.get(request);
        else if (method == "HEAD")
            m_reply = manager.head(request);
        else if (method == "POST")
            m_reply = manager.post(request, m_request.body);
        else if (method == "PUT")
            m_reply = manager.put(request, m_request.body);
        else if (method == "DELETE" && m_request.body.isEmpty())
            m_reply = manager.deleteResource(request);
        else
            m_reply = manager.sendCustomRequest(request, method, m_request.body);

        // Flow control: Qt's HTTP thread stops reading from the socket while this much waits
        // unread. Unbounded, it reads on, into memory, as fast as a server sends, even after
        // an abort (which it sees only between reads) when the body has no declared length.
        m_reply->setReadBufferSize(std::min<qint64>(m_request.maxBodyBytes + 1, kReadBufferBytes));
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::checkDeclaredLength);
        connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::readBody);
        connect(m_reply, &QNetworkReply::redirected, this, &Transfer::checkRedirect);
        connect(m_reply, &QNetworkReply::finished, this, &Transfer::finish);
    }

    void checkDeclaredLength()
    {
        // A redirect's own headers describe the redirect, not the body we will read.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_request.maxBodyBytes)
            fail(QString::fromLatin1(Http::kErrorTooLarge));
    }

    void readBody()
    {
        m_body += m_reply->readAll();
        if (m_body.size() > m_request.maxBodyBytes)
            fail(QString::fromLatin1(Http::kErrorTooLarge));
    }

    void checkRedirect(const QUrl &target)
    {
        if (!Http::isFetchable(target))
            fail(QString::fromLatin1(Http::kErrorRefusedRedirect));
    }

    // Ends the transfer with our own error; abort() makes the reply emit finished at once.
    void fail(const QString &error)
    {
        if (m_finished || !m_failure.isEmpty())
            return;
        m_failure = error;
        m_reply->abort();
    }

    void finish()
    {
        if (m_finished)
            return;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_cacheOnlyAttempt && m_failure.isEmpty() && status == 0) {
            m_cacheOnlyAttempt = false; // not cached: load it
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_body.clear();
            send(QNetworkRequest::PreferNetwork);
            return;
        }
        m_finished = true;
        m_deadline.stop();

        HttpResponse response;
        if (m_failure.isEmpty()) {
            m_body += m_reply->readAll();
            if (m_body.size() > m_request.maxBodyBytes)
                m_failure = QString::fromLatin1(Http::kErrorTooLarge);
        }
        const QNetworkReply::NetworkError error = m_reply->error();
        if (m_failure.isEmpty() && error == QNetworkReply::InsecureRedirectError)
            m_failure = QString::fromLatin1(Http::kErrorRefusedRedirect);
        if (!m_failure.isEmpty()) {
            response = failure(m_failure);
        } else if (status > 0 && (error == QNetworkReply::NoError || isStatusError(error))) {
            response.status = status;
            response.body = std::move(m_body);
            response.headers = m_reply->rawHeaderPairs();
        } else {
            response = failure(error == QNetworkReply::NoError ? QStringLiteral("no HTTP status in the reply")
                                                               : m_reply->errorString());
        }
        if (!response.error.isEmpty())
            qCDebug(lcPlatform) << "Request to" << describe(m_request.url) << "failed:" << response.error;

        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        m_body.clear();
        // Last: the callback may delete this transfer.
        Done done = std::move(m_done);
        done(response);
    }

    HttpRequest m_request;
    Done m_done;
    QNetworkAccessManager *m_manager = nullptr;
    // Guarded: an abandoned asynchronous transfer may outlive its manager (and the replies
    // the manager owns) when its context goes at the very end of the run.
    QPointer<QNetworkReply> m_reply;
    bool m_cacheOnlyAttempt = false;
    QTimer m_deadline;
    QByteArray m_body;
    QString m_failure;
    bool m_finished = false;
};

void startOnMainThread(const HttpRequest &request, QPointer<QObject> context, bool hadContext,
                       std::function<void(const HttpResponse &)> completion)
{
    if (hadContext && !context)
        return;
    // The transfer deletes itself after reporting, or dies with its context before that (which
    // aborts the request: nobody is left to read the answer).
    auto *transfer = new Transfer(request, {});
    transfer->setDone([transfer, context, hadContext, completion = std::move(completion)](const HttpResponse &response) {
        transfer->deleteLater();
        if (hadContext && !context)
            return;
        completion(response);
    });
    if (context)
        QObject::connect(context, &QObject::destroyed, transfer, [transfer] { delete transfer; });
    transfer->start(threadManager());
}

} // namespace

HttpRequest HttpRequest::get(const QUrl &url, int timeoutMs)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    return request;
}

HttpRequest HttpRequest::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType)
{
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    if (!contentType.isEmpty())
        request.headers.append({"Content-Type", contentType});
    return request;
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace Http {

void setSyncWaitHookForTesting(SyncWaitHook hook)
{
    syncWaitHook.store(hook);
}

bool isFetchable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

HttpResponse sendSync(const HttpRequest &request)
{
    if (!isFetchable(request.url))
        return failure(QString::fromLatin1(kErrorRefusedAddress));

    // Without an application object there is no event loop to wait in (the application has
    // gone, or is going: its end quits the waits under way).
    if (!QCoreApplication::instance())
        return failure(QString::fromLatin1(kErrorInterrupted));
    HttpResponse response;
    bool done = false;
    QEventLoop loop;
    {
        QMutexLocker locker(&syncWaits().mutex);
        if (syncWaits().ended)
            return failure(QString::fromLatin1(kErrorInterrupted));
        syncWaits().loops.append(&loop);
    }
    const auto forget = qScopeGuard([&loop] {
        QMutexLocker locker(&syncWaits().mutex);
        syncWaits().loops.removeOne(&loop);
    });
    Transfer transfer(request, [&](const HttpResponse &answer) {
        response = answer;
        done = true;
        loop.quit();
    });
    if (request.isCancelled && request.isCancelled())
        return failure(QString::fromLatin1(kErrorCancelled));
    transfer.start(threadManager());
    bool cancelled = false;
    QTimer cancellationPoll;
    if (request.isCancelled) {
        QObject::connect(&cancellationPoll, &QTimer::timeout, &loop, [&] {
            if (!done && request.isCancelled()) {
                cancelled = true;
                loop.quit();
            }
        });
        cancellationPoll.start(kCancellationPollMs);
    }
    // The end quits the waits with QEventLoop::exit() from its own thread, and exec() clears a
    // quit asked before it runs: an end that came between the look below and exec() would be
    // lost, and the thread would wait for the answer (for ever, without a time-out). So the
    // end is looked at again from inside the running loop, under the lock endSyncWaits takes,
    // each time the thread's dispatcher is about to sleep (it says so before every sleep,
    // directly, on this thread; the loop gave the thread a dispatcher if it had none):
    //  - an end that took the lock before such a look is seen by it: the loop quits itself;
    //  - an end that took it after finds the loop running (exec() cleared its quit flag before
    //    the dispatcher ran): its exit() stands, and its wake-up ends the sleep at once (the
    //    dispatcher keeps a wake-up that comes before the sleep).
    // A zero-time timer or a posted call queued before exec() would not do: they come as
    // events, and Qt delivers no event once the application object is gone, which it is right
    // after its post routines have ended the waits.
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
        [&loop] {
            if (applicationEnded())
                loop.exit();
        },
        Qt::DirectConnection);
    // The application's end may have come while the request was made.
    if (!done && !applicationEnded()) {
        if (const SyncWaitHook hook = syncWaitHook.load())
            hook();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The loop also ends when the thread's event loops are told to quit (the application
    // quitting, a worker being stopped); the transfer is then abandoned as it goes.
    if (!done)
        return failure(QString::fromLatin1(cancelled ? kErrorCancelled : kErrorInterrupted));
    return response;
}

void send(const HttpRequest &request, QObject *context, std::function<void(const HttpResponse &)> completion)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "No application object: a request is dropped";
        return;
    }
    const bool hadContext = context != nullptr;
    QPointer<QObject> guard(context);
    if (!isFetchable(request.url)) {
        QMetaObject::invokeMethod(app, [guard, hadContext, completion = std::move(completion)] {
            if (hadContext && !guard)
                return;
            completion(failure(QString::fromLatin1(kErrorRefusedAddress)));
        }, Qt::QueuedConnection);
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        startOnMainThread(request, guard, hadContext, std::move(completion));
        return;
    }
    QMetaObject::invokeMethod(app, [request, guard, hadContext, completion = std::move(completion)]() mutable {
        startOnMainThread(request, guard, hadContext, std::move(completion));
    }, Qt::QueuedConnection);
}

} // namespace Http
