/*
 * Checks the in-process FakeBonjourRegistry in two ways. FakeNetwork wraps it as a
 * BonjourTestNetwork, so the shared BonjourContract checks can run against it, partly once per
 * name or name pair. FakeBonjourRegistryTest then uses the registry directly for what the contract
 * does not reach: exact time limits, announcements by other hosts, silent hosts and takeovers.
 * Time limits move with a TestClock, while events are delivered through the event loop, so a test
 * first changes the registry or the clock and then drains before reading a recorder.
 */
#include "support/BonjourContract.h"
#include "support/BonjourRecorder.h"
#include "support/EventWait.h"
#include "support/FakeBonjourRegistry.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace {

using BonjourContract::kDomain;
using BonjourContract::kType;

// The in-process registry as a network: other publishers are announcements, and time limits
// run on the test clock.
class FakeNetwork : public BonjourTestNetwork
{
public:
    Bonjour &bonjour() override { return registry; }
    bool publishElsewhere(const QString &name, quint16 port) override
    {
        // The result tells whether the name was accepted; a name already taken is refused.
        return registry.announce(FakeBonjourRegistry::Announcement{name, kType, port});
    }
    void stopDaemon() override { registry.stopDaemon(); }
    void startDaemon() override { registry.startDaemon(); }
    // Advances the test clock by the whole limit at once, then waits in real time, at most
    // answerMs(), for the resulting events to be delivered.
    bool waitPast(int limitMs, const std::function<bool()> &done) override
    {
        clock.advance(limitMs);
        return EventWait::until(done, answerMs());
    }
    int answerMs() const override { return 1000; }

    // Declared before the registry, so it is constructed first and destroyed last. Keep this
    // order, as the registry's time limits run on it.
    TestClock clock;
    FakeBonjourRegistry registry;
};

// GoogleTest builds a new fixture for every test, so no service or stopped daemon carries over to
// the next one.
class FakeBonjourContract : public ::testing::Test
{
protected:
    FakeNetwork network;
};

// The checks themselves live in BonjourContract and know only the network interface; these tests
// just supply the registry-backed network.
TEST_F(FakeBonjourContract, StandingServicesFormOneBatch) { BonjourContract::standingServicesFormOneBatch(network); }
TEST_F(FakeBonjourContract, LaterServiceIsABatchOfItsOwn) { BonjourContract::laterServiceIsABatchOfItsOwn(network); }
TEST_F(FakeBonjourContract, StoppedServiceLeavesTheNetwork) { BonjourContract::stoppedServiceLeavesTheNetwork(network); }
TEST_F(FakeBonjourContract, WithoutDaemonNothingHappens) { BonjourContract::withoutDaemonNothingHappens(network); }
TEST_F(FakeBonjourContract, DaemonGoingAwayIsNotAStop) { BonjourContract::daemonGoingAwayIsNotAStop(network); }
TEST_F(FakeBonjourContract, ResolutionIgnoresLetterCase) { BonjourContract::resolutionIgnoresLetterCase(network); }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class FakeBonjourNames : public FakeBonjourContract, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FakeBonjourNames, PublishedServiceIsFoundAndResolved)
{
    // The parameters are C strings holding UTF-8, so names outside ASCII need this conversion.
    BonjourContract::publishedServiceIsFoundAndResolved(network, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, FakeBonjourNames, ::testing::ValuesIn(BonjourContract::kNamesCarried));

class FakeBonjourUnfitNames : public FakeBonjourContract, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(FakeBonjourUnfitNames, AreRefused)
{
    BonjourContract::unfitNameIsRefused(network, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Names, FakeBonjourUnfitNames, ::testing::ValuesIn(BonjourContract::kNamesRefused));

class FakeBonjourCollisions : public FakeBonjourContract,
                              public ::testing::WithParamInterface<BonjourContract::Collision>
{
};

TEST_P(FakeBonjourCollisions, SecondNameIsRefused)
{
    const BonjourContract::Collision &collision = GetParam();
    // firstElsewhere is passed on from the pair, so a table entry can say where the first holder
    // of the name is.
    BonjourContract::takenNameIsRefused(network, QString::fromUtf8(collision.first),
                                        QString::fromUtf8(collision.second), collision.firstElsewhere);
}

INSTANTIATE_TEST_SUITE_P(Collisions, FakeBonjourCollisions, ::testing::ValuesIn(BonjourContract::kCollisions));

// What only the in-process registry offers: its time limits on the test clock and the network
// around it under the test's control.
class FakeBonjourRegistryTest : public ::testing::Test
{
protected:
    // The address and answersResolution keep their defaults; tests that need others change the
    // returned copy before announcing it.
    FakeBonjourRegistry::Announcement elsewhere(const QString &name, quint16 port = 4800) const
    {
        return FakeBonjourRegistry::Announcement{name, kType, port};
    }
    // The reports of a search after the events waiting now were delivered.
    QStringList settled(const BonjourRecorder &recorder) const
    {
        EventWait::drainPosted();
        return recorder.events();
    }

    TestClock clock;
    FakeBonjourRegistry registry;
};

TEST_F(FakeBonjourRegistryTest, ResolutionWaitsForItsWholeTimeLimit)
{
    const auto resolution = registry.resolve(BonjourService{QStringLiteral("Nowhere"), kType, kDomain}, 5000);
    BonjourRecorder recorder(resolution.get());
    // One millisecond short of the limit nothing may be reported; the next step makes it exactly
    // 5000.
    clock.advance(4999);
    EXPECT_EQ(settled(recorder), QStringList());
    clock.advance(1);
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("failed timed out")});
}

