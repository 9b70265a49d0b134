/*
 * Sends requests with a bearer token attached and keeps that token cached between them. send()
 * gets a token from token(), puts it into a copy of the request and passes the copy to
 * Http::sendSync. token() returns the cached token, waits for a fetch another thread has begun, or
 * runs the fetch itself through requestToken(). The credentials, the token with its expiry, the
 * fetch flag and the generation counter are shared under m_mutex, which is released while the
 * network request runs. A 401 leads through discard() back to token() for one more round.
 */
#include "model/SpotifyAccessToken.h"

#include "BuildConfig.h"
#include "model/ModelLogging.h"
#include "platform/ServiceHosts.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The steady clock does not follow changes to the system date, so setting the date neither
// prolongs a cached token nor ends it early.
qint64 steadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HttpResponse failure(const char *error)
{
    HttpResponse response;
    response.error = QString::fromLatin1(error);
    return response;
}

// How long a request waiting for another's token fetch sleeps before it looks at its own
// cancellation again; the fetch's end wakes it at once.
constexpr qint64 kCancellationCheckMs = 100;

} // namespace

// An empty clock, the header's default argument, is replaced by steadyClockMs here, so token() can
// call m_clock without testing it.
SpotifyAccessToken::SpotifyAccessToken(Credentials credentials, Clock clock)
    : m_credentials(std::move(credentials))
    , m_clock(clock ? std::move(clock) : Clock(&steadyClockMs))
{
}

// The static is built on the first call, and C++ guarantees that happens once even when several
// threads arrive together. Later credential changes go through setCredentials() on this same
// object.
SpotifyAccessToken &SpotifyAccessToken::shared()
{
    static SpotifyAccessToken token(buildCredentials());
    return token;
}

SpotifyAccessToken::Credentials SpotifyAccessToken::buildCredentials()
{
    return {QByteArray(BuildConfig::kSpotifyClientID), QByteArray(BuildConfig::kSpotifyClientSecret)};
}

// A fetch already under way is not stopped. Raising the generation makes token() drop its result,
// and m_fetching is left alone because the running fetch clears it itself. Resetting
// m_toldNoCredentials lets incomplete new credentials be reported once more.
void SpotifyAccessToken::setCredentials(const Credentials &credentials)
{
    QMutexLocker locker(&m_mutex);
    m_credentials = credentials;
    m_token.clear();
    m_expiresAtMs = 0;
    ++m_generation;
    m_toldNoCredentials = false;
}

bool SpotifyAccessToken::hasCredentials() const
{
    QMutexLocker locker(&m_mutex);
    return m_credentials.isComplete();
}

HttpResponse SpotifyAccessToken::send(HttpRequest request)
{
    for (int attempt = 0;; ++attempt) {
        QByteArray bearer;
        switch (token(bearer, request.timeoutMs, request.isCancelled)) {
        case Wait::Token:
            break;
        case Wait::Failed:
            return failure(kErrorNoToken);
        case Wait::Cancelled:
            return failure(Http::kErrorCancelled);
        }
        // Each attempt starts from the caller's request, so the second one does not carry the
        // refused token. An Authorization header the caller set is removed in any letter case,
        // which leaves exactly one in the copy.
        HttpRequest authorised = request;
        authorised.headers.removeIf([](const QPair<QByteArray, QByteArray> &header) {
            return header.first.compare("Authorization", Qt::CaseInsensitive) == 0;
        });
        authorised.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer});
        const HttpResponse response = Http::sendSync(authorised);
        // A token the service no longer takes (revoked, or expired on its clock before ours)
        // is renewed once; a second refusal is the answer.
        if (response.status != 401 || attempt > 0)
            return response;
        discard(bearer);
    }
}

