#pragma once

#include "remote/LinkClient.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include "platform/Scheduler.h"

#include <functional>
#include <memory>

class Bonjour;
class BonjourBrowser;
struct BonjourService;

// The link controller: sends action messages over the remote link. Created on first use and
// kept for the whole run; it lives on the main thread.
//
// Client side: while this Mac is linked to a server as a client, the link client hands its
// connection in through setClientConnection(); sendMessageToHost() writes to it.
class PlayerController;

class SocketController : public QObject
{
    Q_OBJECT

public:
    // The user default holding this Mac's name on the link; the link controller owns it.
    static constexpr char kHostNameKey[] = "Host Name";
    // Posted (no user info) whenever the link client's connected-to-server state is written,
    // link up or down.
    static constexpr char kServerConnectionChangedNotification[] = "ServerConnectionChanged";

    static SocketController &sharedController();

    // Writes the message {"action": action, "payload": additionalData} in its wire form
    // (MessageEncoding) to the link client's connection, only while it is connected (a send
    // during a connection attempt leaves no trace). "remoteSearch", "requestBroadcast" and the
    // two iTunes key requests carry "ClientAddress" (the connection's local address; removed
    // when there is none) and "ClientName" (the "Host Name" setting); the six play requests
    // carry "ClientAddress", and "ClientName" only while "Show Remote Activity" holds true.
    // Write failures stay here. Any thread: the write itself happens on the main thread.
    void sendMessageToHost(const QString &action, const QVariantMap &additionalData = {});

    // The connection of this Mac's link client to its server, null while not linked. Not
    // owned. Main thread.
    void setClientConnection(QIODevice *connection);
    QIODevice *clientConnection() const { return m_clientConnection; }

    // Server side: writes {"action": action, "payload": payload} to `client`, or to every
    // client connection of the running server when none is given; nothing while no server
    // runs or no client is connected. A "trackChanged" with a payload also carries
    // "ClientName", the linked client the playback controller plays for, while it has one.
    // Each send leaves the console line "sending message to <n> client(s)". Write failures
    // stay here. Main thread.
    void broadcastMessage(const QString &action, const QVariantMap &payload = {}, QIODevice *client = nullptr);

    // Server side: "showAlert" with `payload` ({"title", "message"}) to `requester`, which the
    // receiving Mac shows as its own alert. Nothing while no server runs, or when `requester`
    // is empty, gone or not a client of the running server. Main thread.
    void broadcastAlertToClient(const QVariantMap &payload, const LinkClient &requester);

    // The link server reports here whether it runs and hands in the connection of each client
    // it accepts (not owned; a closed or destroyed one is skipped). Stopping forgets them.
    // Main thread.
    void setServerRunning(bool running);
    bool isServerRunning() const { return m_serverRunning; }
    // Whether broadcastMessage() would reach anyone now: the server runs and a client
    // connection is open. Main thread.
    bool hasConnectedClients() const;
    void addServerClient(QIODevice *client);

    // True while the link client is making a connection to a server (from the start of the
    // connection until it stands, ends or fails). Written by the link client. Main thread.
    bool connecting() const { return m_connecting; }
    void setConnecting(bool connecting) { m_connecting = connecting; }

    // This Mac stops controlling another one: the playback controller forgets the linked
    // client's name and is told, at once and inside this call, that the link client's server
    // name is now the empty text (so it drops the remote player); `connecting` becomes false.
    // Main thread.
    void connectToSelf();

    // The playback controller told of the link client's server name: the run's single
    // controller unless another was set here (tests set their own). Not owned; null puts the
    // run's controller back.
    void setServerNameObserver(PlayerController *observer);

    // Discovery of the other Macs on the network (the link's DNS-SD type). When no discovery
    // runs: keeps `completion` (replacing one kept before) and starts a search. The end of the
    // search is reported when the search has delivered the services it found (the search then
    // stops) or kDiscoveryLimitMs after it began (the search goes on); each report marks
    // discovery as no longer running and runs the kept completion on the main thread, so a
    // search that first finds Macs after the limit runs it a second time. While a discovery
    // runs, a call returns at once and its completion is dropped. Main thread.
    static constexpr int kDiscoveryLimitMs = 5000;
    void discoverHosts(std::function<void()> completion = {});
    bool isDiscovering() const { return m_discovering; }
    // The names of the servers found by the last discovery, in discovery order.
    QStringList hostList() const { return m_hostList; }
    // The DNS-SD daemon discovery uses: the system's unless a test set another (not owned;
    // null puts the system's back). A search still standing ends without a report.
    void setBonjour(Bonjour *bonjour);

    // This Mac starts serving (dropping a client link of its own first) and stops serving.
    // The listening socket and the publication belong to the link server, which reports
    // through setServerRunning(); without one, the wish is recorded and logged. Main thread.
    void startServer();
    void stopServer(bool flag = false, std::function<void()> completion = {});
    // Links this Mac as a client to the discovered server named `name`, stopping its own
    // server first; the link client carries it out. Main thread.
    void connectToHostName(const QString &name);
    // Drops this Mac's client link; `showAlert` false: without any alert. Main thread.
    void disconnectFromHost(bool showAlert);
    // The server this Mac was last asked to link to (empty: none).
    QString requestedHostName() const { return m_requestedHostName; }
    // The server this Mac is linked to as a client: the name asked for while a client link
    // stands; empty when it is not linked. Main thread.
    QString clientHostName() const { return m_clientConnection ? m_requestedHostName : QString(); }

private:
    explicit SocketController(QObject *parent = nullptr);
    PlayerController *playbackController() const;
    void discoveryFound(const BonjourService &service, bool moreComing);
    void finishDiscovery();
    void writeToHost(const QString &action, QVariantMap payload);
    // The wire form of {"action": action, "payload": payload}; empty (and logged) when the
    // message has none.
    static QByteArray wireMessage(const QString &action, const QVariantMap &payload);

    QPointer<QIODevice> m_clientConnection;
    bool m_serverRunning = false;
    QList<QPointer<QIODevice>> m_serverClients;
    bool m_connecting = false;
    QPointer<PlayerController> m_serverNameObserver;

    Bonjour *m_bonjour = nullptr;
    std::unique_ptr<BonjourBrowser> m_browser;
    std::function<void()> m_discoveryCompletion;
    bool m_discovering = false;
    bool m_discoveryReported = false;
    Timer m_discoveryLimit;
    QStringList m_hostList;
    QStringList m_pendingHosts;
    QString m_requestedHostName;
    bool m_showDisconnectAlert = false;
};