TEST_F(FakeBonjourRegistryTest, ServiceAppearingDuringAResolutionAnswersIt)
{
    const auto resolution = registry.resolve(BonjourService{QStringLiteral("Late"), kType, kDomain}, 5000);
    BonjourRecorder recorder(resolution.get());
    clock.advance(2000);
    auto announcement = elsewhere(QStringLiteral("Late"), 4801);
    announcement.address = QHostAddress(QStringLiteral("192.0.2.7"));
    ASSERT_TRUE(registry.announce(announcement));
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("resolved 192.0.2.7 4801")});
    // The clock now stands at 7000, past the limit of 5000. The unchanged list shows that an
    // answered resolution does not time out afterwards.
    clock.advance(5000);
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("resolved 192.0.2.7 4801")});
}

TEST_F(FakeBonjourRegistryTest, HostThatDoesNotAnswerLetsTheResolutionTimeOut)
{
    auto silent = elsewhere(QStringLiteral("Silent"));
    // The service is announced and stands on the network, yet resolving it gets no answer. That is
    // a different path to the time-out than a name nobody has.
    silent.answersResolution = false;
    ASSERT_TRUE(registry.announce(silent));
    const auto resolution = registry.resolve(BonjourService{QStringLiteral("Silent"), kType, kDomain}, 5000);
    BonjourRecorder recorder(resolution.get());
    EXPECT_EQ(settled(recorder), QStringList());
    clock.advance(5000);
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("failed timed out")});
}

TEST_F(FakeBonjourRegistryTest, ServicesAnnouncedTogetherAreOneBatch)
{
    const auto browser = registry.browse(kType, kDomain);
    BonjourRecorder recorder(browser.get());
    // Draining here puts the start of the search before the announcement, so the three services
    // reach a search already running.
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("willSearch")});
    // One call with a list makes one batch, whose first two reports say "more" and whose third
    // says "last".
    ASSERT_TRUE(registry.announce({elsewhere(QStringLiteral("One")), elsewhere(QStringLiteral("Two")),
                                   elsewhere(QStringLiteral("Three"))}));
    EXPECT_EQ(settled(recorder), QStringList({QStringLiteral("willSearch"), QStringLiteral("found One more"),
                                              QStringLiteral("found Two more"), QStringLiteral("found Three last")}));
}

