#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// A link message whose bytes are made elsewhere (a large picture encoded off the main thread)
// and may not be ready when it is sent. The server keeps its place in each recipient's queue:
// it is written, and what was sent after it follows, once its bytes are there. One object
// stands for one content, so every recipient gets the bytes made once.
//
// Main thread only: the maker hands the bytes over on the main thread and then tells the link
// controller (SocketController::preparedMessageReady).
class PreparedLinkMessage
{
public:
    explicit PreparedLinkMessage(QString action)
        : m_action(std::move(action))
    {
    }

    QString action() const { return m_action; }
    bool isReady() const { return m_ready; }
    // The framed message (SocketConnection::messageBytes); empty before it is ready.
    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes)
    {
        m_bytes = bytes;
        m_ready = true;
    }

private:
    QString m_action;
    QByteArray m_bytes;
    bool m_ready = false;
};
