#pragma once

#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>

// Spotify's accounts host as a real HTTP server on 127.0.0.1, as strict as the service: it
// hands out a token only for POST /api/token with "Authorization: Basic" of the test client's
// id and secret, the form content type and "grant_type=client_credentials" (anything else is
// 400 or 401 with an "error" member). Each token is new ("token-1", "token-2", ...).
//
// For as long as it lives, the accounts host is aimed at it (TROVINE_HOST_SPOTIFY_ACCOUNTS) and
// the shared SpotifyAccessToken holds the test client's credentials (whatever the build
// carries) with no token; afterwards the build's credentials come back, again with no token.
//
// guard() makes a fake catalogue refuse, with 401 as the service does, every request for its web
// interface (a path under /v1/) that does not carry "Authorization: Bearer <a token handed out
// and not revoked>"; other paths (the art a test serves there) stay open like the image hosts.
//
// Make it on the main thread while no Spotify request is under way. Thread-safe otherwise.
class FakeSpotifyAccounts
{
public:
    static constexpr const char *kClientID = "trovine-test-client";
    static constexpr const char *kClientSecret = "trovine-test-secret";

    FakeSpotifyAccounts();
    ~FakeSpotifyAccounts();
    FakeSpotifyAccounts(const FakeSpotifyAccounts &) = delete;
    FakeSpotifyAccounts &operator=(const FakeSpotifyAccounts &) = delete;

    // `catalogue` must not outlive this object.
    void guard(FakeHttpServer &catalogue);

    // The "expires_in" of the tokens handed out from now on (3600 unless set).
    void setExpiresIn(int seconds);
    // How long the server waits before it answers a token request (none unless set).
    void setTokenDelayMs(int delayMs);
    // Every token handed out so far stops opening the catalogue, as when the service revokes.
    void revokeAll();

    QList<QByteArray> issuedTokens() const;
    bool accepts(const QByteArray &authorization) const; // "Bearer <live token>"
    qsizetype tokenRequestCount() const;

    FakeHttpServer server;

private:
    FakeHttpServer::Reply answerTokenRequest(const FakeHttpServer::Request &request);

    mutable QMutex m_mutex;
    QList<QByteArray> m_issued;
    QSet<QByteArray> m_revoked;
    int m_expiresIn = 3600;
    int m_delayMs = 0;
    ScopedEnvironment m_environment;
};
