#include "LinkControllerFixture.h"

#include "search/LibrarySongList.h"
#include "search/SearchController.h"
#include "model/SettingsKeys.h"

#include <QFile>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listener on loopback whose accept queue is full: the kernel drops every further SYN, so a
// connection to it stays in the making (SYN_SENT) until admit() makes room (the next SYN the
// client sends again, about a second later, gets through) or refuse() closes it (that SYN is
// answered with a reset).
class FullListener
{
public:
    FullListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fd, 0) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
        m_port = ntohs(address.sin_port);
        // One connection fills a queue of length 0.
        m_filler.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        m_ok = m_ok && m_filler.waitForConnected(5000);
    }
    ~FullListener()
    {
        for (int fd : m_accepted)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    quint16 port() const { return m_port; }
    void admit() { m_accepted.push_back(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)); }
    void refuse()
    {
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    bool m_ok = false;
    QTcpSocket m_filler;
    std::vector<int> m_accepted;
};

// Whether a socket of this machine is sending its SYN to loopback `port` (state SYN_SENT).
bool connectionInTheMaking(quint16 port)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const QByteArray remote = fields.at(2);
            bool parsed = false;
            const uint remotePort = remote.mid(remote.lastIndexOf(':') + 1).toUInt(&parsed, 16);
            if (parsed && remotePort == port && fields.at(3) == "02")
                return true;
        }
    }
    return false;
}

enum class Phase { LookUp, LookUpAfterOurServerStopped, Connecting, Linked };
enum class RoleChange { ThisMac, ThisMacWantingServer, StartServer };

const char *phaseName(Phase phase)
{
    switch (phase) {
    case Phase::LookUp: return "look-up";
    case Phase::LookUpAfterOurServerStopped: return "look-up after our server stopped";
    case Phase::Connecting: return "connecting";
    case Phase::Linked: return "linked";
    }
    return "";
}

const char *changeName(RoleChange change)
{
    switch (change) {
    case RoleChange::ThisMac: return "this Mac";
    case RoleChange::ThisMacWantingServer: return "this Mac, Want Server on";
    case RoleChange::StartServer: return "start the server";
    }
    return "";
}

// An attempt to link to "Den", held in `phase`; release() lets the held step go on.
struct HeldAttempt {
    LinkPeer *den = nullptr;
    std::unique_ptr<FullListener> listener;
};

class Attempts : public LinkControllerFixture
{
public:
    void reset()
    {
        controller().setBonjour(&m_registry);
        m_registry.withdraw(QStringLiteral("Den"), kType);
        m_registry.withdraw(QStringLiteral("Attic"), kType);
        for (const char *key : {"Control Mac", "Want Server", "Last Host Name"})
            defaults().removeObject(QLatin1String(key));
        m_peers.clear();
        m_observer.clearedTrackData = 0;
        forget();
    }

