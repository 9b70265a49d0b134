/*
 * Answers Last.fm API calls from a local HTTP server and records them. GET and POST on "/2.0/"
 * both end in handle(), which decodes the parameters, recomputes the signature, picks a reply and
 * logs the call. Tests prepare the outcome with setToken(), approve(), acceptSessionKey() or a
 * canned answer(), then look at calls(). That state is shared between the test's threads and the
 * server's thread, so m_mutex guards it.
 */
#include "support/FakeLastFM.h"

#include "model/LastFMConfig.h"
#include "platform/ServiceHosts.h"
#include "support/EventWait.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// For these methods handle() refuses a wrong "api_sig" with error 13. auth.getToken is not among
// them, so its signature is recorded but not enforced.
const QStringList kSignedMethods{QStringLiteral("auth.getSession"), QStringLiteral("track.updateNowPlaying"),
                                 QStringLiteral("track.scrobble")};

// The parameters each method needs besides "format" and "method".
QStringList requiredParameters(const QString &method)
{
    if (method == QLatin1String("auth.getToken"))
        return {QStringLiteral("api_key")};
    if (method == QLatin1String("auth.getSession"))
        return {QStringLiteral("api_key"), QStringLiteral("token"), QStringLiteral("api_sig")};
    if (method == QLatin1String("track.updateNowPlaying"))
        return {QStringLiteral("artist"), QStringLiteral("track"), QStringLiteral("api_key"), QStringLiteral("sk"),
                QStringLiteral("api_sig")};
    if (method == QLatin1String("track.scrobble"))
        return {QStringLiteral("artist"), QStringLiteral("track"), QStringLiteral("timestamp"),
                QStringLiteral("api_key"), QStringLiteral("sk"), QStringLiteral("api_sig")};
    // An empty list doubles as the mark of an unknown method: handle() turns it into error 3. A
    // new method therefore needs an entry here before it can be answered without a canned reply.
    return {};
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QString FakeLastFM::Call::value(const QString &name) const
{
    // The first match wins when a name is repeated. A missing parameter and one sent without a
    // value both give an empty string; names() tells them apart.
    for (const auto &[key, value] : parameters) {
        if (key == name)
            return value;
    }
    return {};
}

QStringList FakeLastFM::Call::names() const
{
    QStringList names;
    for (const auto &parameter : parameters)
        names.append(parameter.first);
    return names;
}

FakeLastFM::FakeLastFM()
{
    // The server already listens on its port when the body runs, because m_server is a member and
    // is constructed first; the hosts can be aimed at its real address.
    const QByteArray base = m_server.baseUrl().toString().toLatin1();
    m_hosts.set(ServiceHosts::environmentVariable(ServiceHost::LastFM).toLatin1(), base);
    m_hosts.set(ServiceHosts::environmentVariable(ServiceHost::LastFMAuth).toLatin1(), base);
    const auto handler = [this](const FakeHttpServer::Request &request) { return handle(request); };
    m_server.onRequest("GET", QStringLiteral("/2.0/"), handler);
    m_server.onRequest("POST", QStringLiteral("/2.0/"), handler);
}

FakeLastFM::~FakeLastFM() = default;

FakeLastFM::Parameters FakeLastFM::decodeForm(const QByteArray &encoded)
{
    // "+" must become a space before the percent decoding, or an encoded plus would be lost too:
    // "a%2Bb+c" gives "a+b c".
    const auto decode = [](QByteArray text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' '))); };
    Parameters parameters;
    for (const QByteArray &field : encoded.split('&')) {
        // Stray separators add no parameter: "a=1&&b=2" yields two.
        if (field.isEmpty())
            continue;
        // Splitting at the first "=" keeps later ones in the value: "a=b=c" is the name "a" with
        // the value "b=c". A field with no "=" is a name with an empty value.
        const qsizetype equals = field.indexOf('=');
        if (equals < 0)
            parameters.append({decode(field), QString()});
        else
            parameters.append({decode(field.left(equals)), decode(field.mid(equals + 1))});
    }
    return parameters;
}

// Joins the sorted names and values without separators, appends the shared secret and takes the
// MD5 as lowercase hex. The parameters method=m, format=json and api_key=K give the text
// "api_keyKmethodm" followed by the secret.
QString FakeLastFM::expectedSignature(const Parameters &parameters)
{
    QList<QPair<QByteArray, QByteArray>> signedParameters;
    for (const auto &[name, value] : parameters) {
        // "api_sig" cannot sign itself, and "format" is not part of what the service signs.
        if (name != QLatin1String("format") && name != QLatin1String("api_sig"))
            signedParameters.append({name.toUtf8(), value.toUtf8()});
    }
    // The pairs are UTF-8 by now, so names are ordered by their bytes and not by locale; the order
    // in which the client sent them does not matter.
    std::sort(signedParameters.begin(), signedParameters.end());
    QByteArray text;
    for (const auto &[name, value] : signedParameters)
        text += name + value;
    text += QByteArray(kLastFMSecretKey);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

void FakeLastFM::setToken(const QString &token)
{
    QMutexLocker locker(&m_mutex);
    m_token = token;
}

void FakeLastFM::approve(const QString &token, const QString &userName, const QString &sessionKey)
{
    QMutexLocker locker(&m_mutex);
    m_approved.insert(token, {userName, sessionKey});
    // The key counts as accepted from the moment of approval, even if auth.getSession has not been
    // called yet.
    m_sessionKeys.append(sessionKey);
}

void FakeLastFM::acceptSessionKey(const QString &sessionKey)
{
    QMutexLocker locker(&m_mutex);
    m_sessionKeys.append(sessionKey);
}

void FakeLastFM::answer(const QString &method, const FakeHttpServer::Reply &reply)
{
    QMutexLocker locker(&m_mutex);
    // A second answer for the same method replaces the first.
    m_answers.insert(method, reply);
}

void FakeLastFM::clearAnswers()
{
    QMutexLocker locker(&m_mutex);
    m_answers.clear();
}

QList<FakeLastFM::Call> FakeLastFM::calls() const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

QList<FakeLastFM::Call> FakeLastFM::calls(const QString &method) const
{
    QList<Call> matching;
    // Works on the copy that calls() makes under the lock. Locking here as well would deadlock,
    // since QMutex is not recursive.
    for (const Call &call : calls()) {
        if (call.method() == method)
            matching.append(call);
    }
    return matching;
}

void FakeLastFM::clearCalls()
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
}

