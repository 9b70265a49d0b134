/*
 * Holds the link's state, makes the link client on first use and carries messages and discoveries
 * between the program and the client or server object. A client send goes through writeToHost,
 * which completes the payload and writes it to the socket; the broadcast methods pass their
 * arguments to the server object if there is one. A discovery starts in discoverHosts, is timed
 * from socketClientWillSearch, and ends in socketClientDiscoverSearchFinished, called by the
 * client or by the timer. Steps that follow an event run through runLater, so they start only
 * after the current call has unwound.
 */
#include "remote/SocketController.h"

#include "model/Album.h"
#include "model/RemoteAction.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/Bonjour.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemoteiTunesKeyFetcher.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <algorithm>

namespace {

void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

// The actions to which sendMessageToHost adds "ClientAddress" and "ClientName": group A
// always names this Mac, group B only while "Show Remote Activity" is on.
bool inGroup(const QString &action, std::initializer_list<RemoteAction> group)
{
    // Compares wire names, so an action that no RemoteAction in the list stands for simply matches
    // nothing, and its payload is then sent as the caller gave it.
    for (RemoteAction member : group) {
        if (action == RemoteActions::rawValue(member))
            return true;
    }
    return false;
}

} // namespace

SocketController &SocketController::sharedController()
{
    // The static initialiser runs once even when several threads make the first call. The object
    // is never deleted, so references to it stay valid until the process ends.
    static SocketController *const instance = [] {
        auto *controller = new SocketController;
        // The first call may come from another thread, for example through a send. Without the
        // move the controller would belong to that thread, and events queued for it would be
        // delivered there. moveToThread has to be called from the object's current thread, which
        // holds here because the object was just made.
        if (QCoreApplication *app = QCoreApplication::instance())
            controller->moveToThread(app->thread());
        return controller;
    }();
    return *instance;
}

SocketController::SocketController(QObject *parent)
    : QObject(parent)
{
}

// ---- State ------------------------------------------------------------------------------

Bonjour &SocketController::bonjour() const
{
    return m_bonjour ? *m_bonjour : Bonjour::standard();
}

SocketClient &SocketController::socketClient()
{
    if (!m_client) {
        m_client = std::make_unique<SocketClient>(bonjour());
        m_client->setDelegate(this);
        // Handed over as a function, so that each call reads the value of that moment; a number
        // taken here would stay at what it was when the client was made.
        m_client->setServerStopTime([this] { return m_serverStopTime; });
        // Every assignment of the server name reaches the playback controller at once, the
        // same value included: it switches to or from the remote player.
        connect(m_client.get(), &SocketClient::currentServerNameAssigned, this, [this](const QString &name) {
            // Looked up at each assignment, not once at connection time, so an observer set later,
            // or a playback controller made later, is still told.
            if (QObject *observer = playbackController()) {
                const QString keyPath = QLatin1String(PlayerController::kCurrentServerNameKeyPath);
                const QVariantMap change{{QLatin1String(PlayerController::kKeyValueChangeNewKey), name}};
                // The direct connection runs the observer before the assignment's signal returns.
                // The method is found by its name and argument types at run time, so a renamed or
                // changed invokable still compiles and only fails when called.
                QMetaObject::invokeMethod(observer, "observeValueForKeyPath", Qt::DirectConnection,
                                          Q_ARG(QString, keyPath), Q_ARG(QObject *, m_client.get()),
                                          Q_ARG(QVariantMap, change));
            }
        });
    }
    return *m_client;
}

void SocketController::setConnecting(bool connecting)
{
    m_connecting = connecting;
    post(kSocketClientConnectionStateChangedNotification);
}

void SocketController::setConnectedToHost(bool connected)
{
    m_connectedToHost = connected;
    RemoteiTunesKeyFetcher::sharedFetcher().removeAllReferences();
    post(kServerConnectionChangedNotification);
}

void SocketController::setClientHostName(const QString &name)
{
    m_clientHostName = name;
    // The test is for null, not empty: clearing the name with QString() when a link ends leaves
    // the stored one, which the reconnection after a lost link reads back.
    if (!name.isNull())
        UserDefaults::standard().setString(QLatin1String(kLastHostNameKey), name);
    post(kRemoteClientHostNameUpdatedNotification);
}

// The check happens on reading, so this getter can change state, and with a host set it makes the
// client if there is none yet.
std::optional<BonjourService> SocketController::desiredHost()
{
    // The service stands for an entry of the host list: a new discovery, which empties the
    // list, lets it go.
    if (m_desiredHost && !socketClient().hosts().contains(*m_desiredHost))
        m_desiredHost.reset();
    return m_desiredHost;
}

QStringList SocketController::hostList()
{
    return socketClient().hostList();
}

QObject *SocketController::playbackController() const
{
    // The QPointer turns null when the observer is destroyed, which brings back the run's own
    // controller. That one may not exist yet, so callers test the result.
    return m_serverNameObserver ? m_serverNameObserver.data() : PlayerController::sharedControllerIfMade();
}

