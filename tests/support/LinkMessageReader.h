#pragma once

#include "remote/LinkFrameReader.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>

// The server end of the program's link, on the loopback interface: a connected socket pair
// whose client end SocketController writes to, and a reader of the messages that arrive at
// the server end (one property list a line, lines ending in CR LF).
//
// Usable as a member of a gtest fixture; call connect() from SetUp under
// ASSERT_NO_FATAL_FAILURE.
class LinkMessageReader
{
public:
    // Connects the pair and hands the client end to SocketController.
    void connect();

    // The client end, to hand to SocketController again after a test took it away.
    QTcpSocket *client() { return &m_client; }

    // The messages the server received, up to a marker sent after them: what was not there
    // by then was never sent.
    QList<QVariantMap> messages();

private:
    QTcpServer m_server;
    QTcpSocket m_client;
    QTcpSocket *m_serverSide = nullptr;
    LinkFrameReader m_frames;
    int m_markers = 0;
};
