#include "support/LinkMessageReader.h"

#include "model/MessageEncoding.h"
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
        m_frames.append(m_serverSide->readAll());
        while (!markerSeen) {
            const std::optional<QByteArray> frame = m_frames.takeFrame();
            if (!frame)
                break;
            const MessageEncoding::DecodedMessage message = MessageEncoding::decodeMessage(*frame);
            EXPECT_EQ(message.outcome, MessageEncoding::DecodedMessage::Outcome::Message) << qPrintable(message.error);
            if (message.message.value("payload").toMap().value("marker") == marker)
                markerSeen = true;
            else
                messages.append(message.message);
        }
        return markerSeen;
    });
    EXPECT_TRUE(markerSeen);
    return messages;
}
