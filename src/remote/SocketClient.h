#pragma once

#include "platform/BonjourService.h"
#include "platform/LinkClient.h"
#include "remote/SocketConnection.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Bonjour;
class BonjourBrowser;
class BonjourResolution;
class QTcpSocket;

// What the client reports to the link controller, on the main thread.
class SocketClientDelegate
{
public:
    virtual ~SocketClientDelegate() = default;
    virtual void socketClientConnectedToHost(const LinkClient &socket, const QString &host, quint16 port) = 0;
    // `error` is empty when the close was asked for.
    virtual void socketClientDisconnectedFromHost(bool alert, const LinkClient &socket, const QString &error) = 0;
    virtual void socketClientWillSearch() = 0;
    virtual void socketClientDiscoverSearchFinished() = 0;
};

// The controlling Mac's half of the link: browses for link servers, keeps the list found,
// resolves the one picked (within kResolveTimeMs), opens one TCP connection to it and reads
// its messages through the link's read path with a LinkClient handle of role
// ServerConnection. Only the latest connection is current: a replaced one is retired and
// closed, and its events are ignored.
//
// `currentServerName` is announced on every assignment, also when unchanged (the playback
// controller switches to the remote player when it becomes non-empty). "SocketHostListDidChange"
// is posted on every assignment of hostList.
//
// Console lines (category "trovine.remote"): "did not search -" + the reason, "net server
// search stopped", "found: " + name + " port: " + port, "problem?".
//
// Main thread only.
class SocketClient : public SocketConnection
{
    Q_OBJECT
    Q_PROPERTY(QString currentServerName READ currentServerName WRITE setCurrentServerName NOTIFY currentServerNameAssigned)

public:
    static constexpr int kResolveTimeMs = 5000;
    static constexpr char kHostListDidChangeNotification[] = "SocketHostListDidChange";

    // `bonjour` is not owned and must outlive the client. `serverStopTimeMs` answers the
    // link controller's serverStopTime on the scheduler's clock (0: never stopped).
    explicit SocketClient(Bonjour &bonjour, QObject *parent = nullptr);
    ~SocketClient() override;

    void setDelegate(SocketClientDelegate *delegate) { m_delegate = delegate; }
    void setServerStopTime(std::function<qint64()> serverStopTimeMs) { m_serverStopTime = std::move(serverStopTimeMs); }

    // How far the latest attempt got: its address being looked up, its connection being made,
    // or a link (standing, or closing after disconnectFromHost) whose end is still to come.
    enum class AttemptPhase { None, LookUp, Connecting, Linked };

    void discoverHosts();
    void connectToHost(const BonjourService &service);
    void disconnectFromHost(bool alert);
    // Ends the latest attempt in whatever phase it is, without a report: the look-up is
    // dropped, a connection still being made is aborted (so it never comes up), and a link is
    // closed in order. Nothing of it reaches the delegate afterwards. Leaves
    // currentServerName alone. Returns the phase the attempt was in.
    AttemptPhase dropAttempt();
    AttemptPhase attemptPhase() const;
    bool connected() const;

    QList<BonjourService> hosts() const { return m_hosts; }
    // The host listed under `name` by the discovery under way or, until it has answered, by
    // the one before it.
    std::optional<BonjourService> hostNamed(const QString &name) const;
    QStringList hostList() const { return m_hostList; }
    bool disconnectAlert() const { return m_disconnectAlert; }
    // The connection of the established link (empty before the first).
    LinkClient currentServer() const { return m_currentServer; }
    // This end's address on the connection of the latest attempt; empty when none.
    QString localAddress() const;

    QString currentServerName() const { return m_currentServerName; }
    void setCurrentServerName(const QString &name);

signals:
    // Every assignment, the same value included.
    void currentServerNameAssigned(const QString &name);

private:
    void setHostList(const QStringList &list);
    void found(const BonjourService &service, bool moreComing);
    void resolved(const QHostAddress &address, quint16 port);
    void connectionUp(QTcpSocket *socket);
    void connectionEnded(QTcpSocket *socket, const QString &error);

    Bonjour &m_bonjour;
    SocketClientDelegate *m_delegate = nullptr;
    std::function<qint64()> m_serverStopTime;
    QList<BonjourService> m_hosts;
    // What the discovery before listed, kept while a new one refills the list.
    QList<BonjourService> m_previousHosts;
    QStringList m_hostList;
    std::unique_ptr<BonjourBrowser> m_browser;
    std::unique_ptr<BonjourResolution> m_resolution;
    QPointer<QTcpSocket> m_socket; // the latest attempt
    LinkClient m_currentServer;
    QString m_currentServerName = QStringLiteral("");
    bool m_disconnectAlert = false;
};