void SocketController::tellPlaybackController(const char *invokable) const
{
    if (QObject *controller = playbackController())
        QMetaObject::invokeMethod(controller, invokable, Qt::DirectConnection);
}

void SocketController::forgetRemoteClientName() const
{
    if (QObject *controller = playbackController())
        controller->setProperty("remoteClientName", QString());
}

QString SocketController::remoteClientName() const
{
    const QObject *controller = playbackController();
    return controller ? controller->property("remoteClientName").toString() : QString();
}

void SocketController::setServerNameObserver(QObject *observer)
{
    m_serverNameObserver = observer;
}

void SocketController::setBonjour(Bonjour *bonjour)
{
    m_discoverTimer.stop();
    if (m_client) {
        // The delegate goes first, so that nothing reported during destruction reaches this
        // controller. Client and server were built with a reference to the former DNS-SD layer, so
        // both have to go; the next use builds them on the new one.
        m_client->setDelegate(nullptr);
        m_client.reset();
    }
    if (m_server) {
        m_server->setServerDelegate(nullptr);
        m_server.reset();
    }
    m_discoverCompletion = {};
    m_disconnectCompletion = {};
    m_stopCompletion = {};
    m_joinedCompletions.clear();
    m_serverStopTime = 0;
    m_discoveringHosts = false;
    m_connecting = false;
    m_connectedToHost = false;
    m_desiredHost.reset();
    m_clientHostName = QString();
    m_alerts.clear();
    m_alertShowing = false;
    m_bonjour = bonjour;
}

QVariant SocketController::defaultsValue(const char *key) const
{
    return UserDefaults::standard().object(QLatin1String(key));
}

bool SocketController::defaultsTrue(const char *key) const
{
    const QVariant value = defaultsValue(key);
    // Only a stored boolean counts. toBool() alone would also accept the number 1 or the text
    // "true"; here both read as false, as a missing value does.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// The step must not be empty, since calling an empty std::function throws; callers test it or have
// just set it.
void SocketController::runLater(const std::function<void()> &step)
{
    // A copy runs: the step may clear the field it was kept in.
    MainThread::post(this, [step] { step(); });
}

void SocketController::showAlert(const QString &title, const QString &message, std::function<void()> closed)
{
    m_alerts.push_back({title, message, std::move(closed)});
    // An alert raised while another is showing only joins the queue; the close handler of the one
    // showing brings it up.
    if (!m_alertShowing)
        showNextAlert();
}

void SocketController::showNextAlert()
{
    if (m_alerts.empty())
        return;
    PendingAlert next = std::move(m_alerts.front());
    m_alerts.pop_front();
    m_alertShowing = true;
    Alert alert;
    alert.title = next.title;
    alert.message = next.message;
    Alerts::showAsync(alert, this, [this, closed = std::move(next.closed)](int) {
        m_alertShowing = false;
        if (closed)
            closed();
        showNextAlert();
    });
}

// ---- Sending ----------------------------------------------------------------------------

void SocketController::sendMessageToHost(const QString &action, const QVariantMap &additionalData)
{
    // A send on the main thread is written at once, while one from another thread waits for its
    // turn, so the two can go out in a different order than they were made.
    if (MainThread::isMainThread()) {
        writeToHost(action, additionalData);
        return;
    }
    MainThread::post(this, [this, action, additionalData] { writeToHost(action, additionalData); });
}

void SocketController::writeToHost(const QString &action, QVariantMap payload)
{
    SocketClient &client = socketClient();
    const LinkClient server = client.currentServer();
    auto *socket = server.isCurrentServer() ? server.socket() : nullptr;
    // Only a standing link is written to: Qt would keep a write made while connecting and send
    // it later, which a send must never do.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const bool groupA = inGroup(action, {RemoteAction::remoteSearch, RemoteAction::requestBroadcast,
                                         RemoteAction::remoteSearchiTunesForAlbum,
                                         RemoteAction::remoteSearchiTunesForTrack});
    // Group membership decides what is added. With "Show Remote Activity" off, playTrack is in
    // group B: it gets the address, but named is false and no name is inserted. remoteSearch is in
    // group A, so named is true whatever the setting.
    const bool groupB = !groupA
        && inGroup(action, {RemoteAction::playAlbum, RemoteAction::playTrack, RemoteAction::findAndPlayTrack,
                            RemoteAction::findAndPlayAlbum, RemoteAction::playPandoraStation,
                            RemoteAction::playPandoraItem});
    if (groupA || groupB) {
        const QString address = client.localAddress();
        // Without an address, a value the caller put under this key is taken out, so the server
        // never gets one that is not this link's own.
        if (address.isEmpty())
            payload.remove(QLatin1String(RemoteKeys::kClientAddress));
        else
            payload.insert(QLatin1String(RemoteKeys::kClientAddress), address);
        const QVariant hostName = defaultsValue(kHostNameKey);
        const bool named = groupA || defaultsTrue(SettingsKeys::kShowRemoteActivityKey);
        if (named && hostName.typeId() == QMetaType::QString)
            payload.insert(QLatin1String(RemoteKeys::kClientName), hostName.toString());
    }
    const QByteArray bytes = SocketConnection::messageBytes(action, payload);
    // Empty bytes mean the message could not be encoded; messageBytes has already left the console
    // line.
    if (bytes.isEmpty())
        return;
    // A result of zero or more says only that Qt took the bytes into its buffer, not that the
    // server received them.
    if (socket->write(bytes) < 0)
        qCWarning(lcRemoteLink) << "Writing" << action << "to the server failed:" << socket->errorString();
}

