#pragma once

#include "platform/LinkClient.h"
#include "support/FakeBonjourRegistry.h"
#include "support/LinkPeer.h"
#include "support/RecordingServerNameObserver.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>

// The other ends of the run's link controller, on the loopback interface and through a fake
// DNS-SD registry: the controller serves a linked peer (allowed) and is itself linked as a
// client to a peer that serves. The playback controller is not told of the link (a recorder
// stands in; a fixture may set its own controller after connect()). What the controller sends to its server and what it broadcasts
// to its clients both arrive here. (The controller never takes both roles on its own; the
// reader links the client half directly to hold both at once for tests of its callers.)
//
// Usable as a member of a gtest fixture; call connect() from SetUp under
// ASSERT_NO_FATAL_FAILURE. The controller returns to its first state when the reader goes.
class LinkMessageReader
{
public:
    LinkMessageReader();
    ~LinkMessageReader();

    // Serves and links; "Host Name" is set to "Reader Mac" when it holds no text.
    void connect();

    // Our server's handle of the linked peer: the requester of answers.
    LinkClient client() const { return m_client; }

    // The client link is dropped quietly (sends go nowhere) and made again.
    void dropClientLink();
    // `whileLinking` runs at each turn until the link stands.
    void linkClientAgain(const std::function<void()> &whileLinking = {});
    // Our server stops (broadcasts go nowhere) and starts again, with the peer linked again.
    void stopServing();
    void serveAgain();

    // The messages the two peers received since the last call, the server's first, up to a
    // marker sent after them: what was not there by then was never sent. A role the
    // controller left meanwhile is not read.
    QList<QVariantMap> messages();

private:
    void serve();
    void linkClient(const std::function<void()> &whileLinking = {});
    QList<QVariantMap> takeUpToMarker(LinkPeer &peer, qsizetype &seen, const QString &marker);

    FakeBonjourRegistry m_registry;
    RecordingServerNameObserver m_observer;
    std::unique_ptr<LinkPeer> m_clientPeer; // linked to our server
    std::unique_ptr<LinkPeer> m_serverPeer; // serves our client
    LinkClient m_client;
    qsizetype m_clientSeen = 0;
    qsizetype m_serverSeen = 0;
    bool m_serving = false;
    bool m_linked = false;
    int m_markers = 0;
};