SpotifyAccessToken::Wait SpotifyAccessToken::token(QByteArray &token, int timeoutMs,
                                                   const std::function<bool()> &isCancelled)
{
    // A time-out of zero or less means no deadline.
    const QDeadlineTimer deadline = timeoutMs > 0 ? QDeadlineTimer(timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);
    QMutexLocker locker(&m_mutex);
    // Every pass checks the whole state again, because the mutex was released during the wait: the
    // credentials may have changed, the fetch may have failed, or the wait may simply have run
    // out.
    for (;;) {
        if (!m_credentials.isComplete()) {
            if (!m_toldNoCredentials) {
                m_toldNoCredentials = true;
                qCWarning(lcModel) << "Spotify catalogue requests are off: this build has no Spotify client id and secret";
            }
            return Wait::Failed;
        }
        // This comes before the cancellation and deadline checks, so a cached token is handed out
        // even to a request whose time is up. At exactly m_expiresAtMs the token already counts as
        // expired.
        if (!m_token.isEmpty() && m_clock() < m_expiresAtMs) {
            token = m_token;
            return Wait::Token;
        }
        if (isCancelled && isCancelled())
            return Wait::Cancelled;
        if (deadline.hasExpired())
            return Wait::Failed;
        if (!m_fetching)
            break;
        // With 40 ms left the wait is 40 ms, with 5000 ms left it is 100 ms, so neither the
        // deadline nor a cancellation is noticed much too late.
        const qint64 remaining = deadline.isForever() ? kCancellationCheckMs : deadline.remainingTime();
        m_fetched.wait(&m_mutex, QDeadlineTimer(std::min(remaining, kCancellationCheckMs)));
    }

    // Set before the mutex is released, so a thread entering the loop from now on waits instead of
    // starting a second fetch. The credentials and generation are copied for the same reason:
    // setCredentials() may change the members while the lock is open.
    m_fetching = true;
    const Credentials credentials = m_credentials;
    const quint64 generation = m_generation;
    const qint64 sentAtMs = m_clock();
    // Zero stands for no deadline here, so a deadline that ran out since the check above is passed
    // as 1 ms and not as 0.
    const int fetchTimeoutMs = deadline.isForever() ? 0 : int(std::max<qint64>(1, deadline.remainingTime()));
    locker.unlock();
    const std::optional<std::pair<QByteArray, qint64>> fetched = requestToken(credentials, fetchTimeoutMs, isCancelled);
    locker.relock();
    // Cleared before the result is looked at, so a failed fetch releases the waiters too. They
    // need the mutex to go on and therefore see the finished state; after a failure the first of
    // them becomes the next fetcher.
    m_fetching = false;
    m_fetched.wakeAll();
    if (!fetched)
        return isCancelled && isCancelled() ? Wait::Cancelled : Wait::Failed;
    if (generation != m_generation)
        return Wait::Failed; // the credentials changed meanwhile: this token is not theirs
    // The lifetime counts from the request, not the answer, so the token is never kept past
    // the moment the service lets it go.
    m_token = fetched->first;
    // A request sent at clock 10000 and answered with 3600 seconds (3600000 ms) gives an expiry of
    // 3610000.
    m_expiresAtMs = sentAtMs + fetched->second;
    token = m_token;
    return Wait::Token;
}

void SpotifyAccessToken::discard(const QByteArray &token)
{
    QMutexLocker locker(&m_mutex);
    // Two requests may both get a 401 for token A. The first drops A and fetches B; the second
    // then finds B here, leaves it alone and resends with it without another fetch.
    if (m_token == token) {
        m_token.clear();
        m_expiresAtMs = 0;
    }
}

// Works only from its arguments and touches no member, which is what lets token() call it with the
// mutex released.
std::optional<std::pair<QByteArray, qint64>> SpotifyAccessToken::requestToken(
    const Credentials &credentials, int timeoutMs, const std::function<bool()> &isCancelled) const
{
    HttpRequest request = HttpRequest::post(ServiceHosts::url(ServiceHost::SpotifyAccounts, QStringLiteral("/api/token")),
                                            QByteArrayLiteral("grant_type=client_credentials"),
                                            QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.headers.append({QByteArrayLiteral("Authorization"),
                            QByteArrayLiteral("Basic ")
                                + QByteArray(credentials.clientID + ':' + credentials.clientSecret).toBase64()});
    request.timeoutMs = timeoutMs;
    request.cachePolicy = HttpRequest::CachePolicy::ReloadIgnoringCache;
    request.isCancelled = isCancelled;
    const HttpResponse response = Http::sendSync(request);
    if (!response.ok()) {
        qCWarning(lcModel).noquote() << "No Spotify access token:"
                                     << (response.error.isEmpty() ? QStringLiteral("status %1").arg(response.status)
                                                                  : response.error);
        return std::nullopt;
    }
    // A body that is not a JSON object gives an empty object here; both members are then undefined
    // and the check below refuses the reply.
    const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    const QJsonValue accessToken = reply.value(QLatin1String("access_token"));
    const QJsonValue expiresIn = reply.value(QLatin1String("expires_in"));
    const double seconds = expiresIn.toDouble();
    const QByteArray text = accessToken.toString().toUtf8();
    // The token goes into a header line as it stands: only visible ASCII may.
    const bool headerSafe = std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    if (!accessToken.isString() || text.isEmpty() || !headerSafe || !expiresIn.isDouble() || !std::isfinite(seconds)
        || seconds <= 0) {
        qCWarning(lcModel) << "No Spotify access token: the accounts host answered without one";
        return std::nullopt;
    }
    // The bound only keeps the milliseconds inside an integer.
    return std::make_pair(text, qint64(std::min(seconds, 1.0e12) * 1000));
}
