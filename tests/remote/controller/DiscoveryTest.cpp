#include "LinkControllerFixture.h"

namespace {

using Discovery = LinkControllerFixture;

TEST_F(Discovery, OneServerAnsweringEndsItAtOnce)
{
    serverNamed(QStringLiteral("Den"));
    int runs = 0;
    controller().discoverHosts([&runs] { ++runs; });
    EXPECT_TRUE(controller().discoveringHosts());
    ASSERT_TRUE(EventWait::until([&] { return runs == 1; }));
    EventWait::drainPosted();
    EXPECT_FALSE(controller().discoveringHosts());
    EXPECT_EQ(controller().hostList(), QStringList{"Den"});
    // Emptied at the start, the new list, and once more after the completion.
    EXPECT_EQ(notes(true), QStringList({kHostList, kHostList, kHostList}));
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
    EventWait::drainPosted();
    EXPECT_EQ(runs, 1) << "the time limit was disarmed";
    EXPECT_EQ(m_clock.pendingCount(), 0) << "no link timer runs while idle";
}

TEST_F(Discovery, NothingAnsweringEndsItByTheTimeLimitAndALateServerRunsTheCompletionAgain)
{
    int runs = 0;
    controller().discoverHosts([&runs] { ++runs; });
    ASSERT_TRUE(EventWait::until([this] { return m_clock.pendingCount() == 1; }));
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs - 1);
    EventWait::drainPosted();
    EXPECT_EQ(runs, 0);
    m_clock.advance(1);
    EventWait::drainPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(controller().discoveringHosts());
    EXPECT_TRUE(controller().hostList().isEmpty());

    serverNamed(QStringLiteral("Late"));
    ASSERT_TRUE(EventWait::until([&] { return runs == 2; }));
    EXPECT_EQ(controller().hostList(), QStringList{"Late"});
}

// A discovery without a completion still ends by the limit, and clears the kept completion.
TEST_F(Discovery, WithoutACompletionItEndsByTheLimitAndRunsNoneKeptBefore)
{
    int runs = 0;
    controller().discoverHosts([&runs] { ++runs; });
    EventWait::drainPosted();
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
    EventWait::drainPosted();
    ASSERT_EQ(runs, 1);
    controller().discoverHosts();
    EXPECT_TRUE(controller().discoveringHosts());
    EventWait::drainPosted();
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
    EventWait::drainPosted();
    EXPECT_FALSE(controller().discoveringHosts());
    EXPECT_EQ(runs, 1);
}

// A completion passed while a discovery runs joins it: it runs once, when that one ends.
TEST_F(Discovery, ARequestWhileOneRunsJoinsIt)
{
    int first = 0;
    int joined = 0;
    controller().discoverHosts([&first] { ++first; });
    controller().discoverHosts([&joined] { ++joined; });
    EventWait::drainPosted();
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
    EventWait::drainPosted();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(joined, 1);
    serverNamed(QStringLiteral("Late"));
    ASSERT_TRUE(EventWait::until([&] { return first == 2; }));
    EXPECT_EQ(joined, 1) << "a joined completion runs once";
}

TEST_F(Discovery, ARefusedSearchEndsByTheLimit)
{
    m_registry.stopDaemon();
    int runs = 0;
    controller().discoverHosts([&runs] { ++runs; });
    EventWait::drainPosted();
    m_clock.advance(SocketController::kDiscoverSearchWaitTimeMs);
    EventWait::drainPosted();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(controller().discoveringHosts());
    m_registry.startDaemon();
}

// Serving, or the pane's refresh, starts a new discovery that empties the list before it is
// refilled: a server the user picks meanwhile from what was listed is still linked to, and a
// name listed by neither is not.
TEST_F(Discovery, AServerPickedWhileTheListIsRefilledIsStillLinkedTo)
{
    LinkPeer &den = serverNamed(QStringLiteral("Den"));
    ASSERT_NO_FATAL_FAILURE(discover());
    ASSERT_EQ(controller().hostList(), QStringList{"Den"});
    controller().discoverHosts();
    ASSERT_TRUE(controller().hostList().isEmpty()) << "the list is shown empty while it is refilled";

    controller().connectToHostName(QStringLiteral("Nowhere"));
    EXPECT_FALSE(controller().connecting()) << "a name never listed is not looked up";
    controller().connectToHostName(QStringLiteral("Den"));
    ASSERT_TRUE(den.waitForClient());
    ASSERT_TRUE(EventWait::until([] { return controller().connectedToHost(); }));
    EXPECT_EQ(controller().clientHostName(), QStringLiteral("Den"));
    settle();
}

} // namespace
