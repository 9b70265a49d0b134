#include "remote/SocketClient.h"

#include "platform/Bonjour.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "remote/RemoteLogging.h"
#include "remote/SocketController.h"

#include <QNetworkProxy>
#include <QTcpSocket>

SocketClient::SocketClient(Bonjour &bonjour, QObject *parent)
    : SocketConnection(parent)
    , m_bonjour(bonjour)
{
}

SocketClient::~SocketClient()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket.data();
    }
}

void SocketClient::setCurrentServerName(const QString &name)
{
    m_currentServerName = name;
    emit currentServerNameAssigned(name);
}

void SocketClient::setHostList(const QStringList &list)
{
    m_hostList = list;
    NotificationCenter::defaultCenter().post(QLatin1String(kHostListDidChangeNotification));
}

void SocketClient::discoverHosts()
{
    // The list is shown empty while it is refilled, but a host the user picks meanwhile from
    // what was listed before is still there to link to.
    for (const BonjourService &host : std::as_const(m_hosts)) {
        if (!m_previousHosts.contains(host))
            m_previousHosts.append(host);
    }
    m_hosts.clear();
    setHostList({});
    m_browser = m_bonjour.browse(serviceType(), BonjourService::kLocalDomain);
    BonjourBrowser *browser = m_browser.get();
    connect(browser, &BonjourBrowser::willSearch, this, [this] {
        if (m_delegate)
            m_delegate->socketClientWillSearch();
    });
    connect(browser, &BonjourBrowser::found, this,
            [this](const BonjourService &service, bool moreComing) { found(service, moreComing); });
    connect(browser, &BonjourBrowser::didNotSearch, this, [](BonjourError error, const QString &message) {
        // A missing discovery daemon is said once, where the daemon is reached, not at each search.
        if (error == BonjourError::Unavailable)
            qCDebug(lcRemoteLink).noquote() << "did not search -" << bonjourErrorName(error) << message;
        else
            qCInfo(lcRemoteLink).noquote() << "did not search -" << bonjourErrorName(error) << message;
    });
    connect(browser, &BonjourBrowser::stopped, this, [] { qCInfo(lcRemoteLink) << "net server search stopped"; });
}

void SocketClient::found(const BonjourService &service, bool moreComing)
{
    const QVariant hostName = UserDefaults::standard().object(QLatin1String(SocketController::kHostNameKey));
    const qint64 stopTime = m_serverStopTime ? m_serverStopTime() : 0;
    // Our own server, just stopped, may still be seen for a moment: not listed then. (0: our
    // server never stopped; the monotonic clock may itself read 0 at its start.)
    if (stopTime > 0 && hostName.typeId() == QMetaType::QString && hostName.toString() == service.name
        && Scheduler::current().nowMs() <= stopTime)
        return;
    if (!m_hosts.contains(service))
        m_hosts.append(service);
    if (moreComing)
        return;
    QStringList names;
    for (const BonjourService &host : std::as_const(m_hosts))
        names.append(host.name);
    m_previousHosts.clear();
    setHostList(names);
    if (m_browser)
        m_browser->stop();
    if (m_delegate)
        m_delegate->socketClientDiscoverSearchFinished();
}

std::optional<BonjourService> SocketClient::hostNamed(const QString &name) const
{
    for (const QList<BonjourService> *list : {&m_hosts, &m_previousHosts}) {
        for (const BonjourService &service : *list) {
            if (service.name == name)
                return service;
        }
    }
    return std::nullopt;
}

void SocketClient::connectToHost(const BonjourService &service)
{
    setCurrentServerName(service.name);
    BonjourService wanted{service.name, serviceType(), BonjourService::kLocalDomain};
    m_resolution = m_bonjour.resolve(wanted, kResolveTimeMs);
    BonjourResolution *resolution = m_resolution.get();
    connect(resolution, &BonjourResolution::resolved, this, [this, resolution](const QHostAddress &address, quint16 port) {
        // One resolution is taken; a later report of the same look-up changes nothing.
        if (m_resolution.get() != resolution)
            return;
        qCInfo(lcRemoteLink).noquote() << "found:" << resolution->service().name << "port:" << port;
        m_resolution.release()->deleteLater();
        resolved(address, port);
    });
    connect(resolution, &BonjourResolution::failed, this, [this, resolution](BonjourError, const QString &) {
        if (m_resolution.get() != resolution)
            return;
        m_resolution.release()->deleteLater();
        setCurrentServerName(QStringLiteral(""));
    });
}

