#pragma once

#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

// A fake Last.fm web interface ("/2.0/") on a FakeHttpServer, with the Last.fm web-service and
// authorisation hosts aimed at it for as long as it lives. It is as strict as the service where
// it counts:
//   - it reads a GET's query, and a POST's body only when it comes as
//     application/x-www-form-urlencoded, the way the service does: "&" separates fields, the
//     first "=" a name from its value, "+" is a space, "%XX" a byte, the bytes UTF-8;
//   - it refuses an unknown method (3), a missing parameter (6), an API key other than the
//     build's (10) and, for the signed methods, an "api_sig" other than the one it computes
//     itself with the build's shared secret (13);
//   - auth.getSession answers with the session of a token the user approved, else 14; the
//     track methods want a session key it handed out (9).
// Every call is recorded with its decoded parameters in the order they came, whatever the
// answer. Handlers run on the server's thread; every public call may come from any thread.
class FakeLastFM
{
public:
    using Parameters = QList<QPair<QString, QString>>;

    struct Call {
        QByteArray httpMethod;
        QByteArray contentType;
        QByteArray raw;        // the query or the body, as sent
        Parameters parameters; // decoded, in order
        bool signatureValid = false;
        int errorAnswered = 0; // the error code the fake answered with, 0 for none

        QString method() const { return value(QStringLiteral("method")); }
        QString value(const QString &name) const;
        QStringList names() const;
    };

    FakeLastFM();
    ~FakeLastFM();
    FakeLastFM(const FakeLastFM &) = delete;
    FakeLastFM &operator=(const FakeLastFM &) = delete;

    // Form decoding as the service does it (see above).
    static Parameters decodeForm(const QByteArray &encoded);
    // The signature of `parameters` with the build's shared secret, computed here on its own.
    static QString expectedSignature(const Parameters &parameters);

    // The token auth.getToken hands out next (by default "token-1").
    void setToken(const QString &token);
    // The user approves `token` for the account `userName`, whose session key is `sessionKey`.
    void approve(const QString &token, const QString &userName, const QString &sessionKey);
    // A session key the track methods accept, as if handed out in an earlier run.
    void acceptSessionKey(const QString &sessionKey);
    // From now on `method` is answered with `reply` in place of the checks and the service's
    // answer, until clearAnswers(); the reply's delayMs holds it back.
    void answer(const QString &method, const FakeHttpServer::Reply &reply);
    void clearAnswers();

    QList<Call> calls() const;
    QList<Call> calls(const QString &method) const;
    void clearCalls();
    // Bounded wait until `count` calls of `method` have been recorded in all.
    bool waitForCalls(const QString &method, qsizetype count = 1, int timeoutMs = 5000) const;

    FakeHttpServer &server() { return m_server; }

private:
    FakeHttpServer::Reply handle(const FakeHttpServer::Request &request);
    static FakeHttpServer::Reply error(int code, const QString &message);

    FakeHttpServer m_server;
    ScopedEnvironment m_hosts;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QString m_token = QStringLiteral("token-1");
    QHash<QString, QPair<QString, QString>> m_approved; // token -> (user name, session key)
    QStringList m_sessionKeys;
    QHash<QString, FakeHttpServer::Reply> m_answers;
};
