/*
 * Starts a server for each transport test and links peers to it in a known state. SetUp returns
 * only after the publish callback, so a test begins with a valid port and a registry entry. peer()
 * stops at an accepted connection, and allowedPeer() takes the same connection on through
 * approval.
 */
#pragma once

#include "platform/UserDefaults.h"
#include "remote/LinkPeerApproval.h"
#include "remote/SocketController.h"
#include "remote/SocketServer.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkPeer.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Our link server on loopback, published in the fake registry, with recording stand-ins
// behind the dispatcher and link peers as clients.
class TransportFixture : public ::testing::Test, public SocketServerDelegate
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QStringLiteral("Study"));
        // Clears remembered approvals, so a peer is allowed only if the test itself arranges it.
        UserDefaults::standard().removeObject(QLatin1String(LinkPeerApproval::kApprovedPeersKey));
        m_alerts.setHolding(true);
        m_server = std::make_unique<SocketServer>(m_registry);
        m_server->setServerDelegate(this);
        m_server->start();
        ASSERT_NE(m_server->port(), 0);
        ASSERT_TRUE(EventWait::until([this] { return m_published; }));
    }

    // Ends the server while the fixture, which is its delegate, and the peers still exist.
    void TearDown() override { m_server.reset(); }

    void netServiceDidPublish(const BonjourService &) override { m_published = true; }
    void netServiceDidStop(const BonjourService &) override { ++m_stops; }

    // A peer linked to our server (its connection accepted, not yet allowed).
    LinkPeer &peer()
    {
        // Peers are held by pointer, so references returned earlier stay valid when the vector
        // grows.
        m_peers.push_back(std::make_unique<LinkPeer>());
        LinkPeer &peer = *m_peers.back();
        // Counted before connecting, so the wait below ends when the server has accepted this very
        // connection.
        const qsizetype before = m_server->connectedSockets().size();
        EXPECT_TRUE(peer.connectTo(m_server->port()));
        EXPECT_TRUE(EventWait::until([&] { return m_server->connectedSockets().size() == before + 1; }));
        return peer;
    }

    // A peer that identified itself as `name` and was allowed.
    LinkPeer &allowedPeer(const QString &name)
    {
        LinkPeer &linked = peer();
        // Remembered before the request goes out, so the server allows the peer without a prompt.
        LinkPeerApproval::remember(name, QStringLiteral("127.0.0.1"));
        linked.send("requestBroadcast", {{"Iam", "trovinelk"}, {"ClientAddress", "127.0.0.1"}, {"ClientName", name}});
        // The newest connection is last in the list, so this is the handle of the peer just
        // linked.
        const LinkClient handle = m_server->connectedSockets().last();
        EXPECT_TRUE(EventWait::until([&] { return handle.isApproved(); }));
        return linked;
    }

    TemporaryXdgFolders m_xdg;
    FakeBonjourRegistry m_registry;
    RecordingRemoteActionTargets m_targets;
    RecordingAlertPresenter m_alerts;
    std::unique_ptr<SocketServer> m_server;
    std::vector<std::unique_ptr<LinkPeer>> m_peers;
    bool m_published = false;
    int m_stops = 0;
};
