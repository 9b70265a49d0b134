#include "remote/SocketController.h"

#include "model/MessageEncoding.h"
#include "platform/Bonjour.h"
#include "platform/BonjourBrowser.h"
#include "remote/SocketConnection.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/LinkClient.h"
#include "remote/RemoteAction.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QHostAddress>
#include <algorithm>

namespace {

// Whether this Mac's user wants the server to know which Mac asked for what is played.
constexpr char kShowRemoteActivityKey[] = "Show Remote Activity";

} // namespace

SocketController &SocketController::sharedController()
{
    static SocketController *const instance = [] {
        auto *controller = new SocketController;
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

void SocketController::setClientConnection(QIODevice *connection)
{
    m_clientConnection = connection;
}

void SocketController::sendMessageToHost(const QString &action, const QVariantMap &additionalData)
{
    if (MainThread::isMainThread()) {
        writeToHost(action, additionalData);
        return;
    }
    MainThread::post(this, [this, action, additionalData] { writeToHost(action, additionalData); });
}

QByteArray SocketController::wireMessage(const QString &action, const QVariantMap &payload)
{
    QString error;
    const QByteArray message = MessageEncoding::encodeMessage(
        QVariantMap{{QLatin1String(RemoteKeys::kAction), action}, {QLatin1String(RemoteKeys::kPayload), payload}},
        &error);
    if (message.isEmpty())
        qCWarning(lcRemoteLink) << "The message" << action << "is not sent:" << error;
    return message;
}

namespace {

// The actions to which sendMessageToHost adds "ClientAddress" and "ClientName": group A
// always names this Mac, group B only while "Show Remote Activity" is on.
bool inGroup(const QString &action, std::initializer_list<RemoteAction> group)
{
    for (RemoteAction member : group) {
        if (action == RemoteActions::rawValue(member))
            return true;
    }
    return false;
}

} // namespace

void SocketController::writeToHost(const QString &action, QVariantMap payload)
{
    const bool groupA = inGroup(action, {RemoteAction::remoteSearch, RemoteAction::requestBroadcast,
                                         RemoteAction::remoteSearchiTunesForAlbum,
                                         RemoteAction::remoteSearchiTunesForTrack});
    const bool groupB = !groupA
        && inGroup(action, {RemoteAction::playAlbum, RemoteAction::playTrack, RemoteAction::findAndPlayTrack,
                            RemoteAction::findAndPlayAlbum, RemoteAction::playPandoraStation,
                            RemoteAction::playPandoraItem});
    auto *socket = qobject_cast<QAbstractSocket *>(m_clientConnection.data());
    // Only a standing link is written to: Qt would keep a write made while connecting and send
    // it later, which a send must never do.
    const bool linked = socket ? socket->state() == QAbstractSocket::ConnectedState
                               : (m_clientConnection && m_clientConnection->isOpen());
    if (!linked)
        return;
    if (groupA || groupB) {
        const QString address = socket ? LinkClient::addressText(socket->localAddress()) : QString();
        if (address.isEmpty())
            payload.remove(QLatin1String(RemoteKeys::kClientAddress));
        else
            payload.insert(QLatin1String(RemoteKeys::kClientAddress), address);
        UserDefaults &defaults = UserDefaults::standard();
        const QVariant hostName = defaults.object(QLatin1String(kHostNameKey));
        const QVariant showActivity = defaults.object(QLatin1String(kShowRemoteActivityKey));
        const bool named = groupA || (showActivity.typeId() == QMetaType::Bool && showActivity.toBool());
        if (named && hostName.typeId() == QMetaType::QString)
            payload.insert(QLatin1String(RemoteKeys::kClientName), hostName.toString());
    }
    const QByteArray bytes = wireMessage(action, payload);
    if (bytes.isEmpty())
        return;
    if (m_clientConnection->write(bytes) < 0)
        qCWarning(lcRemoteLink) << "Writing" << action << "to the server failed:" << m_clientConnection->errorString();
}

void SocketController::setServerRunning(bool running)
{
    m_serverRunning = running;
    if (!running)
        m_serverClients.clear();
}

void SocketController::addServerClient(QIODevice *client)
{
    if (client && !m_serverClients.contains(client))
        m_serverClients.append(client);
}

bool SocketController::hasConnectedClients() const
{
    if (!m_serverRunning)
        return false;
    return std::any_of(m_serverClients.cbegin(), m_serverClients.cend(), [](const QPointer<QIODevice> &connection) {
        return connection && connection->isOpen() && connection->isWritable();
    });
}

void SocketController::broadcastMessage(const QString &action, const QVariantMap &payload, QIODevice *client)
{
    if (!m_serverRunning)
        return;
    m_serverClients.removeAll(nullptr);
    QList<QIODevice *> connected;
    for (const QPointer<QIODevice> &connection : std::as_const(m_serverClients)) {
        if (connection->isOpen() && connection->isWritable())
            connected.append(connection.data());
    }
    if (connected.isEmpty())
        return;

    QVariantMap message = payload;
    if (action == RemoteActions::rawValue(RemoteAction::trackChanged) && !payload.isEmpty()) {
        // Clients show who asked for what plays now.
        if (const PlayerController *controller = playbackController();
            controller && !controller->remoteClientName().isNull())
            message.insert(QLatin1String(RemoteKeys::kClientName), controller->remoteClientName());
    }
    const QByteArray bytes = wireMessage(action, message);
    if (bytes.isEmpty())
        return;
    qCInfo(lcRemoteLink).noquote() << QStringLiteral("sending message to %1 client(s)").arg(connected.size());
    const QList<QIODevice *> targets = client ? QList<QIODevice *>{client} : connected;
    for (QIODevice *connection : targets) {
        if (!connection->isOpen() || !connection->isWritable())
            continue;
        if (connection->write(bytes) < 0)
            qCWarning(lcRemoteLink) << "Writing" << action << "to a client failed:" << connection->errorString();
    }
}

void SocketController::broadcastAlertToClient(const QVariantMap &payload, const LinkClient &requester)
{
    if (!m_serverRunning)
        return;
    QIODevice *connection = requester.socket();
    if (!connection || !m_serverClients.contains(connection))
        return;
    broadcastMessage(RemoteActions::rawValue(RemoteAction::showAlert), payload, connection);
}

PlayerController *SocketController::playbackController() const
{
    return m_serverNameObserver ? m_serverNameObserver.data() : PlayerController::sharedControllerIfMade();
}

void SocketController::setServerNameObserver(PlayerController *observer)
{
    m_serverNameObserver = observer;
}

void SocketController::connectToSelf()
{
    if (PlayerController *controller = playbackController()) {
        controller->setRemoteClientName(QString());
        controller->observeValueForKeyPath(QLatin1String(PlayerController::kCurrentServerNameKeyPath), nullptr,
                                           {{QLatin1String(PlayerController::kKeyValueChangeNewKey),
                                             QStringLiteral("")}});
    }
    m_connecting = false;
}

void SocketController::discoverHosts(std::function<void()> completion)
{
    if (m_discovering)
        return;
    m_discovering = true;
    m_discoveryReported = false;
    m_discoveryCompletion = std::move(completion);
    m_pendingHosts.clear();
    Bonjour &bonjour = m_bonjour ? *m_bonjour : Bonjour::standard();
    m_browser = bonjour.browse(QLatin1String(SocketConnection::kServiceType), BonjourService::kLocalDomain);
    connect(m_browser.get(), &BonjourBrowser::found, this, &SocketController::discoveryFound);
    connect(m_browser.get(), &BonjourBrowser::didNotSearch, this, [](BonjourError, const QString &message) {
        qCInfo(lcRemoteLink) << "The search for other Macs did not run:" << message;
    });
    m_discoveryLimit.start(kDiscoveryLimitMs, false, this, [this] {
        // The search goes on: a Mac found later still reports.
        finishDiscovery();
    });
}

void SocketController::setBonjour(Bonjour *bonjour)
{
    m_browser.reset();
    m_discoveryLimit.stop();
    m_discovering = false;
    m_bonjour = bonjour;
}

void SocketController::discoveryFound(const BonjourService &service, bool moreComing)
{
    if (!m_pendingHosts.contains(service.name))
        m_pendingHosts.append(service.name);
    if (moreComing)
        return;
    m_discoveryLimit.stop();
    // The services are delivered: the search ends here.
    if (m_browser) {
        m_browser->disconnect(this);
        m_browser->stop();
        m_browser.release()->deleteLater();
    }
    finishDiscovery();
}

void SocketController::finishDiscovery()
{
    m_discovering = false;
    m_discoveryReported = true;
    m_hostList = m_pendingHosts;
    if (m_discoveryCompletion) {
        const std::function<void()> completion = m_discoveryCompletion;
        completion();
    }
}

void SocketController::startServer()
{
    if (m_clientConnection)
        disconnectFromHost(false);
    qCInfo(lcRemoteLink) << "This Mac serves the link.";
    setServerRunning(true);
}

void SocketController::stopServer(bool flag, std::function<void()> completion)
{
    Q_UNUSED(flag);
    if (m_serverRunning)
        qCInfo(lcRemoteLink) << "This Mac stops serving the link.";
    setServerRunning(false);
    if (completion)
        completion();
}

void SocketController::connectToHostName(const QString &name)
{
    stopServer();
    m_requestedHostName = name;
    qCInfo(lcRemoteLink) << "Linking to" << name;
}

void SocketController::disconnectFromHost(bool showAlert)
{
    m_showDisconnectAlert = showAlert;
    m_requestedHostName.clear();
    if (QIODevice *connection = m_clientConnection.data())
        connection->close();
    m_clientConnection = nullptr;
}