bool FakeLastFM::waitForCalls(const QString &method, qsizetype count, int timeoutMs) const
{
    // The lock is held just while calls() copies the list, so the server's thread can record new
    // calls between checks.
    return EventWait::until([&] { return calls(method).size() >= count; }, timeoutMs);
}

FakeHttpServer::Reply FakeLastFM::error(int code, const QString &message)
{
    // Errors travel with HTTP status 200, the default of Reply::json(); the client has to read the
    // body to notice them.
    return FakeHttpServer::Reply::json(json({{QStringLiteral("error"), code}, {QStringLiteral("message"), message}}));
}

// Runs on the server's thread. The checks go from general to specific and the first failure
// decides the reply: a call with both a wrong API key and a wrong signature gets 10, not 13.
FakeHttpServer::Reply FakeLastFM::handle(const FakeHttpServer::Request &request)
{
    Call call;
    call.httpMethod = request.method;
    call.contentType = request.header("Content-Type");
    if (request.method == "GET") {
        // The raw target is used because the server's own queryItems keep "+" as "+", while form
        // decoding needs it as a space.
        const qsizetype question = request.target.indexOf('?');
        call.raw = question < 0 ? QByteArray() : request.target.mid(question + 1);
    } else {
        call.raw = request.body;
    }
    // The service reads no fields from a body of another type.
    const bool readable = request.method == "GET" || call.contentType == "application/x-www-form-urlencoded";
    if (readable)
        call.parameters = decodeForm(call.raw);
    // Computed for unsigned methods too, for the record. Without an "api_sig" it is false, as a
    // digest is never empty.
    call.signatureValid = call.value(QStringLiteral("api_sig")) == expectedSignature(call.parameters);

    const QString method = call.method();
    FakeHttpServer::Reply reply;
    {
        // The call is recorded under the same lock and before the reply is returned, so a client
        // that has its answer will find the call in calls().
        QMutexLocker locker(&m_mutex);
        const QStringList names = call.names();
        const QStringList required = requiredParameters(method);
        // A canned answer comes before the checks, so it applies to malformed calls and to methods
        // unknown here as well.
        if (m_answers.contains(method)) {
            reply = m_answers.value(method);
        } else if (required.isEmpty()) {
            reply = error(3, QStringLiteral("Invalid Method - No method with that name in this package"));
        } else if (!std::all_of(required.begin(), required.end(), [&](const QString &name) { return names.contains(name); })) {
            reply = error(6, QStringLiteral("Invalid parameters - Your request is missing a required parameter"));
        } else if (call.value(QStringLiteral("api_key")) != QLatin1String(kLastFMAPIKey)) {
            reply = error(10, QStringLiteral("Invalid API key - You must be granted a valid key by last.fm"));
        } else if (kSignedMethods.contains(method) && !call.signatureValid) {
            reply = error(13, QStringLiteral("Invalid method signature supplied"));
        } else if (method == QLatin1String("auth.getToken")) {
            reply = FakeHttpServer::Reply::json(json({{QStringLiteral("token"), m_token}}));
        } else if (method == QLatin1String("auth.getSession")) {
            const auto approved = m_approved.constFind(call.value(QStringLiteral("token")));
            if (approved == m_approved.constEnd()) {
                reply = error(14, QStringLiteral("Unauthorized Token - This token has not been authorized"));
            } else {
                reply = FakeHttpServer::Reply::json(json({{QStringLiteral("session"),
                                                           QJsonObject{{QStringLiteral("name"), approved->first},
                                                                       {QStringLiteral("key"), approved->second},
                                                                       {QStringLiteral("subscriber"), 0}}}}));
            }
        } else if (!m_sessionKeys.contains(call.value(QStringLiteral("sk")))) {
            reply = error(9, QStringLiteral("Invalid session key - Please re-authenticate"));
        } else if (method == QLatin1String("track.updateNowPlaying")) {
            reply = FakeHttpServer::Reply::json(json({{QStringLiteral("nowplaying"), QJsonObject()}}));
        } else {
            reply = FakeHttpServer::Reply::json(json({{QStringLiteral("scrobbles"), QJsonObject()}}));
        }
        // The code is read back from the reply's body, so a canned error is recorded like a
        // built-in one. A body that is not a JSON object, or has no "error", counts as 0.
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        call.errorAnswered = answer.value(QStringLiteral("error")).toInt();
        m_calls.append(call);
    }
    return reply;
}
