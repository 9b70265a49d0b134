/*
 * Issues numbered tokens to well-formed requests and decides whether a catalogue request carries a
 * live one. The token route appends to the issued list; accepts(), which the gate set by guard()
 * calls, checks that list against the revoked set. One mutex covers the lists and the settings, as
 * requests and test code both touch them.
 */
#include "support/FakeSpotifyAccounts.h"

#include "model/SpotifyAccessToken.h"
#include "platform/ServiceHosts.h"

#include <QMutexLocker>

namespace {

// The error is a plain string here, unlike the catalogue's 401, where it is an object with status
// and message.
FakeHttpServer::Reply error(int status, const QByteArray &code)
{
    return FakeHttpServer::Reply::json("{\"error\":\"" + code + "\"}", status);
}

} // namespace

FakeSpotifyAccounts::FakeSpotifyAccounts()
{
    server.onRequest("POST", QStringLiteral("/api/token"),
                     [this](const FakeHttpServer::Request &request) { return answerTokenRequest(request); });
    m_environment.set(ServiceHosts::environmentVariable(ServiceHost::SpotifyAccounts).toLatin1(),
                      server.baseUrl().toString().toLatin1());
    SpotifyAccessToken::shared().setCredentials({QByteArray(kClientID), QByteArray(kClientSecret)});
}

FakeSpotifyAccounts::~FakeSpotifyAccounts()
{
    // Without this the shared token object would keep the test client's credentials after the fake
    // is gone.
    SpotifyAccessToken::shared().setCredentials(SpotifyAccessToken::buildCredentials());
}

void FakeSpotifyAccounts::guard(FakeHttpServer &catalogue)
{
    // An empty optional lets the request through to the catalogue's own routes; a reply takes
    // their place.
    catalogue.setGate([this](const FakeHttpServer::Request &request) -> std::optional<FakeHttpServer::Reply> {
        // The web interface lives under /v1; what else a test serves there stands for the image
        // hosts the catalogue's replies point at, which want no token.
        if (!request.path.startsWith(QLatin1String("/v1/")) || accepts(request.header("Authorization")))
            return std::nullopt;
        return FakeHttpServer::Reply::json(
            R"({"error":{"status":401,"message":"No token provided or the access token expired"}})", 401);
    });
}

void FakeSpotifyAccounts::setExpiresIn(int seconds)
{
    QMutexLocker locker(&m_mutex);
    m_expiresIn = seconds;
}

void FakeSpotifyAccounts::setTokenDelayMs(int delayMs)
{
    QMutexLocker locker(&m_mutex);
    m_delayMs = delayMs;
}

void FakeSpotifyAccounts::revokeAll()
{
    QMutexLocker locker(&m_mutex);
    // Tokens stay in the issued list, so numbering goes on and the next one handed out is live.
    for (const QByteArray &token : std::as_const(m_issued))
        m_revoked.insert(token);
}

QList<QByteArray> FakeSpotifyAccounts::issuedTokens() const
{
    QMutexLocker locker(&m_mutex);
    return m_issued;
}

bool FakeSpotifyAccounts::accepts(const QByteArray &authorization) const
{
    if (!authorization.startsWith("Bearer "))
        return false;
    // Skips the 7 characters of "Bearer ".
    const QByteArray token = authorization.mid(7);
    QMutexLocker locker(&m_mutex);
    return m_issued.contains(token) && !m_revoked.contains(token);
}

qsizetype FakeSpotifyAccounts::tokenRequestCount() const
{
    return server.requests("POST", QStringLiteral("/api/token")).size();
}

FakeHttpServer::Reply FakeSpotifyAccounts::answerTokenRequest(const FakeHttpServer::Request &request)
{
    const QByteArray expected = "Basic " + QByteArray(QByteArray(kClientID) + ':' + QByteArray(kClientSecret)).toBase64();
    // Credentials are checked first, so a request wrong in several ways gets 401.
    if (request.header("Authorization") != expected)
        return error(401, "invalid_client");
    // Only the start is compared, so a charset may follow.
    if (!request.header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return error(400, "invalid_request");
    if (request.body != "grant_type=client_credentials")
        return error(400, "unsupported_grant_type");

    // Held over both numbering and appending, so two requests at once cannot get the same token;
    // with two issued, the next is "token-3".
    QMutexLocker locker(&m_mutex);
    const QByteArray token = "token-" + QByteArray::number(m_issued.size() + 1);
    m_issued.append(token);
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::json(
        R"({"access_token":")" + token + R"(","token_type":"Bearer","expires_in":)" + QByteArray::number(m_expiresIn)
        + "}");
    // The token counts as issued before the delay runs, so revokeAll() during the wait revokes it
    // too.
    reply.delayMs = m_delayMs;
    return reply;
}