    // Starts the attempt and waits until it is in `phase`.
    void hold(Phase phase, HeldAttempt &attempt)
    {
        if (phase == Phase::Linked) {
            attempt.den = &serverNamed(QStringLiteral("Den"));
            ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), *attempt.den));
            return;
        }
        if (phase == Phase::Connecting) {
            attempt.listener = std::make_unique<FullListener>();
            ASSERT_TRUE(attempt.listener->ok());
            ASSERT_TRUE(m_registry.announce({QStringLiteral("Den"), kType, attempt.listener->port()}));
            ASSERT_NO_FATAL_FAILURE(discover());
            controller().connectToHostName(QStringLiteral("Den"));
            ASSERT_TRUE(EventWait::until([&] { return connectionInTheMaking(attempt.listener->port()); }));
            return;
        }
        attempt.den = &serverNamed(QStringLiteral("Den"));
        // Another server, so that a discovery ends at once.
        ASSERT_TRUE(m_registry.announce({QStringLiteral("Attic"), kType, 1}));
        if (phase == Phase::LookUpAfterOurServerStopped) {
            ASSERT_NO_FATAL_FAILURE(serve());
        } else {
            ASSERT_NO_FATAL_FAILURE(discover());
        }
        ASSERT_TRUE(controller().hostList().contains(QStringLiteral("Den")));
        // Den's host stops answering: the look-up waits for it.
        m_registry.withdraw(QStringLiteral("Den"), kType);
        controller().connectToHostName(QStringLiteral("Den"));
        ASSERT_TRUE(EventWait::until([this] { return !controller().isServer() && !m_observer.names.isEmpty()
                                                   && m_observer.names.last() == QStringLiteral("Den"); }));
        EventWait::drainPosted();
        if (phase == Phase::LookUpAfterOurServerStopped) {
            // Our own service, listed while we served, is gone from a fresh list: a start is
            // not refused for a taken name.
            ASSERT_NO_FATAL_FAILURE(discover());
            ASSERT_FALSE(controller().nameTaken());
        }
        // After our server stopped, the attempt runs with `connecting` false: the state in which
        // a local player's change of state leads the playback controller to this Mac.
        ASSERT_EQ(controller().connecting(), phase == Phase::LookUp);
    }

    // Lets the held step go on: the look-up is answered, the connection admitted.
    void release(Phase phase, HeldAttempt &attempt)
    {
        if (phase == Phase::Connecting)
            attempt.listener->admit();
        else
            ASSERT_TRUE(m_registry.announce({QStringLiteral("Den"), kType, attempt.den->port()}));
    }

    static void change(RoleChange change)
    {
        switch (change) {
        case RoleChange::ThisMac:
            defaults().setBool(QLatin1String(SettingsKeys::kWantServerKey), false);
            controller().connectToSelf();
            return;
        case RoleChange::ThisMacWantingServer:
            defaults().setBool(QLatin1String(SettingsKeys::kWantServerKey), true);
            controller().connectToSelf();
            return;
        case RoleChange::StartServer:
            controller().startServer();
            return;
        }
    }

    // How long an attempt that a role change failed to end takes at most to come up once
    // released: a look-up answers in the next turns; a SYN is sent again after a second.
    static int comeUpBoundMs(Phase phase) { return phase == Phase::Connecting ? 3000 : 1500; }

    bool cameUp(const HeldAttempt &attempt) const
    {
        return controller().connectedToHost() || !m_alerts.alerts().isEmpty()
            || (attempt.den && attempt.den->accepted() && attempt.den->isConnected());
    }
};