void SocketClient::resolved(const QHostAddress &address, quint16 port)
{
    if (address.isNull())
        return;
    // The previous attempt, if any, is closed and no longer heard.
    if (m_socket) {
        LinkClient::of(m_socket).retire();
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    auto *socket = new QTcpSocket(this);
    // The link stays on the local network: never through a proxy the system may name.
    socket->setProxy(QNetworkProxy::NoProxy);
    m_socket = socket;
    connect(socket, &QAbstractSocket::connected, this, [this, socket] { connectionUp(socket); });
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { connectionEnded(socket, QString()); });
    // A failed attempt is reported as an error only: it ends the connection all the same.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected() follows
        if (socket->state() == QAbstractSocket::UnconnectedState)
            connectionEnded(socket, socket->errorString());
    });
    socket->connectToHost(address, port);
    if (socket->state() == QAbstractSocket::UnconnectedState && socket->error() != QAbstractSocket::UnknownSocketError)
        qCInfo(lcRemoteLink) << "problem?";
}

void SocketClient::connectionUp(QTcpSocket *socket)
{
    if (socket != m_socket)
        return;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_disconnectAlert = true;
    const LinkClient handle = LinkClient::of(socket);
    handle.setRole(LinkClient::Role::ServerConnection);
    if (!(m_currentServer == handle))
        m_currentServer.retire();
    m_currentServer = handle;
    startReading(socket);
    if (m_delegate)
        m_delegate->socketClientConnectedToHost(m_currentServer, LinkClient::addressText(socket->peerAddress()),
                                                socket->peerPort());
}

void SocketClient::connectionEnded(QTcpSocket *socket, const QString &error)
{
    if (socket != m_socket || socket->property("trovineEnded").toBool())
        return;
    socket->setProperty("trovineEnded", true);
    const LinkClient handle = LinkClient::of(socket);
    handle.markGone();
    setCurrentServerName(QStringLiteral(""));
    if (m_delegate)
        m_delegate->socketClientDisconnectedFromHost(m_disconnectAlert, handle, error);
}

void SocketClient::disconnectFromHost(bool alert)
{
    m_disconnectAlert = alert;
    setCurrentServerName(QStringLiteral(""));
    m_resolution.reset();
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->disconnectFromHost();
}

SocketClient::AttemptPhase SocketClient::attemptPhase() const
{
    // A look-up is always the newest step: a socket beside it belongs to an older attempt.
    if (m_resolution)
        return AttemptPhase::LookUp;
    if (!m_socket || m_socket->property("trovineEnded").toBool())
        return AttemptPhase::None;
    switch (m_socket->state()) {
    case QAbstractSocket::UnconnectedState:
        return AttemptPhase::None;
    case QAbstractSocket::ConnectedState:
    case QAbstractSocket::ClosingState:
        return AttemptPhase::Linked;
    default:
        return AttemptPhase::Connecting;
    }
}

SocketClient::AttemptPhase SocketClient::dropAttempt()
{
    const AttemptPhase phase = attemptPhase();
    m_resolution.reset();
    m_disconnectAlert = false;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    if (!socket)
        return phase;
    // Not heard any more: no report of this attempt reaches the delegate.
    socket->disconnect(this);
    const LinkClient handle = LinkClient::of(socket);
    handle.retire();
    if (m_currentServer == handle)
        m_currentServer.retire();
    if (socket->state() == QAbstractSocket::ConnectedState || socket->state() == QAbstractSocket::ClosingState) {
        // Closed in order: what was written still goes out; the socket goes once closed.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
    } else {
        // A connection still being made is aborted: Qt would otherwise finish it, report it
        // connected and only then close it.
        socket->abort();
        socket->deleteLater();
    }
    handle.markGone();
    return phase;
}

bool SocketClient::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString SocketClient::localAddress() const
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_socket->localAddress().isNull())
        return QString();
    return LinkClient::addressText(m_socket->localAddress());
}
