// The link controller's roles: serving, connecting to a server, and this Mac's name on the
// link.

#include "remote/SocketController.h"

#include "model/RemoteAction.h"
#include "model/SettingsKeys.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"
#include "search/SearchController.h"

namespace {

void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

void setControlMac(bool serving)
{
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kControlMacKey), serving);
}

} // namespace

// ---- Serving ----------------------------------------------------------------------------

void SocketController::startServer()
{
    if (m_server)
        return;
    if (nameTaken()) {
        showAlert(QLatin1String(kNameTakenAlertTitle), QLatin1String(kNameTakenAlertMessage), [] {
            setControlMac(false);
            post(kSocketServerStateChangedNotification);
        });
        return;
    }
    // Never client and server at once: the attempt under way ends here, whatever its phase.
    const bool connecting = m_connecting;
    switch (endAttempt()) {
    case SocketClient::AttemptPhase::Linked:
        // The link ends quietly first, as if its close had been reported; the server starts
        // in a later turn, unless another role was chosen meanwhile.
        linkWentDown();
        m_disconnectCompletion = [this, generation = m_attempt] {
            m_disconnectCompletion = {};
            if (generation != m_attempt)
                return;
            qCInfo(lcRemoteLink) << "disconnect complete";
            serve();
        };
        runLater(m_disconnectCompletion);
        return;
    case SocketClient::AttemptPhase::LookUp:
    case SocketClient::AttemptPhase::Connecting:
        socketClient().setCurrentServerName(QStringLiteral(""));
        break;
    case SocketClient::AttemptPhase::None:
        // Still waiting for our server to stop or a link to drop: the remote player that the
        // choice brought may already stand.
        if (connecting)
            socketClient().setCurrentServerName(QStringLiteral(""));
        break;
    }
    serve();
}

void SocketController::serve()
{
    if (!m_server) {
        m_server = std::make_unique<SocketServer>(bonjour());
        m_server->setServerDelegate(this);
    }
    m_server->start();
}

void SocketController::stopServer(bool reconnect, std::function<void()> completion)
{
    m_stopCompletion = std::move(completion);
    if (reconnect) {
        m_stopCompletion = [this] {
            connectToSelf();
            MainThread::after(kRediscoveryDelayMs, this, [this] { discoverHosts(); });
            m_stopCompletion = {};
        };
    }
    if (!m_server) {
        if (m_stopCompletion)
            runLater(m_stopCompletion);
        return;
    }
    m_serverStopping = true;
    m_server->stop();
}

void SocketController::dropServer()
{
    m_serverStopping = false;
    if (!m_server)
        return;
    m_server->setServerDelegate(nullptr);
    m_server->stop();
    // The report that leads here comes from inside the server: it goes once that returned.
    m_server.release()->deleteLater();
}

void SocketController::netServiceDidPublish(const BonjourService &)
{
    qCInfo(lcRemoteLink).noquote() << "socket server open on port:" << (m_server ? m_server->port() : 0);
    setConnectedToHost(false);
    setConnecting(false);
    setClientHostName(QString());
    setDesiredHost(std::nullopt);
    setControlMac(true);
    post(kSocketServerStateChangedNotification);
    discoverHosts();
}

void SocketController::netServiceDidStop(const BonjourService &service)
{
    qCInfo(lcRemoteLink).noquote() << "socket server closed -" << service.name;
    m_serverStopTime = Scheduler::current().nowMs() + kOwnNameWindowMs;
    setConnectedToHost(false);
    setConnecting(false);
    dropServer();
    setControlMac(false);
    post(kSocketServerStateChangedNotification);
    if (m_stopCompletion)
        runLater(m_stopCompletion);
    else
        discoverHosts();
}