// Every role change ends the attempt in every phase: nothing of it comes up later, and this
// Mac is either serving or playing locally, never a client beside it.
TEST_F(Attempts, EveryRoleChangeEndsTheAttemptInEveryPhase)
{
    for (const Phase phase : {Phase::LookUp, Phase::LookUpAfterOurServerStopped, Phase::Connecting, Phase::Linked}) {
        for (const RoleChange role : {RoleChange::ThisMac, RoleChange::ThisMacWantingServer, RoleChange::StartServer}) {
            SCOPED_TRACE(std::string(phaseName(phase)) + ", " + changeName(role));
            reset();
            HeldAttempt attempt;
            ASSERT_NO_FATAL_FAILURE(hold(phase, attempt));
            change(role);
            if (phase == Phase::Connecting) {
                EXPECT_FALSE(connectionInTheMaking(attempt.listener->port())) << "the connection is given up at once";
            }
            EXPECT_EQ(m_observer.names.last(), QString()) << "the remote player goes at once";
            const bool serving = role != RoleChange::ThisMac;
            if (serving) {
                EXPECT_TRUE(EventWait::until([] { return controller().isServer() && UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
            }
            settle();
            const int cleared = m_observer.clearedTrackData;
            forget();

            if (phase == Phase::Linked) {
                EXPECT_TRUE(attempt.den->waitForClose());
            } else {
                release(phase, attempt);
                EXPECT_FALSE(EventWait::until([&] { return cameUp(attempt); }, comeUpBoundMs(phase)))
                    << "the ended attempt came up";
            }
            settle();
            EXPECT_FALSE(controller().connectedToHost());
            EXPECT_TRUE(controller().clientHostName().isNull());
            EXPECT_FALSE(controller().connecting());
            EXPECT_FALSE(controller().socketClient().connected());
            EXPECT_EQ(controller().isServer(), serving);
            EXPECT_EQ(defaults().boolForKey(QStringLiteral("Control Mac")), serving);
            EXPECT_TRUE(m_observer.names.isEmpty() || m_observer.names.last().isEmpty())
                << "no remote player later: " << m_observer.names.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(m_observer.clearedTrackData, cleared) << "this Mac's track is left alone";
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
        }
    }
}

// Starting the server while the link's connection is still being made: Qt would finish the
// connection and only then close it, so the other Mac was asked for its state, "Control Mac"
// went false and "Server disconnected!" showed; closing it relinked to "Last Host Name" and
// left serving off for good.
TEST_F(Attempts, AStartWhileTheConnectionIsMadeNeitherLinksNorAlerts)
{
    reset();
    defaults().setString(QLatin1String(SocketController::kLastHostNameKey), QStringLiteral("Den"));
    HeldAttempt attempt;
    ASSERT_NO_FATAL_FAILURE(hold(Phase::Connecting, attempt));
    controller().startServer();
    ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
    settle();
    attempt.listener->admit();
    EXPECT_FALSE(EventWait::until([this] { return !m_alerts.alerts().isEmpty(); }, comeUpBoundMs(Phase::Connecting)));
    if (!m_alerts.alerts().isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(closeAlert());
        settle();
    }
    EXPECT_TRUE(controller().isServer());
    EXPECT_FALSE(controller().connectedToHost());
    EXPECT_EQ(setting("Control Mac"), true) << "serving resumes at the next start";
}

// An attempt given up for a role change whose connection then fails leaves this Mac's state
// alone: no search results emptied, no track data cleared.
TEST_F(Attempts, AGivenUpAttemptThatFailsLaterClearsNothing)
{
    for (const RoleChange role : {RoleChange::ThisMac, RoleChange::StartServer}) {
        SCOPED_TRACE(changeName(role));
        reset();
        HeldAttempt attempt;
        ASSERT_NO_FATAL_FAILURE(hold(Phase::Connecting, attempt));
        change(role);
        settle();
        m_observer.clearedTrackData = 0;
        NotificationRecorder cleared({QLatin1String(SearchController::kClearResultsNotification)});
        attempt.listener->refuse();
        EXPECT_FALSE(EventWait::until([&] { return m_observer.clearedTrackData > 0 || !cleared.notifications().isEmpty(); },
                                      comeUpBoundMs(Phase::Connecting)));
        EXPECT_EQ(m_observer.clearedTrackData, 0);
        EXPECT_TRUE(cleared.notifications().isEmpty());
        EXPECT_EQ(controller().isServer(), role == RoleChange::StartServer);
    }
}

// A local search still running when the link comes up publishes nothing: the results shown
// from then on are the server's.
TEST_F(Attempts, ALocalSearchRunningWhenTheLinkComesUpPublishesNothing)
{
    reset();
    SearchController &search = SearchController::sharedController();
    for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                            SettingsKeys::kEnablePandoraKey, SettingsKeys::kEnableRdioKey})
        defaults().setBool(QLatin1String(key), false);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto loading = std::make_shared<std::atomic<bool>>(false);
    search.setLibraryLoader([opened, loading] {
        *loading = true;
        opened.wait_for(std::chrono::seconds(10));
        return std::make_shared<const LibrarySongList>();
    });
    search.searchForTerm(QStringLiteral("Blue"));
    ASSERT_TRUE(EventWait::until([&] { return loading->load(); }));

    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), den));
    NotificationRecorder published({QLatin1String(SearchController::kFinishedNotification)});
    gate.set_value();
    search.searchQueue().waitUntilAllOperationsAreFinished();
    EventWait::drainPosted();
    EXPECT_TRUE(published.notifications().isEmpty()) << "local results published while linked";
    EXPECT_TRUE(search.currentSearchTerm().isEmpty());
    search.setLibraryLoader({});
}

} // namespace
