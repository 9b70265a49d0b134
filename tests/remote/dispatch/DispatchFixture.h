#pragma once

#include "platform/LinkClient.h"
#include "platform/UserDefaults.h"
#include "remote/RemoteActionController.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/RecordingRemoteActionTargets.h"
#include "support/TemporaryXdgFolders.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The dispatcher with recording stand-ins, and link connections of each kind over loopback:
//   approved()   a client our server accepted, its peer allowed
//   unapproved() a client our server accepted, not (yet) allowed
//   server()     our current connection to a server
//   formerServer() a server connection a newer one replaced
//   closedServer() a server connection that closed
class DispatchFixture : public ::testing::Test
{
protected:
    static constexpr char kHostName[] = "Kitchen";

    void SetUp() override
    {
        ASSERT_TRUE(m_listener.listen(QHostAddress::LocalHost));
        UserDefaults::standard().setString(QStringLiteral("Host Name"), QLatin1String(kHostName));
        m_alerts.setHolding(true);
    }

    // A connected loopback pair; the handle is that of the receiving end.
    LinkClient connection(LinkClient::Role role, bool approved = false)
    {
        auto sender = std::make_unique<QTcpSocket>();
        sender->connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
        EXPECT_TRUE(sender->waitForConnected(5000));
        EXPECT_TRUE(m_listener.waitForNewConnection(5000));
        QTcpSocket *receiver = m_listener.nextPendingConnection();
        const LinkClient client = LinkClient::of(receiver);
        client.setRole(role);
        client.setApproved(approved);
        m_senders.push_back(std::move(sender));
        return client;
    }

    LinkClient approved() { return connection(LinkClient::Role::AcceptedByServer, true); }
    LinkClient unapproved() { return connection(LinkClient::Role::AcceptedByServer, false); }
    LinkClient server() { return connection(LinkClient::Role::ServerConnection); }
    LinkClient formerServer()
    {
        const LinkClient client = server();
        client.retire();
        return client;
    }
    LinkClient closedServer()
    {
        const LinkClient client = server();
        client.socket()->abort();
        EXPECT_TRUE(client.isGone());
        return client;
    }

    void take(const char *action, const QVariantMap &payload, const LinkClient &from)
    {
        RemoteActionController::sharedController().takeAction(QString::fromLatin1(action), payload, from);
    }

    // Calls, posted notifications and opened alerts so far.
    qsizetype effects() const
    {
        return qsizetype(m_targets.calls().size()) + m_notifications.notifications().size() + m_alerts.count();
    }

    TemporaryXdgFolders m_xdg;
    QTcpServer m_listener;
    std::vector<std::unique_ptr<QTcpSocket>> m_senders;
    RecordingRemoteActionTargets m_targets;
    RecordingAlertPresenter m_alerts;
    NotificationRecorder m_notifications{{QStringLiteral("PandoraThumbsUpdated"), QStringLiteral("iTunesRatingUpdated")}};
};