void SocketController::broadcastMessage(const QString &action, const std::optional<QVariantMap> &additionalData,
                                        const std::optional<LinkClient> &singleClient)
{
    // A server object exists only while this Mac serves, so the null test here and in the methods
    // below is the test of the role. Unlike sendMessageToHost, none of them changes threads: they
    // must be called on the main thread.
    if (m_server)
        m_server->broadcastMessage(action, additionalData, singleClient);
}

void SocketController::broadcastPrepared(const std::shared_ptr<const PreparedLinkMessage> &message,
                                         const std::optional<LinkClient> &singleClient)
{
    if (m_server)
        m_server->broadcastPrepared(message, singleClient);
}

void SocketController::preparedMessageReady()
{
    if (m_server)
        m_server->flushWaiting();
}

void SocketController::broadcastRemoteSearch(const QVariantMap &payload, const LinkClient &client)
{
    if (m_server)
        m_server->broadcastRemoteSearch(payload, client);
}

void SocketController::broadcastAlertToClient(const QVariantMap &payload, const LinkClient &client)
{
    if (m_server)
        m_server->broadcastAlertToClient(payload, client);
}

void SocketController::broadcastRemoteiTunesAlbumKey(const std::shared_ptr<Album> &album, const LinkClient &client)
{
    if (m_server)
        m_server->broadcastRemoteiTunesAlbumKey(album, client);
}

void SocketController::broadcastRemoteiTunesTrackKey(const std::shared_ptr<Track> &track, const LinkClient &client)
{
    if (m_server)
        m_server->broadcastRemoteiTunesTrackKey(track, client);
}

bool SocketController::hasConnectedClients() const
{
    if (!m_server)
        return false;
    const QList<LinkClient> clients = m_server->connectedSockets();
    // A connection that is not yet approved does not count, nor does a handle whose socket has
    // gone but is still listed. An empty list gives false.
    return std::any_of(clients.cbegin(), clients.cend(),
                       [](const LinkClient &client) { return client.isApprovedClient() && !client.isGone(); });
}

LinkClient SocketController::getClientSocketFromAddress(const QString &address) const
{
    return m_server ? m_server->getClientSocketFromAddress(address) : LinkClient();
}

// ---- Discovery --------------------------------------------------------------------------

void SocketController::discoverHosts(std::function<void()> completion)
{
    if (m_discoveringHosts) {
        // The caller still hears the end of the discovery under way.
        if (completion)
            m_joinedCompletions.push_back(std::move(completion));
        return;
    }
    // Flag and completion are set before the client is asked, so a report made from within that
    // call would already find them.
    m_discoveringHosts = true;
    m_discoverCompletion = std::move(completion);
    socketClient().discoverHosts();
}

void SocketController::socketClientWillSearch()
{
    // Every discovery ends by the time limit at the latest, a completion waiting or not: a
    // search that finds nothing would otherwise keep every later discovery out.
    startDiscoverTimer();
}

void SocketController::startDiscoverTimer()
{
    m_discoverTimer.start(kDiscoverSearchWaitTimeMs, false, this, [this] { discoverTimerEnded(); });
}

void SocketController::stopDiscoverTimer()
{
    m_discoverTimer.stop();
}

void SocketController::discoverTimerEnded()
{
    // Running out of time takes the same path as the client's own report. The client is not told
    // to stop, so its report can still arrive afterwards and run that path a second time.
    socketClientDiscoverSearchFinished();
}

void SocketController::socketClientDiscoverSearchFinished()
{
    // Left running, the timer would end the same discovery again and repeat its completion.
    stopDiscoverTimer();
    qCInfo(lcRemoteLink).noquote() << QStringLiteral("search finished with %1 hosts").arg(socketClient().hosts().size());
    // The completion stays in its field until the next discovery replaces it, so a second end runs
    // it again. A step that must run once has to guard itself, as the flag in changeHostName does.
    if (m_discoverCompletion)
        runLater(m_discoverCompletion);
    // The exchange empties the list before the loop, so joined completions, unlike the kept one,
    // run for one end only.
    for (const std::function<void()> &joined : std::exchange(m_joinedCompletions, {}))
        runLater(joined);
    // The completions queued above run in a later turn and so find the flag cleared; one that
    // calls discoverHosts starts a new discovery instead of joining this one.
    m_discoveringHosts = false;
    MainThread::post(this, [] { post(SocketClient::kHostListDidChangeNotification); });
}