void SocketController::netServiceDidFail(const BonjourService &service, BonjourError error, const QString &message)
{
    // Nothing more would come from this server: it goes, as after a stop, so that a later
    // start tries again and a waiting stop goes on.
    // A missing discovery daemon is said once, where the daemon is reached.
    if (error == BonjourError::Unavailable)
        qCDebug(lcRemoteLink).noquote() << "The link server" << service.name << "ended:" << bonjourErrorName(error)
                                        << message;
    else
        qCWarning(lcRemoteLink).noquote() << "The link server" << service.name << "ended:" << bonjourErrorName(error)
                                          << message;
    const bool wasStopping = m_serverStopping;
    dropServer();
    if (error == BonjourError::NameInUse) {
        // Another Mac holds the name: as a start refused for a taken name.
        showAlert(QLatin1String(kNameTakenAlertTitle), QLatin1String(kNameTakenAlertMessage), [] {
            setControlMac(false);
            post(kSocketServerStateChangedNotification);
        });
        if (wasStopping && m_stopCompletion)
            runLater(m_stopCompletion);
        return;
    }
    // The discovery daemon down or gone, or no port to listen on: "Control Mac" keeps the
    // user's choice, so that the next start serves again. As after a stop, our own entry may
    // still be seen for a moment, and the host list is read afresh.
    m_serverStopTime = Scheduler::current().nowMs() + kOwnNameWindowMs;
    post(kSocketServerStateChangedNotification);
    if (wasStopping && m_stopCompletion)
        runLater(m_stopCompletion);
    else
        discoverHosts();
}

// ---- Connecting -------------------------------------------------------------------------

void SocketController::connectToHostName(const QString &name)
{
    setConnecting(true);
    const QVariant hostName = defaultsValue(kHostNameKey);
    if (hostName.typeId() != QMetaType::QString) {
        setConnectedToHost(false);
        setConnecting(false);
        setClientHostName(QString());
        setDesiredHost(std::nullopt);
        return;
    }
    if (hostName.toString() == name) {
        showAlert(QLatin1String(kHostNameTakenAlertTitle), QLatin1String(kHostNameTakenAlertMessage),
                  [this] { leaveClientRole(); });
        return;
    }
    if (!m_clientHostName.isNull() && m_clientHostName == name) {
        setConnecting(false);
        return;
    }
    const std::optional<BonjourService> found = socketClient().hostNamed(name);
    if (!found) {
        setConnecting(false);
        return;
    }
    const QVariant controlMac = defaultsValue(SettingsKeys::kControlMacKey);
    if (controlMac.typeId() == QMetaType::Bool)
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kWantServerKey), controlMac.toBool());
    if (!socketClient().connected()) {
        connectToHost(*found);
        return;
    }
    m_disconnectCompletion = [this, service = *found, generation = m_attempt] {
        m_disconnectCompletion = {};
        if (generation == m_attempt)
            connectToHost(service);
    };
    disconnectFromHost(false);
}

void SocketController::connectToHost(const BonjourService &service)
{
    setDesiredHost(std::nullopt);
    setClientHostName(QString());
    // A new attempt: an older one still looking up or connecting gives way, and a link still
    // closing is taken as closed now, so no late report of it touches the new one.
    if (endAttempt() == SocketClient::AttemptPhase::Linked)
        linkWentDown();
    const quint64 attempt = m_attempt;
    stopServer(false, [this, service, attempt] {
        if (attempt == m_attempt) {
            setDesiredHost(service);
            socketClient().connectToHost(service);
        }
        m_stopCompletion = {};
    });
}

void SocketController::leaveClientRole()
{
    forgetRemoteClientName();
    socketClient().setCurrentServerName(QStringLiteral(""));
    setClientHostName(QString());
    // The attempt ends in whatever phase it is: a look-up or a connection still being made
    // never comes up later. A standing link closes quietly, as if its close was reported.
    if (endAttempt() == SocketClient::AttemptPhase::Linked) {
        linkWentDown();
        discoverHosts();
    }
    setConnecting(false);
    setConnectedToHost(false);
}

SocketClient::AttemptPhase SocketController::endAttempt()
{
    ++m_attempt;
    // A step that waited for the end of a link belonged to the attempt that ends here.
    m_disconnectCompletion = {};
    return socketClient().dropAttempt();
}

