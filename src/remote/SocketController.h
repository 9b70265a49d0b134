#pragma once

// The link between two computers running Trovine: discovery over DNS-SD, the server and the
// client, the message codec and the actions a peer may ask for.

#include "model/LinkNames.h"
#include "platform/BonjourService.h"
#include "platform/LinkClient.h"
#include "platform/Scheduler.h"
#include "remote/SocketClient.h"
#include "remote/SocketServer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Album;
class Bonjour;
class PreparedLinkMessage;
class Track;

// The link controller: the one door of the program to the remote link. It owns this Mac's
// link client for the whole run (made on first use) and its link server while this Mac
// serves, holds the link state the rest of the program reads, and posts the notifications
// the views redraw on. Created on first use and kept for the whole run; everything runs on
// the main thread (sendMessageToHost may be called from any thread and hands over).
//
// Roles: Idle, Connecting, Connected as client, Serving; never client and server at once.
// Connecting to a server first stops our own one; serving first drops a client link.
//
// State fields announce every assignment, also of an unchanged value, synchronously and with
// no user info:
//   connecting       -> "SocketClientConnectionStateChanged"
//   connectedToHost  -> the iTunes key fetcher forgets its pending requests, then
//                       "ServerConnectionChanged"
//   clientHostName   -> a name is stored under "Last Host Name" (none leaves it), then
//                       "RemoteClientHostNameUpdated"
// Serving, a refused start and a client connection coming up post "SocketServerStateChanged";
// the host list posts SocketClient::kHostListDidChangeNotification ("SocketHostListDidChange").
//
// Steps that wait for an event (our server stopped, the client link dropped, a discovery
// ended) are kept as completions and run in a later turn of the main thread; a new one
// replaces the kept one. Delays run on the scheduler (virtual in tests). The link's alerts
// never block: they show one at a time, in order, and the step after an alert runs once the
// user closed it. No timer of the link runs while it is idle.
//
// User defaults: "Host Name" (this Mac's name on the link; written only by changeHostName),
// "Control Mac" and "Want Server" (whether this Mac serves; missing reads as false),
// "Last Host Name" (the server last linked to).
class SocketController : public QObject, public SocketClientDelegate, public SocketServerDelegate
{
    Q_OBJECT

public:
    static constexpr const char *kHostNameKey = LinkNames::kHostNameKey;
    static constexpr char kLastHostNameKey[] = "Last Host Name";

    static constexpr char kSocketClientConnectionStateChangedNotification[] = "SocketClientConnectionStateChanged";
    static constexpr const char *kServerConnectionChangedNotification = LinkNames::kServerConnectionChangedNotification;
    static constexpr char kRemoteClientHostNameUpdatedNotification[] = "RemoteClientHostNameUpdated";
    static constexpr char kSocketServerStateChangedNotification[] = "SocketServerStateChanged";

    static constexpr char kNameTakenAlertTitle[] = "Host name in-use";
    static constexpr char kNameTakenAlertMessage[] =
        "The name you have selected is already being used. Please choose a different name.";
    static constexpr char kHostNameTakenAlertTitle[] = "Host name in-use";
    static constexpr char kHostNameTakenAlertMessage[] = "You must change your name to connect to this host.";
    static constexpr char kServerDisconnectedAlertTitle[] = "Server disconnected!";

    // The longest a discovery runs after the search began (seconds), and in milliseconds.
    static constexpr double kDiscoverSearchWaitTime = 5.0;
    static constexpr int kDiscoverSearchWaitTimeMs = 5000;
    // After our server stopped, discovery leaves out a service of our own name this long.
    static constexpr int kOwnNameWindowMs = 5000;
    // stopServer(true): the rediscovery this long after leaving the client role.
    static constexpr int kRediscoveryDelayMs = 1000;

    static SocketController &sharedController();

