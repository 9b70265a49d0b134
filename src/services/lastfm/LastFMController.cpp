// The connection to the user's Last.fm account: the token, the session key and where it is
// kept. Now playing and scrobbling are in LastFMControllerScrobbling.cpp.

#include "services/lastfm/LastFMController.h"

#include "model/LastFMConfig.h"
#include "model/SpotifyWebAPI.h"
#include "platform/Alerts.h"
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "services/lastfm/LastFMRequest.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// Null while no replacement is installed, and sharedController() then falls back to its own
// instance. The pointer owns nothing, so the destructor clears it when the installed controller
// goes.
LastFMController *g_installedController = nullptr;

const QString kAPIKeyName = QStringLiteral("api_key");

QString apiKey()
{
    return QString::fromUtf8(kLastFMAPIKey);
}

// The error codes Last.fm documents as passing: 8 operation failed (try again), 11 service
// offline, 16 temporary error, 29 rate limit exceeded. Such an answer says nothing of the token.
bool isTemporaryError(const QJsonValue &error)
{
    // A missing "error" field reads as an undefined value and fails this test too, so an answer
    // without an error is never taken for a passing failure.
    if (!error.isDouble())
        return false;
    const double code = error.toDouble();
    return code == 8 || code == 11 || code == 16 || code == 29;
}

} // namespace

LastFMController &LastFMController::sharedController()
{
    if (g_installedController)
        return *g_installedController;
    // Held by pointer and never deleted, so no destructor runs for it at exit, when the keychain
    // and other statics may already be gone.
    static LastFMController *const instance = [] {
        Q_ASSERT(MainThread::isMainThread());
        return new LastFMController(Keychain::standard());
    }();
    return *instance;
}

void LastFMController::setSharedController(LastFMController *controller)
{
    g_installedController = controller;
}

