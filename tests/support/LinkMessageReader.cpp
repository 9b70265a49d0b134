#include "support/LinkMessageReader.h"

#include "platform/PropertyList.h"
#include "remote/SocketController.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

void LinkMessageReader::connect()
{
    ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
    m_client.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    ASSERT_TRUE(m_client.waitForConnected(5000));
    ASSERT_TRUE(EventWait::until([this] { return m_server.hasPendingConnections(); }));
    m_serverSide = m_server.nextPendingConnection();
    SocketController::sharedController().setClientConnection(&m_client);
}

QList<QVariantMap> LinkMessageReader::messages()
{
    const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
    SocketController::sharedController().sendMessageToHost(QStringLiteral("playPause"), {{"marker", marker}});
    QList<QVariantMap> messages;
    bool markerSeen = false;
    EventWait::until([&] {
        m_received += m_serverSide->readAll();
        qsizetype end;
        while (!markerSeen && (end = m_received.indexOf("\r\n")) >= 0) {
            const auto message = PropertyList::read(m_received.left(end));
            m_received.remove(0, end + 2);
            EXPECT_TRUE(message.ok()) << qPrintable(message.error);
            const QVariantMap map = message.value.toMap();
            if (map.value("payload").toMap().value("marker") == marker)
                markerSeen = true;
            else
                messages.append(map);
        }
        return markerSeen;
    });
    EXPECT_TRUE(markerSeen);
    return messages;
}
