/*
 * Feeds scripted look-up results into an AvahiAddressChoice and checks which call decides the
 * outcome and with what. Each choice gets IPv4 and IPv6 results, failures and the passing time
 * limit in some order, and a call returns an outcome when it settles the matter and an empty
 * optional otherwise. The table-driven cases cover the preference between the families. The two
 * plain tests after them cover giving up early and turning address text into a QHostAddress.
 */
#include "platform/AvahiAddressChoice.h"

#include "support/QtPrinters.h"

#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

using Family = AvahiAddressChoice::Family;

// Steps: "4:192.0.2.1" IPv4 found, "6:2001:db8::1" IPv6 found, "4!" / "6!" that look-up failed
// (its reason "v4 reason" / "v6 reason"), "limit" the time limit passed. The outcome is the
// first decided one: "192.0.2.1:4711" or "failed <reason>"; "" when none was decided.
struct ChoiceCase {
    const char *label;
    QStringList steps;
    QString outcome;
    // Counted from 0; -1 stands for a script that ends undecided.
    int decidedAtStep = -1; // the step that decided it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase. A failing case is then named by its label.
void PrintTo(const ChoiceCase &choiceCase, std::ostream *os)
{
    *os << choiceCase.label;
}

class AvahiAddressChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(AvahiAddressChoiceTest, PicksTheAnswer)
{
    AvahiAddressChoice choice;
    // The loop goes on after the first outcome, so that a choice deciding twice shows up as a
    // second entry here.
    QStringList outcomes;
    int decidedAt = -1;
    for (int i = 0; i < GetParam().steps.size(); ++i) {
        const QString step = GetParam().steps.at(i);
        std::optional<AvahiAddressChoice::Outcome> outcome;
        // "limit" counts as IPv4 here, which has no effect because its branch ignores the family.
        const Family family = step.startsWith(QLatin1Char('6')) ? Family::IPv6 : Family::IPv4;
        if (step == QLatin1String("limit"))
            outcome = choice.timeLimitPassed(5000);
        else if (step.endsWith(QLatin1Char('!')))
            outcome = choice.failed(family, BonjourError::Failed,
                                    family == Family::IPv4 ? QStringLiteral("v4 reason") : QStringLiteral("v6 reason"));
        else
            outcome = choice.found(family, QHostAddress(step.mid(2)), 4711);
        // An empty optional means this step settled nothing, either because more is awaited or
        // because the decision has already been made.
        if (!outcome)
            continue;
        outcomes.append(outcome->address ? outcome->address->toString() + QStringLiteral(":%1").arg(outcome->port)
                                         : QStringLiteral("failed ") + outcome->message);
        if (decidedAt < 0)
            decidedAt = i;
    }
    ASSERT_LE(outcomes.size(), 1) << "decided more than once";
    // value(0) of an empty list is an empty string, so undecided scripts match their "" without a
    // branch of their own.
    EXPECT_EQ(outcomes.value(0), GetParam().outcome);
    EXPECT_EQ(decidedAt, GetParam().decidedAtStep);
    EXPECT_EQ(choice.isDecided(), !GetParam().outcome.isEmpty());
}

// Order matters in these scripts. With "6:…", "limit", "4:…" the IPv6 answer is held at step 0,
// the limit releases it at step 1, and the IPv4 answer at step 2 comes too late to return
// anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvahiAddressChoiceTest,
    ::testing::Values(
        ChoiceCase{"IPv4 answers at once", {"4:192.0.2.1", "6:2001:db8::1"}, "192.0.2.1:4711", 0},
        ChoiceCase{"IPv4 wins over an earlier IPv6 answer", {"6:2001:db8::1", "4:192.0.2.1"}, "192.0.2.1:4711", 1},
        ChoiceCase{"IPv6 answers once IPv4 failed", {"6:2001:db8::1", "4!"}, "2001:db8::1:4711", 1},
        ChoiceCase{"IPv6 after IPv4 failed answers at once", {"4!", "6:2001:db8::1"}, "2001:db8::1:4711", 1},
        ChoiceCase{"IPv6 answers at the time limit", {"6:2001:db8::1", "limit", "4:192.0.2.1"}, "2001:db8::1:4711", 1},
        ChoiceCase{"IPv4 after a failed IPv6 answers", {"6!", "4:192.0.2.1"}, "192.0.2.1:4711", 1},
        ChoiceCase{"both failing give the IPv4 reason", {"6!", "4!", "limit"}, "failed v4 reason", 1},
        ChoiceCase{"nothing by the time limit times out", {"limit", "4:192.0.2.1"}, "failed no address within 5000 ms", 0},
        ChoiceCase{"one failure alone decides nothing", {"4!"}, "", -1},
        ChoiceCase{"an IPv6 answer alone decides nothing", {"6:2001:db8::1"}, "", -1}));

TEST(AvahiAddressChoice, AbandonedEndsWithItsReasonOnce)
{
    AvahiAddressChoice choice;
    const auto outcome = choice.abandoned(BonjourError::DaemonGone, QStringLiteral("gone"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->address.has_value());
    EXPECT_EQ(outcome->error, BonjourError::DaemonGone);
    // Once abandoned, the choice is closed: a good address and the time limit both return nothing.
    EXPECT_FALSE(choice.found(Family::IPv4, QHostAddress(QStringLiteral("192.0.2.1")), 1).has_value());
    EXPECT_FALSE(choice.timeLimitPassed(5000).has_value());
}

TEST(AvahiAddressChoice, LinkLocalIPv6CarriesItsInterface)
{
    // The scope is given as an index but read back as a name, so the test needs a real interface;
    // "lo" is the loopback's name on Linux.
    const QNetworkInterface loopback = QNetworkInterface::interfaceFromName(QStringLiteral("lo"));
    ASSERT_TRUE(loopback.isValid());
    EXPECT_EQ(AvahiAddressChoice::addressOf(QStringLiteral("fe80::1"), loopback.index()).scopeId(), QStringLiteral("lo"));
    // The same index is passed for a global address, which must come back without a scope.
    EXPECT_EQ(AvahiAddressChoice::addressOf(QStringLiteral("2001:db8::1"), loopback.index()).scopeId(), QString());
    EXPECT_EQ(AvahiAddressChoice::addressOf(QStringLiteral("192.0.2.1"), loopback.index()).toString(), QStringLiteral("192.0.2.1"));
    EXPECT_TRUE(AvahiAddressChoice::addressOf(QStringLiteral("not an address"), loopback.index()).isNull());
}

} // namespace