TEST_F(FakeBonjourRegistryTest, ServiceThatLeftAndCameBackIsReportedAgain)
{
    ASSERT_TRUE(registry.announce(elsewhere(QStringLiteral("Den"))));
    const auto browser = registry.browse(kType, kDomain);
    BonjourRecorder recorder(browser.get());
    // The first report has to be delivered before the service is withdrawn, or there would be no
    // earlier report for the second one to repeat.
    EventWait::drainPosted();
    registry.withdraw(QStringLiteral("Den"), kType);
    EXPECT_TRUE(registry.services().isEmpty());
    ASSERT_TRUE(registry.announce(elsewhere(QStringLiteral("Den"))));
    EXPECT_EQ(settled(recorder), QStringList({QStringLiteral("willSearch"), QStringLiteral("found Den last"),
                                              QStringLiteral("found Den last")}));
}

TEST_F(FakeBonjourRegistryTest, AnnouncementsFollowTheDaemonsRules)
{
    ASSERT_TRUE(registry.announce(elsewhere(QStringLiteral("Den"))));
    // Differs from the standing "Den" only in letter case, which is enough to collide.
    EXPECT_FALSE(registry.announce(elsewhere(QStringLiteral("den"))));
    // The two names collide with each other, not with a standing service. The list is refused as a
    // whole, as the final check finds neither of them.
    EXPECT_FALSE(registry.announce({elsewhere(QStringLiteral("Twin")), elsewhere(QStringLiteral("TWIN"))}));
    // A DNS label holds at most 63 bytes, and this name has 64.
    EXPECT_FALSE(registry.announce(elsewhere(QString(64, QLatin1Char('x')))));
    EXPECT_FALSE(registry.announce(FakeBonjourRegistry::Announcement{QStringLiteral("Typeless"), QStringLiteral("_t._tcp."), 1}));
    // Refused announcements must leave nothing behind, so the first "Den" is still the single
    // service.
    EXPECT_EQ(registry.services(), QList<BonjourService>({BonjourService{QStringLiteral("Den"), kType, kDomain}}));
}

TEST_F(FakeBonjourRegistryTest, AnotherHostTakingOverANameEndsOurPublication)
{
    const auto publication = registry.publish(QStringLiteral("Den"), kType, kDomain, 4802);
    BonjourRecorder recorder(publication.get());
    // Delivers "published" first; the loss of the name must come as a later, separate event.
    EventWait::drainPosted();
    auto other = elsewhere(QStringLiteral("Den"), 4803);
    other.address = QHostAddress(QStringLiteral("192.0.2.8"));
    // Unlike announce(), which refuses a taken name, this replaces the holder.
    ASSERT_TRUE(registry.takeOver(other));
    EXPECT_EQ(settled(recorder), QStringList({QStringLiteral("published"), QStringLiteral("failed name in use")}));

    const auto resolution = registry.resolve(BonjourService{QStringLiteral("Den"), kType, kDomain}, 5000);
    BonjourRecorder resolved(resolution.get());
    EXPECT_EQ(settled(resolved), QStringList{QStringLiteral("resolved 192.0.2.8 4803")});
}

TEST_F(FakeBonjourRegistryTest, DestroyingAPublicationWithdrawsItSilently)
{
    auto publication = registry.publish(QStringLiteral("Den"), kType, kDomain, 4804);
    BonjourRecorder recorder(publication.get());
    EventWait::drainPosted();
    // The recorder outlives the publication here and must hear nothing of its end, though the
    // service itself disappears.
    publication.reset();
    EXPECT_EQ(settled(recorder), QStringList{QStringLiteral("published")});
    EXPECT_TRUE(registry.services().isEmpty());
}

TEST_F(FakeBonjourRegistryTest, StoppedSearchReportsNothingMore)
{
    const auto browser = registry.browse(kType, kDomain);
    BonjourRecorder recorder(browser.get());
    // Counted right after the call, without draining: a search counts as running before its
    // "willSearch" is delivered.
    EXPECT_EQ(registry.runningBrowserCount(), 1);
    browser->stop();
    // A repeated stop must be harmless and yield no second "stopped" event.
    browser->stop();
    EXPECT_EQ(registry.runningBrowserCount(), 0);
    ASSERT_TRUE(registry.announce(elsewhere(QStringLiteral("Den"))));
    EXPECT_EQ(settled(recorder), QStringList({QStringLiteral("willSearch"), QStringLiteral("stopped")}));
}

} // namespace
