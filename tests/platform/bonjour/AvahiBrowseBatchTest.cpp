/*
 * Plays the reports of an Avahi browser into an AvahiBrowseBatch and compares the services it
 * hands on, with their "more coming" marks, against a table. Items seen before all-for-now are
 * collected and come out together, the last one marked as such; later items come out one at a
 * time. Sightings are counted per interface and protocol, so a name is reported when it first
 * appears and again only after its last sighting was removed.
 */
#include "platform/AvahiBrowseBatch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One report of an Avahi browser: "+A" ItemNew, "-A" ItemRemove (on interface 1, IPv4),
// "+A@2/1" on interface 2 over IPv6, "." all for now.
struct BatchCase {
    const char *label;
    QStringList steps;
    QStringList reports; // "A more", "A last"
};

void PrintTo(const BatchCase &batchCase, std::ostream *os)
{
    *os << batchCase.label;
}

// Collects reports from both sources, allForNow() and itemNew(), into one list, so the expected
// text also fixes which step order they came in.
QStringList run(const QStringList &steps)
{
    AvahiBrowseBatch batch;
    QStringList reports;
    for (const QString &step : steps) {
        if (step == QLatin1String(".")) {
            for (const AvahiBrowseBatch::Report &report : batch.allForNow())
                reports.append(report.name + (report.moreComing ? QStringLiteral(" more") : QStringLiteral(" last")));
            continue;
        }
        // Everything behind the first "@", or empty without one. "+A@2/1" gives "2/1", hence
        // interface 2, protocol 1 and, once the sign is cut off, the name "A".
        const QString where = step.section(QLatin1Char('@'), 1);
        const int interface = where.isEmpty() ? 1 : where.section(QLatin1Char('/'), 0, 0).toInt();
        const int protocol = where.isEmpty() ? 0 : where.section(QLatin1Char('/'), 1, 1).toInt();
        const QString name = step.section(QLatin1Char('@'), 0, 0).mid(1);
        if (step.startsWith(QLatin1Char('-'))) {
            batch.itemRemove(interface, protocol, name);
            continue;
        }
        // Before all-for-now this loop has nothing to add, since the items are still being
        // collected; afterwards a new name yields a report at once.
        for (const AvahiBrowseBatch::Report &report : batch.itemNew(interface, protocol, name))
            reports.append(report.name + (report.moreComing ? QStringLiteral(" more") : QStringLiteral(" last")));
    }
    return reports;
}

class AvahiBrowseBatchTest : public ::testing::TestWithParam<BatchCase>
{
};

TEST_P(AvahiBrowseBatchTest, Reports)
{
    EXPECT_EQ(run(GetParam().steps), GetParam().reports);
}

// In "+A", ".", "+A@2/0", "-A", "+A" the removal leaves the sighting on interface 2, so the last
// step is no new arrival and "A last" stays the single report. With "-A" before "+A@2/0" no
// sighting is left in between, and A is reported twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvahiBrowseBatchTest,
    ::testing::Values(
        BatchCase{"items before all-for-now are one batch in the order seen",
                  {"+B", "+A", "+C", "."}, {"B more", "A more", "C last"}},
        BatchCase{"nothing before all-for-now reports nothing", {"."}, {}},
        BatchCase{"items after all-for-now are batches of one", {"+A", ".", "+B", "+C"}, {"A last", "B last", "C last"}},
        BatchCase{"one name on several interfaces and protocols is one service",
                  {"+A", "+A@2/0", "+A@1/1", "+B@2/1", ".", "+B@1/0"}, {"A more", "B last"}},
        BatchCase{"a service gone before all-for-now is not reported", {"+A", "+B", "-A", "."}, {"B last"}},
        BatchCase{"a service still seen elsewhere stays", {"+A", "+A@2/0", "-A", "."}, {"A last"}},
        BatchCase{"a service that left everywhere and came back is reported again",
                  {"+A", ".", "-A", "+A@2/0"}, {"A last", "A last"}},
        BatchCase{"a service seen again while still seen elsewhere is not",
                  {"+A", ".", "+A@2/0", "-A", "+A"}, {"A last"}},
        BatchCase{"a second all-for-now reports nothing", {"+A", ".", "."}, {"A last"}},
        BatchCase{"removing a service never seen changes nothing", {"-A", "+B", "."}, {"B last"}},
        BatchCase{"names differing in letter case are two", {"+Den", "+DEN", "."}, {"Den more", "DEN last"}}));

} // namespace