    // ---- State --------------------------------------------------------------------------
    // The link client, made (with the playback controller told of every assignment of its
    // server name) on the first call.
    SocketClient &socketClient();
    // True exactly while a server object exists (from startServer until its stop or failure).
    bool isServer() const { return m_server != nullptr; }
    // The server while one exists, else null; never makes one.
    SocketServer *server() const { return m_server.get(); }
    // Until when (scheduler milliseconds) discovery leaves out a service of our own name; 0
    // before our server first stopped.
    qint64 serverStopTime() const { return m_serverStopTime; }
    void setServerStopTime(qint64 ms) { m_serverStopTime = ms; }
    bool discoveringHosts() const { return m_discoveringHosts; }
    void setDiscoveringHosts(bool discovering) { m_discoveringHosts = discovering; }
    bool connecting() const { return m_connecting; }
    void setConnecting(bool connecting);
    bool connectedToHost() const { return m_connectedToHost; }
    void setConnectedToHost(bool connected);
    // The discovered service a connection is being made to. Held weakly: it reads as none
    // once a later discovery no longer lists it.
    std::optional<BonjourService> desiredHost();
    void setDesiredHost(const std::optional<BonjourService> &service) { m_desiredHost = service; }
    // The name of the server this Mac is linked to as a client; null when none.
    QString clientHostName() const { return m_clientHostName; }
    void setClientHostName(const QString &name);
    // The names of the servers found by the latest discovery, in the order found.
    QStringList hostList();

    // ---- Sending ------------------------------------------------------------------------
    // Client side: {"action": action, "payload": additionalData} to the linked server, only
    // while linked (a send during a connection attempt leaves no trace). "remoteSearch",
    // "requestBroadcast" and the two iTunes key requests carry "ClientAddress" (this end's
    // address; removed when there is none) and "ClientName" ("Host Name"); the six play
    // requests carry "ClientAddress", and "ClientName" only while "Show Remote Activity" holds
    // true. Any thread: the write happens on the main thread.
    void sendMessageToHost(const QString &action, const QVariantMap &additionalData = {});
    // Server side, each a no-op while this Mac does not serve: see SocketServer.
    void broadcastMessage(const QString &action, const std::optional<QVariantMap> &additionalData = QVariantMap(),
                          const std::optional<LinkClient> &singleClient = std::nullopt);
    // A message whose bytes are made elsewhere and may not be ready yet (see
    // PreparedLinkMessage); preparedMessageReady() once they are.
    void broadcastPrepared(const std::shared_ptr<const PreparedLinkMessage> &message,
                           const std::optional<LinkClient> &singleClient = std::nullopt);
    void preparedMessageReady();
    void broadcastRemoteSearch(const QVariantMap &payload, const LinkClient &client);
    void broadcastAlertToClient(const QVariantMap &payload, const LinkClient &client);
    void broadcastRemoteiTunesAlbumKey(const std::shared_ptr<Album> &album, const LinkClient &client);
    void broadcastRemoteiTunesTrackKey(const std::shared_ptr<Track> &track, const LinkClient &client);
    // Whether broadcastMessage() would reach anyone now: this Mac serves and an approved client
    // is connected.
    bool hasConnectedClients() const;
    // The empty handle while not serving or when no approved client has that address.
    LinkClient getClientSocketFromAddress(const QString &address) const;

    // ---- Discovery ----------------------------------------------------------------------
    // Starts a discovery unless one runs; `completion` (none: only the host list is
    // refreshed) runs in a later turn once it ended: when the search delivered its last
    // service, or kDiscoverSearchWaitTime after the search began, whichever comes first. A
    // completion passed while a discovery runs joins it and runs when it ends. The kept
    // completion runs again when a search that the time limit ended reports later.
    void discoverHosts(std::function<void()> completion = {});

    // ---- Serving ------------------------------------------------------------------------
    // Makes this Mac the server unless a server object exists: refused with the name-taken
    // alert when "Host Name" is missing or listed by the latest discovery; a client link is
    // dropped quietly first.
    void startServer();
    // Stops the server. `reconnect`: afterwards leave the client role (connectToSelf) and
    // rediscover a second later. `completion` runs once the server stopped, or in the next
    // turn when there is none.
    void stopServer(bool reconnect = false, std::function<void()> completion = {});

