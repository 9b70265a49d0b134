#include "remote/SocketController.h"

#include "model/MessageEncoding.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemoteAction.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QHostAddress>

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

void SocketController::writeToHost(const QString &action, QVariantMap payload)
{
    QIODevice *connection = m_clientConnection.data();
    if (!connection || !connection->isOpen() || !connection->isWritable())
        return;
    if (action == RemoteActions::rawValue(RemoteAction::requestBroadcast)) {
        if (auto *socket = qobject_cast<QAbstractSocket *>(connection); socket && !socket->localAddress().isNull())
            payload.insert(QLatin1String(RemoteKeys::kClientAddress), socket->localAddress().toString());
        const QString hostName = UserDefaults::standard().stringForKey(QLatin1String(kHostNameKey));
        if (!hostName.isNull())
            payload.insert(QLatin1String(RemoteKeys::kClientName), hostName);
    }
    const QByteArray bytes = wireMessage(action, payload);
    if (bytes.isEmpty())
        return;
    if (connection->write(bytes) < 0)
        qCWarning(lcRemoteLink) << "Writing" << action << "to the server failed:" << connection->errorString();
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
    QIODevice *connection = requester.connection();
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
