#pragma once

#include "platform/Http.h"

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>
#include <functional>
#include <optional>
#include <utility>

// The access token every request to the Spotify web interface carries ("Authorization: Bearer
// <token>"): the service answers nothing without one.
//
// The token comes from the client-credentials grant on the accounts host (ServiceHost::
// SpotifyAccounts):
//   POST /api/token
//   Authorization: Basic base64(<client id>:<client secret>)
//   Content-Type: application/x-www-form-urlencoded
//   grant_type=client_credentials
// answered by a JSON object with "access_token" (a string) and "expires_in" (seconds, a
// positive number). Any other answer gives no token.
//
// The client id and secret are configuration values of the build, never constants of the
// source tree (TROVINE_SPOTIFY_CLIENT_ID and TROVINE_SPOTIFY_CLIENT_SECRET, from the
// environment or the git-ignored secrets.cmake). Without them no Spotify request is sent: the
// caller gets a failed answer, exactly as when the service answers nothing, and the console
// says so once. Neither the secret nor a token is ever logged.
//
// A token is kept in memory until its "expires_in" has passed, by a monotonic clock. Requests
// that need one while it is being fetched wait for that one fetch (bounded by their own
// time-out and cancellation) instead of each asking for a token of their own. A request
// answered 401 drops the token it carried, gets a new one and is sent once more.
//
// Thread-safety: every call may come from any thread; send() blocks the caller like
// Http::sendSync.
class SpotifyAccessToken
{
public:
    struct Credentials {
        QByteArray clientID;
        QByteArray clientSecret;
        bool isComplete() const { return !clientID.isEmpty() && !clientSecret.isEmpty(); }
    };
    // Milliseconds since an arbitrary start, monotonic; called on any thread.
    using Clock = std::function<qint64()>;

    explicit SpotifyAccessToken(Credentials credentials, Clock clock = {});
    SpotifyAccessToken(const SpotifyAccessToken &) = delete;
    SpotifyAccessToken &operator=(const SpotifyAccessToken &) = delete;

    // The process's token, with the build's credentials.
    static SpotifyAccessToken &shared();
    static Credentials buildCredentials();

    // Replaces the credentials and forgets the token (a test aims the shared token at a fake
    // accounts host with credentials of its own).
    void setCredentials(const Credentials &credentials);
    bool hasCredentials() const;

    // Sends `request` with the token in its Authorization header and waits for the answer,
    // renewing the token and sending once more after a 401. Without credentials, or when no
    // token can be had within the request's time-out, nothing is sent and the answer fails
    // (status 0, kErrorNoToken; kErrorCancelled when the request's cancellation held first).
    HttpResponse send(HttpRequest request);

    inline static constexpr const char *kErrorNoToken = "no Spotify access token";

private:
    enum class Wait { Token, Failed, Cancelled };
    // The token in force, fetched (or waited for) when there is none; `token` is set on Token.
    Wait token(QByteArray &token, int timeoutMs, const std::function<bool()> &isCancelled);
    // Forgets `token` unless another request already replaced it.
    void discard(const QByteArray &token);
    // One POST to the accounts host; the token and its lifetime in ms, or nothing.
    std::optional<std::pair<QByteArray, qint64>> requestToken(const Credentials &credentials, int timeoutMs,
                                                             const std::function<bool()> &isCancelled) const;

    mutable QMutex m_mutex;
    QWaitCondition m_fetched;
    Credentials m_credentials;
    Clock m_clock;
    QByteArray m_token;
    qint64 m_expiresAtMs = 0;
    bool m_fetching = false;
    // Counts credential changes, so a fetch that started with older ones keeps nothing.
    quint64 m_generation = 0;
    bool m_toldNoCredentials = false;
};