    // ---- Connecting ---------------------------------------------------------------------
    // Links this Mac to the server named `name` in the latest host list (exact comparison).
    void connectToHostName(const QString &name);
    // Leaves the client role, controls this Mac's own players again and serves again when
    // "Want Server" holds true.
    void connectToSelf();
    // Closes the client link; `alert` true makes it count as a loss (alert, reconnection).
    void disconnectFromHost(bool alert);

    // ---- Host name ----------------------------------------------------------------------
    // Stores `name` as "Host Name" and republishes our server or relinks our client under it.
    void changeHostName(const QString &name);
    // True when "Host Name" is missing or listed (exactly) by the latest discovery.
    bool nameTaken();

    // ---- Reports ------------------------------------------------------------------------
    void socketClientConnectedToHost(const LinkClient &socket, const QString &host, quint16 port) override;
    void socketClientDisconnectedFromHost(bool alert, const LinkClient &socket, const QString &error) override;
    void socketClientWillSearch() override;
    void socketClientDiscoverSearchFinished() override;
    void netServiceDidPublish(const BonjourService &service) override;
    void netServiceDidStop(const BonjourService &service) override;
    void netServiceDidFail(const BonjourService &service, BonjourError error, const QString &message) override;

    // ---- Set-up -------------------------------------------------------------------------
    // The playback controller the link reaches by name: told of every assignment of the
    // client's server name (invokable observeValueForKeyPath(QString, QObject *, QVariantMap)),
    // and its remoteClientName property and invokable clearCurrentTrackData(). The run's single
    // controller (once made) unless another object was set here, as tests do. Not owned; null
    // puts the run's back.
    void setServerNameObserver(QObject *observer);
    // That controller's remoteClientName: the linked Mac it plays for; null when none.
    QString remoteClientName() const;
    // The DNS-SD layer the link uses: the system's unless another was set (not owned; null
    // puts the system's back). Setting one drops the client and the server without reports
    // and returns the controller to its first state; for tests.
    void setBonjour(Bonjour *bonjour);

private:
    explicit SocketController(QObject *parent = nullptr);
    QObject *playbackController() const;
    void tellPlaybackController(const char *invokable) const;
    void forgetRemoteClientName() const;
    Bonjour &bonjour() const;
    void writeToHost(const QString &action, QVariantMap payload);
    void startDiscoverTimer();
    void stopDiscoverTimer();
    void discoverTimerEnded();
    void connectToHost(const BonjourService &service);
    void leaveClientRole();
    // Ends the current attempt (a new generation; see m_attempt) and drops it unheard.
    SocketClient::AttemptPhase endAttempt();
    // The client-side state of a link that ended, cleared as its close report does.
    void linkWentDown();
    void serve();
    void dropServer();
    void runLater(const std::function<void()> &step);
    void showAlert(const QString &title, const QString &message, std::function<void()> closed);
    void showNextAlert();
    QVariant defaultsValue(const char *key) const;
    bool defaultsTrue(const char *key) const;

    std::unique_ptr<SocketClient> m_client;
    std::unique_ptr<SocketServer> m_server;
    QPointer<QObject> m_serverNameObserver;
    Bonjour *m_bonjour = nullptr;

    Timer m_discoverTimer;
    std::function<void()> m_discoverCompletion;
    std::function<void()> m_disconnectCompletion;
    std::function<void()> m_stopCompletion;
    // Completions passed while a discovery ran: they run once when it ends.
    std::vector<std::function<void()>> m_joinedCompletions;

    bool m_serverStopping = false;
    qint64 m_serverStopTime = 0;
    bool m_discoveringHosts = false;
    bool m_connecting = false;
    // The generation of the link attempt. Every attempt, in each of its phases (waiting for
    // our server to stop or an old link to drop, the address look-up, the connection being
    // made, the link), belongs to one; leaving the client role, starting our server and a new
    // attempt end it. A step kept for an ended generation does nothing, and the client drops
    // an ended attempt without a report.
    quint64 m_attempt = 0;
    bool m_connectedToHost = false;
    std::optional<BonjourService> m_desiredHost;
    QString m_clientHostName;

    struct PendingAlert {
        QString title;
        QString message;
        std::function<void()> closed;
    };
    std::deque<PendingAlert> m_alerts;
    bool m_alertShowing = false;
};