void SocketController::connectToSelf()
{
    leaveClientRole();
    if (defaultsTrue(SettingsKeys::kWantServerKey))
        startServer();
}

void SocketController::disconnectFromHost(bool alert)
{
    socketClient().disconnectFromHost(alert);
}

void SocketController::socketClientConnectedToHost(const LinkClient &, const QString &host, quint16)
{
    setConnectedToHost(true);
    setConnecting(false);
    if (const std::optional<BonjourService> service = desiredHost())
        setClientHostName(service->name);
    setDesiredHost(std::nullopt);
    qCInfo(lcRemoteLink).noquote() << "socket client connected to address:" << host;
    // The results of the previous role go, and a local search still running publishes none.
    SearchController::sharedController().cancelSearch();
    setControlMac(false);
    post(kSocketServerStateChangedNotification);
    sendMessageToHost(RemoteActions::rawValue(RemoteAction::requestBroadcast),
                      {{QLatin1String(RemoteKeys::kIam), QLatin1String(RemoteKeys::kIamValue)}});
    discoverHosts();
}

void SocketController::linkWentDown()
{
    setConnectedToHost(false);
    setConnecting(false);
    setClientHostName(QString());
    setDesiredHost(std::nullopt);
    socketClient().setCurrentServerName(QStringLiteral(""));
    post(SocketClient::kHostListDidChangeNotification);
    SearchController::sharedController().clearSearchResults(false);
    tellPlaybackController("clearCurrentTrackData");
}

void SocketController::socketClientDisconnectedFromHost(bool alert, const LinkClient &, const QString &error)
{
    // Only the current attempt reports: one that a role change ended was dropped unheard.
    if (!error.isEmpty())
        qCInfo(lcRemoteLink).noquote() << "The link to the server ended:" << error;
    linkWentDown();
    if (alert) {
        showAlert(QLatin1String(kServerDisconnectedAlertTitle), QString(), [this, generation = m_attempt] {
            // Another role chosen while the alert was open wins over the reconnection.
            if (generation != m_attempt)
                return;
            discoverHosts([this, generation] {
                if (generation != m_attempt)
                    return;
                const QVariant last = defaultsValue(kLastHostNameKey);
                if (last.typeId() == QMetaType::QString)
                    connectToHostName(last.toString());
            });
        });
        return;
    }
    if (!m_disconnectCompletion) {
        discoverHosts();
        return;
    }
    runLater(m_disconnectCompletion);
}

// ---- Host name --------------------------------------------------------------------------

void SocketController::changeHostName(const QString &name)
{
    const QVariant current = defaultsValue(kHostNameKey);
    if (current.typeId() == QMetaType::QString && current.toString() == name)
        return;
    UserDefaults::standard().setString(QLatin1String(kHostNameKey), name);
    if (defaultsTrue(SettingsKeys::kControlMacKey)) {
        // Published again under the new name, unless the fresh host list shows it taken.
        stopServer(false, [this] { discoverHosts([this] { startServer(); }); });
        return;
    }
    if (!socketClient().connected()) {
        setClientHostName(QString());
        return;
    }
    if (!m_clientHostName.isNull()) {
        m_disconnectCompletion = [this, server = m_clientHostName, generation = m_attempt] {
            // Once only: a second end of the same discovery does not link again; nor does one
            // after another role was chosen.
            auto done = std::make_shared<bool>(false);
            discoverHosts([this, server, done, generation] {
                if (std::exchange(*done, true) || generation != m_attempt)
                    return;
                connectToHostName(server);
            });
            m_disconnectCompletion = {};
        };
    }
    disconnectFromHost(false);
}

bool SocketController::nameTaken()
{
    const QVariant hostName = defaultsValue(kHostNameKey);
    if (hostName.typeId() != QMetaType::QString)
        return true;
    return socketClient().hostList().contains(hostName.toString(), Qt::CaseSensitive);
}