LastFMController::LastFMController(Keychain &keychain, PlayerController *playback, RequestSender sender,
                                   QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_playback(playback)
    , m_sender(std::move(sender))
{
    if (!m_sender) {
        m_sender = [](const HttpRequest &request) { Http::send(request, nullptr, [](const HttpResponse &) {}); };
    }
    // Last in the constructor: the read marks the keychain busy, so a key assigned from here on
    // queues behind it.
    readStoredSessionKey();
}

LastFMController::~LastFMController()
{
    killScrobbleTimer();
    // Only the installed controller clears the pointer; destroying another one leaves the
    // installation alone.
    if (g_installedController == this)
        g_installedController = nullptr;
}

PlayerController &LastFMController::playback() const
{
    return m_playback ? *m_playback : PlayerController::sharedController();
}

// ---- Connecting -----------------------------------------------------------------------------

void LastFMController::authorizationURL(QObject *context, AuthorizationURLCompletion completion)
{
    const std::optional<HttpRequest> request =
        LastFMRequest(QStringLiteral("auth.getToken")).add(kAPIKeyName, apiKey()).get(timeoutMs());
    // A QPointer is null both when no context was given and when the context has been destroyed.
    // This flag keeps the two apart: without a context the answer is delivered, with a destroyed
    // one it is dropped.
    const bool hadContext = context != nullptr;
    QPointer<QObject> caller(context);
    QPointer<LastFMController> self(this);
    if (!request) {
        // Posted instead of called directly, so that the completion runs after this method has
        // returned, as it does for an answer from the network.
        MainThread::post(this, [caller, hadContext, completion = std::move(completion)] {
            if (!hadContext || caller)
                completion(std::nullopt);
        });
        return;
    }
    Http::send(*request, context ? context : this,
               [self, caller, hadContext, completion = std::move(completion)](const HttpResponse &response) {
                   if (!self || (hadContext && !caller))
                       return;
                   // Every failure ends in the one test below: a transport error or an unreadable
                   // body gives no object, hence a null token, and an object without "token" gives
                   // an undefined one. Neither is a string.
                   const std::optional<QJsonObject> body =
                       response.error.isEmpty() ? SpotifyWebAPI::jsonObject(response.body) : std::nullopt;
                   const QJsonValue token = body ? body->value(QStringLiteral("token")) : QJsonValue();
                   if (!token.isString()) {
                       completion(std::nullopt);
                       return;
                   }
                   // Kept before the completion runs, so that a getSessionKey() call made from
                   // there on finds this token.
                   self->m_lastFMToken = token.toString();
                   completion(SpotifyWebAPI::serviceURL(
                       ServiceHost::LastFMAuth,
                       QStringLiteral("/api/auth/?api_key=") + QString::fromLatin1(LastFMRequest::percentEncoded(apiKey()))
                           + QStringLiteral("&token=")
                           + QString::fromLatin1(LastFMRequest::percentEncoded(token.toString()))));
               });
}

void LastFMController::getSessionKey()
{
    // The nested loop below lets other events run: a call made from one of them finds the
    // first one waiting and leaves it alone.
    if (!m_lastFMToken || m_sessionRequestWaiting)
        return;
    const std::optional<HttpRequest> request = LastFMRequest(QStringLiteral("auth.getSession"))
                                                   .add(kAPIKeyName, apiKey())
                                                   .add(QStringLiteral("token"), *m_lastFMToken)
                                                   .sign()
                                                   .get(timeoutMs());
    // Returns before the waiting flag is set; set earlier, it would stay true and block every
    // later call.
    if (!request)
        return;
    QPointer<LastFMController> self(this);
    m_sessionRequestWaiting = true;
    const HttpResponse response = Http::sendSync(*request);
    // The controller may have been destroyed while the nested loop ran, so no member may be
    // touched before this test.
    if (!self)
        return;
    // Cleared ahead of the returns below, so that a failed attempt can be repeated.
    m_sessionRequestWaiting = false;
    if (!response.error.isEmpty())
        return;
    // A page that is not Last.fm's answer (a captive portal, a proxy's error page) and a
    // passing failure of the service say nothing about the token: the connection stays.
    const std::optional<QJsonObject> body = SpotifyWebAPI::jsonObject(response.body);
    if (!body || isTemporaryError(body->value(QStringLiteral("error"))))
        return;
    // A lasting error such as {"error": 14} has no "session", so toObject() gives an empty object,
    // name and key both become empty text, and setSessionKey() ends the connection.
    const QJsonObject session = body->value(QStringLiteral("session")).toObject();
    // Written before the key is assigned, because that posts the change and a listener reading the
    // name must find the new one.
    UserDefaults::standard().setString(QLatin1String(kLastFMUserNameKey),
                                       session.value(QStringLiteral("name")).toString(QStringLiteral("")));
    setSessionKey(session.value(QStringLiteral("key")).toString(QStringLiteral("")));
}

void LastFMController::disconnect()
{
    // Before the stored key has been read, this also marks the key as assigned, so the late answer
    // cannot bring the connection back; the removal waits until that read is done.
    setSessionKey(QStringLiteral(""));
}

// ---- The session key and the keychain -------------------------------------------------------

void LastFMController::readStoredSessionKey()
{
    // A read counts as a keychain job: a change requested meanwhile waits in
    // m_waitingKeychainChange until keychainDone().
    m_keychainBusy = true;
    QPointer<LastFMController> self(this);
    m_keychain.readPassword(QLatin1String(kKeychainServiceName), QLatin1String(kKeychainAccountName),
                            [self](const std::optional<QString> &key, Keychain::Status) {
                                if (self)
                                    self->storedSessionKeyRead(key);
                            });
}

void LastFMController::storedSessionKeyRead(const std::optional<QString> &key)
{
    m_sessionKeyRead = true;
    UserDefaults &defaults = UserDefaults::standard();
    const QVariant earlier = defaults.object(QLatin1String(kLastFMSessionKeyDefaultsKey));
    if (earlier.isValid())
        defaults.removeObject(QLatin1String(kLastFMSessionKeyDefaultsKey));

    bool changed = false;
    // An assigned key wins over both stored ones. Otherwise the keychain's wins: with "abc" there
    // and "old" in the defaults, "abc" is used and "old" is dropped.
    if (!m_sessionKeyAssigned) {
        if (key && !key->isEmpty()) {
            m_sessionKey = *key;
            changed = true;
        } else if (earlier.typeId() == QMetaType::QString && !earlier.toString().isEmpty()) {
            m_sessionKey = earlier.toString();
            // Queued, not written directly, because the read still holds the keychain;
            // keychainDone() below sends it. Nothing waiting is overwritten, since only an
            // assigned key could have queued a change.
            m_waitingKeychainChange = m_sessionKey;
            changed = true;
        }
    }
    keychainDone();
    if (changed)
        NotificationCenter::defaultCenter().post(QLatin1String(kLastFMConnectionChangedNotification));

    if (m_pendingStart) {
        // Taken out and cleared before handling, so that one start is handled once. It keeps its
        // own timestamp, so the wait for the keychain does not shift the time the track started.
        const PendingStart start = std::move(*m_pendingStart);
        m_pendingStart.reset();
        handleStart(start.track, start.startTimestamp);
    }
}

void LastFMController::setSessionKey(const QString &key)
{
    // Set before the notification, so that listeners asking connected() see the new state. The
    // keychain job may still be running then.
    m_sessionKey = key;
    m_sessionKeyAssigned = true;
    storeSessionKey(key);
    NotificationCenter::defaultCenter().post(QLatin1String(kLastFMConnectionChangedNotification));
}

void LastFMController::storeSessionKey(const QString &key)
{
    // One change at a time: two jobs running at once may reach the secret store in either
    // order, and a removal overtaken by an earlier write would leave a key behind.
    if (m_keychainBusy) {
        // Replaces a change already waiting: if "A" is queued and disconnect() follows, only the
        // empty key goes out and "A" is never written.
        m_waitingKeychainChange = key;
        return;
    }
    m_keychainBusy = true;
    QPointer<LastFMController> self(this);
    auto done = [self](Keychain::Status) {
        if (self)
            self->keychainDone();
    };
    const QString service = QLatin1String(kKeychainServiceName);
    const QString account = QLatin1String(kKeychainAccountName);
    if (key.isEmpty()) {
        m_keychain.deletePassword(service, account, done);
        return;
    }
    m_keychain.writePassword(service, account, key, [self, done](Keychain::Status status) {
        // The flag is raised before the alert is shown, so a further failed write cannot bring up
        // a second one.
        if (self && status == Keychain::Status::Unavailable && !self->m_toldKeychainUnavailable) {
            self->m_toldKeychainUnavailable = true;
            Alerts::show(QStringLiteral("Last.fm Connection Not Saved"),
                         QStringLiteral("No keyring is available on this desktop, so Trovine did not save your "
                                        "Last.fm connection. You will have to connect again the next time you "
                                        "start Trovine."));
        }
        // Called whatever the status, because a failed write must also free the keychain for the
        // next change. The failed write itself is not repeated.
        done(status);
    });
}

void LastFMController::keychainDone()
{
    // Must come before storeSessionKey() below, which would otherwise find the keychain busy and
    // put the same key back in the queue, with no job left to send it.
    m_keychainBusy = false;
    if (!m_waitingKeychainChange)
        return;
    // An empty text here is a real change, the removal of the item; only an unset optional means
    // that nothing waits. It is cleared before sending, so the next keychainDone() does not send
    // it again.
    const QString next = *m_waitingKeychainChange;
    m_waitingKeychainChange.reset();
    storeSessionKey(next);
}
