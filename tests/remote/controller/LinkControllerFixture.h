#pragma once

#include "platform/UserDefaults.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkPeer.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/RecordingServerNameObserver.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The run's link controller on the fake registry and virtual time, named "Study", with other
// Macs as link peers on loopback, the alerts held until the test answers them, and the link's
// notifications recorded in order.
class LinkControllerFixture : public ::testing::Test
{
public:
    static inline const QString kType = QLatin1String(SocketConnection::kServiceType);
    static constexpr const char *kConnecting = SocketController::kSocketClientConnectionStateChangedNotification;
    static constexpr const char *kConnected = SocketController::kServerConnectionChangedNotification;
    static constexpr const char *kHostName = SocketController::kRemoteClientHostNameUpdatedNotification;
    static constexpr const char *kServerState = SocketController::kSocketServerStateChangedNotification;
    static constexpr const char *kHostList = SocketClient::kHostListDidChangeNotification;

    void SetUp() override
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(QLatin1String(SocketController::kHostNameKey), QStringLiteral("Study"));
        for (const char *key : {"Control Mac", "Want Server", "Last Host Name", "Show Remote Activity"})
            defaults.removeObject(QLatin1String(key));
        m_alerts.setHolding(true);
        controller().setBonjour(&m_registry);
        controller().setServerNameObserver(&m_observer);
    }

    void TearDown() override
    {
        controller().setBonjour(nullptr);
        controller().setServerNameObserver(nullptr);
        EventWait::drainPosted();
    }

    static SocketController &controller() { return SocketController::sharedController(); }
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    static QVariant setting(const char *key) { return UserDefaults::standard().object(QLatin1String(key)); }

    // Another Mac serving under `name`: a peer listening on loopback, announced on the network.
    LinkPeer &serverNamed(const QString &name)
    {
        m_peers.push_back(std::make_unique<LinkPeer>());
        LinkPeer &peer = *m_peers.back();
        EXPECT_TRUE(peer.listen());
        m_registry.withdraw(name, kType);
        EXPECT_TRUE(m_registry.announce({name, kType, peer.port()}));
        return peer;
    }

    // A discovery run to its end (the time limit, when nothing answers).
    void discover()
    {
        bool ended = false;
        controller().discoverHosts([&ended] { ended = true; });
        if (!EventWait::until([&] { return ended; }, 500))
            m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
        ASSERT_TRUE(EventWait::until([&] { return ended; }));
    }

    // Serving: our service published.
    void serve()
    {
        controller().startServer();
        ASSERT_TRUE(EventWait::until([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); }));
        ASSERT_TRUE(controller().isServer());
        settle();
    }

    // Linked as a client to `peer`, listed under `name`.
    void linkTo(const QString &name, LinkPeer &peer)
    {
        ASSERT_NO_FATAL_FAILURE(discover());
        controller().connectToHostName(name);
        ASSERT_TRUE(EventWait::until([] { return controller().connectedToHost(); })) << "no link to " << name.toStdString();
        ASSERT_TRUE(peer.waitForClient());
        ASSERT_TRUE(peer.waitForMessages(1));
        settle();
    }

    // Lets the turns queued meanwhile run and the discovery they started end.
    void settle()
    {
        EventWait::drainPosted();
        if (controller().discoveringHosts()) {
            m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
            EventWait::drainPosted();
        }
    }

    // The recorded notification names, in order (the host-list ones left out unless asked).
    QStringList notes(bool withHostList = false)
    {
        QStringList names;
        for (const Notification &notification : m_notes.notifications()) {
            if (withHostList || notification.name != QLatin1String(kHostList))
                names.append(notification.name);
        }
        return names;
    }
    void forget()
    {
        m_notes.clear();
        m_observer.names.clear();
        m_alerts.clear();
    }

    // Answers the one open alert and lets what follows it run.
    void closeAlert()
    {
        ASSERT_TRUE(m_alerts.answerHeld());
        EventWait::drainPosted();
    }

    TemporaryXdgFolders m_xdg;
    TestClock m_clock;
    FakeBonjourRegistry m_registry;
    RecordingAlertPresenter m_alerts;
    RecordingRemoteActionTargets m_targets;
    RecordingServerNameObserver m_observer;
    NotificationRecorder m_notes{{QLatin1String(kConnecting), QLatin1String(kConnected), QLatin1String(kHostName),
                                  QLatin1String(kServerState), QLatin1String(kHostList)}};
    std::vector<std::unique_ptr<LinkPeer>> m_peers;
};
