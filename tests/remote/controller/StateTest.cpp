/*
 * Checks the controller's state at two levels: single setters called directly, and whole moves
 * between idle, serving and linked. Both are tables in which each row names a step and the exact
 * list of notifications it posts, order and repeats included. forget() runs just before the step,
 * so nothing from the preparation is counted. The rows share one controller, whose state carries
 * over unless the loop resets it. A controller change that adds, drops or reorders a notification
 * makes the rows concerned fail.
 */
#include "LinkControllerFixture.h"

#include "model/Track.h"
#include "remote/RemoteiTunesKeyFetcher.h"

namespace {

using LinkState = LinkControllerFixture;

// Each state field announces every assignment, the unchanged value included.
TEST_F(LinkState, EveryAssignmentIsAnnounced)
{
    const auto track = Track::UnknownTrack(QStringLiteral("u"), QStringLiteral("Song"), QStringLiteral("Album"),
                                           QStringLiteral("Artist"), 1, false, 1);
    struct Case {
        const char *name;
        std::function<void()> assign;
        QStringList posted;
    };
    // The order of the rows matters. "a host name" comes after "no host name", so "Den" is the
    // current name when the loop ends, and the checks below rely on that.
    const Case cases[] = {
        {"connecting false twice", [] { controller().setConnecting(false); controller().setConnecting(false); },
         {kConnecting, kConnecting}},
        {"connecting true", [] { controller().setConnecting(true); }, {kConnecting}},
        {"connected false twice", [] { controller().setConnectedToHost(false); controller().setConnectedToHost(false); },
         {kConnected, kConnected}},
        {"no host name", [] { controller().setClientHostName(QString()); }, {kHostName}},
        {"a host name", [] { controller().setClientHostName(QStringLiteral("Den")); }, {kHostName}},
        {"plain fields", [] {
             // These three setters are expected to post nothing, unlike those above. notes()
             // leaves out the host-list notifications, so the empty list says nothing about those.
             controller().setDiscoveringHosts(false);
             controller().setServerStopTime(0);
             controller().setDesiredHost(std::nullopt);
         }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        forget();
        c.assign();
        // Repeats count: setting false twice must give kConnecting two times, so a setter that
        // skipped an unchanged value would fail here.
        EXPECT_EQ(notes().join(QLatin1Char(',')), c.posted.join(QLatin1Char(',')));
    }
    EXPECT_EQ(setting("Last Host Name"), QStringLiteral("Den")) << "a name is stored";
    controller().setClientHostName(QString());
    EXPECT_EQ(setting("Last Host Name"), QStringLiteral("Den")) << "no name leaves it";
    EXPECT_TRUE(controller().clientHostName().isNull());

    // The key fetcher's pending requests are forgotten with each assignment of connectedToHost.
    RemoteiTunesKeyFetcher::sharedFetcher().searchForTrack(*track);
    ASSERT_EQ(RemoteiTunesKeyFetcher::sharedFetcher().pendingTrackCount(), 1);
    // The value is false already after the rows above, so it is the assignment, not a change of
    // value, that empties the pending requests.
    controller().setConnectedToHost(false);
    EXPECT_EQ(RemoteiTunesKeyFetcher::sharedFetcher().pendingTrackCount(), 0);
}

// A query creates no server; the server exists exactly while serving.
TEST_F(LinkState, AServerExistsOnlyFromStartToStop)
{
    EXPECT_FALSE(controller().isServer());
    // With no server there is nobody to send to and no client to find. Both calls must cope with
    // that, the look-up by giving a null handle, and leave server() null.
    controller().broadcastMessage(QStringLiteral("setVolume"), QVariantMap{{"volume", 3}});
    EXPECT_TRUE(controller().getClientSocketFromAddress(QStringLiteral("127.0.0.1")).isNull());
    EXPECT_EQ(controller().server(), nullptr);
    ASSERT_NO_FATAL_FAILURE(serve());
    controller().stopServer();
    ASSERT_TRUE(EventWait::until([] { return !controller().isServer(); }));
    EXPECT_EQ(controller().server(), nullptr);
}

// The roles and what moves between them, each row from its start state.
TEST_F(LinkState, Transitions)
{
    enum class Start { Idle, Serving, Linked };
    struct End {
        bool serving;
        bool connecting;
        bool connected;
        const char *clientHostName; // null: none
    };
    struct Case {
        const char *name;
        Start start;
        std::function<void(LinkControllerFixture &)> trigger;
        End end;
        QStringList posted;
        // An invalid QVariant stands for a key that was never written, which is not the same as
        // false. Linking to an unlisted name from idle leaves it that way, while a link that
        // succeeds writes false.
        QVariant controlMac; // after
    };
    // Where a call changes no role, as with an unlisted name or the server already linked,
    // kConnecting is still posted twice and connecting ends false. A server that was running stays
    // up in that case.
    const Case cases[] = {
        {"idle, start, the name free", Start::Idle, [](LinkControllerFixture &f) { f.serve(); },
         {true, false, false, nullptr}, {kConnected, kConnecting, kHostName, kServerState}, true},
        {"serving, stop", Start::Serving,
         [](LinkControllerFixture &) {
             // The server may go in a later turn than the call, so the trigger waits for it before
             // the end state is read.
             controller().stopServer();
             EventWait::until([] { return !controller().isServer(); });
         },
         {false, false, false, nullptr}, {kConnected, kConnecting, kServerState}, false},
        {"idle, link to a listed server", Start::Idle,
         [](LinkControllerFixture &f) { f.linkTo(QStringLiteral("Den"), f.serverNamed(QStringLiteral("Den"))); },
         {false, false, true, "Den"}, {kConnecting, kHostName, kConnected, kConnecting, kHostName, kServerState},
         false},
        {"linked, the same server again", Start::Linked,
         [](LinkControllerFixture &) { controller().connectToHostName(QStringLiteral("Den")); },
         {false, false, true, "Den"}, {kConnecting, kConnecting}, false},
        {"idle, a name not listed", Start::Idle,
         [](LinkControllerFixture &) { controller().connectToHostName(QStringLiteral("Attic")); },
         {false, false, false, nullptr}, {kConnecting, kConnecting}, QVariant()},
        {"serving, a name not listed", Start::Serving,
         [](LinkControllerFixture &) { controller().connectToHostName(QStringLiteral("Attic")); },
         {true, false, false, nullptr}, {kConnecting, kConnecting}, true},
        {"linked, back to this Mac", Start::Linked,
         [](LinkControllerFixture &f) {
             controller().connectToSelf();
             f.settle();
         },
         // Qt reports a quiet close inside the call: the disconnect report's three come first.
         {false, false, false, nullptr}, {kHostName, kConnected, kConnecting, kHostName, kConnecting, kConnected},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller().setBonjour(&m_registry);
        // A value left by the row before would hide that this row wrote none, and the invalid
        // QVariant expected for an unlisted name could not be seen.
        for (const char *key : {"Control Mac", "Want Server"})
            defaults().removeObject(QLatin1String(key));
        // Destroys the peers of the row before. A row that needs Den makes a new peer, and
        // serverNamed replaces the old announcement with its port.
        m_peers.clear();
        if (c.start == Start::Serving) {
            ASSERT_NO_FATAL_FAILURE(serve());
        }
        if (c.start == Start::Linked) {
            ASSERT_NO_FATAL_FAILURE(linkTo(QStringLiteral("Den"), serverNamed(QStringLiteral("Den"))));
        }
        forget();
        c.trigger(*this);
        settle();
        EXPECT_EQ(controller().isServer(), c.end.serving);
        EXPECT_EQ(controller().connecting(), c.end.connecting);
        EXPECT_EQ(controller().connectedToHost(), c.end.connected);
        // Qt compares a null and an empty QString as equal, so this check accepts either where no
        // name is expected.
        EXPECT_EQ(controller().clientHostName(), c.end.clientHostName ? QString::fromLatin1(c.end.clientHostName) : QString());
        EXPECT_EQ(notes(), c.posted);
        EXPECT_EQ(setting("Control Mac"), c.controlMac);
        EXPECT_TRUE(m_alerts.alerts().isEmpty());
    }
}

} // namespace
