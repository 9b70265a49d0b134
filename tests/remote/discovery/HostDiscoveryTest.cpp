/*
 * Tests host discovery with a fake registry for the network and a virtual clock for the time
 * limit. A run reports as soon as services are found, or else at kDiscoveryLimitMs with an empty
 * list. In the second case the search goes on, and a later find calls the same completion again.
 */
#include "remote/SocketController.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

const QString kType = QStringLiteral("_Trovine._tcp.");

// The controller is shared and outlives each test, so TearDown detaches the registry before that
// member is destroyed. runs counts the calls of the completion.
class HostDiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override { controller.setBonjour(&registry); }
    void TearDown() override { controller.setBonjour(nullptr); }

    TestClock clock;
    FakeBonjourRegistry registry;
    SocketController &controller = SocketController::sharedController();
    int runs = 0;
};

TEST_F(HostDiscoveryTest, ReportsTheServicesFoundAndStopsTheSearch)
{
    ASSERT_TRUE(registry.announce({{QStringLiteral("Den"), kType}, {QStringLiteral("Study"), kType}}));
    controller.discoverHosts([this] { ++runs; });
    EXPECT_TRUE(controller.isDiscovering());

    ASSERT_TRUE(EventWait::until([this] { return runs == 1; }));
    EXPECT_FALSE(controller.isDiscovering());
    EXPECT_EQ(controller.hostList(), QStringList({"Den", "Study"}));
    EXPECT_TRUE(EventWait::until([this] { return registry.runningBrowserCount() == 0; }));
    clock.advance(SocketController::kDiscoveryLimitMs);
    EXPECT_EQ(runs, 1) << "the time limit no longer reports";
}

TEST_F(HostDiscoveryTest, ReportsAtTheTimeLimitAndAgainWhenALateSearchFindsAMac)
{
    controller.discoverHosts([this] { ++runs; });
    // A second call while the first runs: returns at once, its completion is never run.
    int dropped = 0;
    controller.discoverHosts([&dropped] { ++dropped; });

    // One millisecond short of the limit must report nothing and the next one must report, which
    // pins the limit exactly.
    clock.advance(SocketController::kDiscoveryLimitMs - 1);
    EXPECT_EQ(runs, 0);
    clock.advance(1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(controller.isDiscovering());
    EXPECT_TRUE(controller.hostList().isEmpty());
    EXPECT_EQ(registry.runningBrowserCount(), 1) << "the search goes on";

    ASSERT_TRUE(registry.announce({QStringLiteral("Late"), kType}));
    ASSERT_TRUE(EventWait::until([this] { return runs == 2; }));
    EXPECT_EQ(controller.hostList(), QStringList{"Late"});
    EXPECT_EQ(dropped, 0);
}

} // namespace
