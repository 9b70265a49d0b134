/*
 * Checks delayed blocks and timers, mostly in virtual time, where nothing becomes due until a test
 * calls advance() or runOut(). A TestClock puts its own scheduler in place of the current one for
 * as long as it lives, and a Timer started meanwhile waits on that one. The blocks note the time
 * at which they run, and the tests compare those times exactly. Where real time is involved, the
 * tests run the event loop through EventWait and check only order and lower bounds, since a real
 * wait may end late.
 */
#include "platform/Scheduler.h"

#include "support/EventWait.h"
#include "support/TestClock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The time is read inside the block, so it shows that the clock stood at the block's own due time
// and not already at the end of the advance.
struct Fired {
    QString label;
    qint64 atMs;
    bool operator==(const Fired &) const = default;
};

// GoogleTest finds this through the namespace of Fired and prints a failed comparison as, say,
// a1@100 instead of raw bytes.
void PrintTo(const Fired &fired, std::ostream *os)
{
    *os << fired.label.toStdString() << "@" << fired.atMs;
}

// The wall clock of virtual time starts at the system clock's reading and moves with advance(),
// so a time written down at a start differs from one written when a check fires.
TEST(VirtualScheduler, WallClockStartsAtTheSystemClockAndMovesWithVirtualTime)
{
    // Readings on both sides of the construction bracket the start value, which cannot be known
    // exactly.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    VirtualScheduler scheduler;
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const qint64 start = scheduler.wallClockMs();
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);

    qint64 seenInBlock = 0;
    scheduler.schedule(245'000, nullptr, [&] { seenInBlock = scheduler.wallClockMs(); });
    scheduler.advance(300'000);
    EXPECT_EQ(seenInBlock, start + 245'000);
    EXPECT_EQ(scheduler.wallClockMs(), start + 300'000);
}

TEST(VirtualScheduler, RunsDueBlocksByTimeThenSchedulingOrder)
{
    VirtualScheduler scheduler;
    std::vector<Fired> fired;
    // Added out of time order on purpose. The negative delay counts as due now and runs at 0, the
    // three blocks at 100 keep the order in which they were added, and 300 lies on the end of the
    // window, which is included. Only 301 is left over.
    const struct {
        int delayMs;
        const char *label;
    } blocks[] = {{300, "c"}, {100, "a1"}, {-5, "now"}, {100, "a2"}, {200, "b"}, {100, "a3"}, {301, "late"}};
    for (const auto &block : blocks) {
        // The label is copied into the block, which runs long after the loop has moved on.
        scheduler.schedule(block.delayMs, nullptr, [&, label = QString(block.label)] {
            fired.push_back({label, scheduler.nowMs()});
        });
    }
    scheduler.advance(300);
    const std::vector<Fired> expected = {{"now", 0}, {"a1", 100}, {"a2", 100}, {"a3", 100}, {"b", 200}, {"c", 300}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(scheduler.nowMs(), 300);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(1);
    EXPECT_EQ(fired.back(), (Fired{"late", 301}));
}

TEST(VirtualScheduler, BlocksScheduledWhileAdvancingRunWithinTheWindow)
{
    VirtualScheduler scheduler;
    std::vector<Fired> fired;
    auto record = [&](const QString &label) { fired.push_back({label, scheduler.nowMs()}); };
    // Delays count from the time of the block that schedules, so from 100 a delay of 50 gives 150,
    // and another 50 gives 200, just inside the window. The delay of 0 runs still at 100, ahead of
    // the sibling at 120, while "beyond" falls at 600 and stays pending.
    scheduler.schedule(100, nullptr, [&] {
        record("first");
        scheduler.schedule(0, nullptr, [&] { record("immediate"); });
        scheduler.schedule(50, nullptr, [&] {
            record("chained");
            scheduler.schedule(50, nullptr, [&] { record("chained twice"); });
        });
        scheduler.schedule(500, nullptr, [&] { record("beyond"); });
    });
    scheduler.schedule(120, nullptr, [&] { record("earlier sibling"); });

    scheduler.advance(200);
    const std::vector<Fired> expected = {
        {"first", 100}, {"immediate", 100}, {"earlier sibling", 120}, {"chained", 150}, {"chained twice", 200}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_EQ(scheduler.nowMs(), 200);
}

TEST(VirtualScheduler, CancelledAndContextlessBlocksDoNotRun)
{
    VirtualScheduler scheduler;
    QStringList fired;
    auto doomed = std::make_unique<QObject>();
    QObject live;
    const quint64 cancelled = scheduler.schedule(10, nullptr, [&] { fired << "cancelled"; });
    scheduler.schedule(10, doomed.get(), [&] { fired << "doomed"; });
    scheduler.schedule(10, &live, [&] { fired << "live"; });
    // A block cancelling a later one from inside the run.
    quint64 victim = 0;
    // Runs at 15, when the victim, due at 20, already has its id; the variable is captured by
    // reference because that id is assigned only below.
    scheduler.schedule(15, nullptr, [&] {
        fired << "canceller";
        scheduler.cancel(victim);
    });
    victim = scheduler.schedule(20, nullptr, [&] { fired << "victim"; });

    scheduler.cancel(cancelled);
    scheduler.cancel(cancelled); // twice, and unknown ids, are harmless
    scheduler.cancel(9999);
    doomed.reset();
    scheduler.advance(100);
    EXPECT_EQ(fired, (QStringList{"live", "canceller"}));
    // Cancelled blocks and those of a dead context must leave the queue too, not merely be
    // skipped.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(Scheduler, TestClockIsInstalledAndRestored)
{
    Scheduler *real = &Scheduler::current();
    {
        TestClock clock;
        EXPECT_EQ(&Scheduler::current(), &clock.scheduler());
    }
    EXPECT_EQ(&Scheduler::current(), real);
}

// A test runs out one wait of the code under test, known by its length, once it is armed: to
// its end and no further, past waits that were cancelled or whose context died.
TEST(TestClock, RunsOutTheEarliestArmedWaitOfALengthAndNothingAfterIt)
{
    TestClock clock;
    Scheduler &scheduler = Scheduler::current();
    std::vector<Fired> fired;
    const auto note = [&](const char *label) {
        return [&fired, &clock, label] { fired.push_back({QString::fromLatin1(label), clock.nowMs()}); };
    };
    // Starts away from zero, so that a due time cannot be mistaken for a length: a wait of 4000
    // armed at 600 ends at 4600.
    clock.advance(500);
    auto doomed = std::make_unique<QObject>();
    scheduler.schedule(4000, doomed.get(), note("doomed"));
    scheduler.cancel(scheduler.schedule(4000, nullptr, note("cancelled")));
    doomed.reset();
    EXPECT_FALSE(clock.isArmed(4000));
    clock.advance(100);
    scheduler.schedule(4000, nullptr, note("report"));
    scheduler.schedule(8000, nullptr, note("entry"));
    clock.advance(100);
    scheduler.schedule(4000, nullptr, note("later report"));
    Timer poll;
    poll.start(2000, true, nullptr, [] {});
    EXPECT_TRUE(clock.isArmed(2000));
    poll.stop();
    EXPECT_FALSE(clock.isArmed(2000));

    // Two waits of 4000 are armed, due at 4600 and 4700. The clock must stop at the first, so the
    // second needs a call of its own.
    ASSERT_TRUE(clock.runOut(4000));
    EXPECT_EQ(clock.nowMs(), 4600);
    EXPECT_EQ(fired, (std::vector<Fired>{{"report", 4600}}));
    ASSERT_TRUE(clock.runOut(4000));
    EXPECT_EQ(fired.back(), (Fired{"later report", 4700}));
    EXPECT_FALSE(clock.isArmed(4000));
    // Waits are known by the length they were armed with: 3900 of this one remain, yet it still
    // counts as 8000.
    EXPECT_TRUE(clock.isArmed(8000));

    // None armed: given up in time, or at once when the code may never arm it; the clock stays.
    EXPECT_FALSE(clock.runOut(4000, {}, 50));
    EXPECT_TRUE(clock.runOut(4000, [] { return true; }));
    EXPECT_EQ(clock.nowMs(), 4700);

    // Armed while the test waits: by a reply or a signal that reaches the main thread later.
    QTimer::singleShot(20, [&] { scheduler.schedule(3000, nullptr, note("armed later")); });
    // The virtual clock stands at 4700 until the real 20 ms timer arms the wait, so it ends at
    // 7700, before the wait of 8000 that is due at 8600.
    ASSERT_TRUE(clock.runOut(3000));
    EXPECT_EQ(fired.back(), (Fired{"armed later", 7700}));
    EXPECT_EQ(fired.size(), 3u) << "the wait of 8000 ran early";
}

TEST(Timer, RepeatsUntilStopped)
{
    TestClock clock;
    Timer timer;
    std::vector<qint64> firedAt;
    timer.start(1000, true, nullptr, [&] { firedAt.push_back(clock.nowMs()); });
    EXPECT_TRUE(timer.isActive());
    clock.advance(3500);
    EXPECT_EQ(firedAt, (std::vector<qint64>{1000, 2000, 3000}));
    EXPECT_TRUE(timer.isActive());
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    clock.advance(5000);
    EXPECT_EQ(firedAt.size(), 3u);
    // The repeat due at 4000 was already armed when the timer was stopped, and must be gone from
    // the scheduler.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(Timer, OneShotFiresOnceAndRestartMovesTheDueTime)
{
    TestClock clock;
    Timer timer;
    std::vector<qint64> firedAt;
    timer.start(1000, false, nullptr, [&] { firedAt.push_back(clock.nowMs()); });
    clock.advance(600);
    // Replaces the wait due at 1000 with one due at 600 + 1000 = 1600, so the clock passes 1200
    // without a call.
    timer.start(1000, false, nullptr, [&] { firedAt.push_back(clock.nowMs()); });
    clock.advance(600);
    EXPECT_TRUE(firedAt.empty());
    clock.advance(400);
    EXPECT_EQ(firedAt, std::vector<qint64>{1600});
    EXPECT_FALSE(timer.isActive());
    clock.advance(5000);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST(Timer, BlockMayStopRestartOrDestroyItsOwnTimer)
{
    // What the block does to its timer the first time it fires, and the fire times expected
    // within 5 s.
    enum class Action { Stop, RestartSlower, DestroyOwner, Nothing };
    const struct Case {
        const char *what;
        Action action;
        std::vector<qint64> expected;
    } cases[] = {
        {"keeps going", Action::Nothing, {1000, 2000, 3000, 4000, 5000}},
        {"stops itself", Action::Stop, {1000}},
        {"restarts slower", Action::RestartSlower, {1000, 3000, 5000}},
        {"destroys its owner", Action::DestroyOwner, {1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestClock clock;
        // Holds the timer and is also its context, so destroying it from the block takes away both
        // while the timer is firing.
        struct Owner : QObject {
            Timer timer;
        };
        auto owner = std::make_unique<Owner>();
        std::vector<qint64> firedAt;
        std::function<void()> block = [&] {
            firedAt.push_back(clock.nowMs());
            if (firedAt.size() > 1)
                return;
            switch (c.action) {
            case Action::Stop:
                owner->timer.stop();
                break;
            case Action::RestartSlower:
                // From the first call at 1000 the new interval gives 3000 and 5000; the old one
                // must not add a call at 2000.
                owner->timer.start(2000, true, owner.get(), [&] { firedAt.push_back(clock.nowMs()); });
                break;
            case Action::DestroyOwner:
                owner.reset();
                break;
            case Action::Nothing:
                break;
            }
        };
        owner->timer.start(1000, true, owner.get(), block);
        clock.advance(5000);
        EXPECT_EQ(firedAt, c.expected);
        if (owner) {
            // With DestroyOwner there is no timer left to ask, hence the check for the owner.
            EXPECT_EQ(owner->timer.isActive(), c.action != Action::Stop);
        }
        if (c.action == Action::Stop || c.action == Action::DestroyOwner) {
            EXPECT_EQ(clock.pendingCount(), 0);
        }
    }
}

TEST(Timer, StopsFiringWhenItsContextDies)
{
    TestClock clock;
    Timer timer;
    auto context = std::make_unique<QObject>();
    int fires = 0;
    timer.start(100, true, context.get(), [&] { ++fires; });
    clock.advance(250);
    EXPECT_EQ(fires, 2);
    context.reset();
    // Must hold at once, without the clock moving on to the repeat due at 300.
    EXPECT_FALSE(timer.isActive());
    clock.advance(1000);
    EXPECT_EQ(fires, 2);
}

TEST(Timer, OutlivesATestClockAndRunsOnTheRealScheduler)
{
    Timer timer;
    int virtualFires = 0;
    {
        TestClock clock;
        // Repeating, so its next wait is still armed on the clock when that clock is destroyed.
        timer.start(100, true, nullptr, [&] { ++virtualFires; });
        clock.advance(100);
    }
    EXPECT_EQ(virtualFires, 1);
    // The clock it was armed on is gone: restarting must neither touch it nor stay on it.
    int realFires = 0;
    timer.start(1, false, nullptr, [&] { ++realFires; });
    EXPECT_TRUE(EventWait::until([&] { return realFires == 1; }));
    EXPECT_EQ(virtualFires, 1);
}

TEST(RealScheduler, RunsInDueOrderAndHonoursCancelAndContext)
{
    Scheduler &scheduler = Scheduler::current();
    QStringList fired;
    auto doomed = std::make_unique<QObject>();
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 startedAt = scheduler.nowMs();
    scheduler.schedule(40, nullptr, [&] { fired << "last"; });
    scheduler.schedule(5, nullptr, [&] { fired << "first"; });
    const quint64 cancelled = scheduler.schedule(10, nullptr, [&] { fired << "cancelled"; });
    scheduler.schedule(10, doomed.get(), [&] { fired << "doomed"; });
    scheduler.cancel(cancelled);
    doomed.reset();
    // "last" is due after both the cancelled and the doomed block, so once it has run, their
    // absence means that they were dropped and are not merely late.
    ASSERT_TRUE(EventWait::until([&] { return fired.contains("last"); }));
    EXPECT_EQ(fired, (QStringList{"first", "last"}));
    EXPECT_GE(elapsed.elapsed(), 40);
    // The scheduler's clock is real time too.
    EXPECT_GE(scheduler.nowMs() - startedAt, 40);
}

} // namespace
