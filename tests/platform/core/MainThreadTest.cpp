/*
 * Exercises the MainThread helpers from the main thread and from std::thread workers: asking for
 * the thread, posting, posting after a delay, and running a block synchronously. Posted blocks
 * need the main thread's event loop, which EventWait::until() turns while it waits, and delayed
 * ones also need the TestClock to be advanced. Blocks bound to a QObject must be dropped when that
 * object dies first. Most checks therefore depend on what is done before the loop next runs.
 */
#include "platform/MainThread.h"

#include "support/EventWait.h"
#include "support/TestClock.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

QThread *mainThread()
{
    return QCoreApplication::instance()->thread();
}

TEST(MainThread, KnowsWhichThreadIsMain)
{
    EXPECT_TRUE(MainThread::isMainThread());
    // Starts as true, so a false can only have been written by the worker.
    std::atomic<bool> onWorker{true};
    std::thread([&] { onWorker = MainThread::isMainThread(); }).join();
    EXPECT_FALSE(onWorker.load());
}

TEST(MainThread, PostsFromWorkersRunOnMainInPostingOrder)
{
    // Both variants share one queue, so their blocks interleave in the order posted.
    constexpr int kBlocks = 300;
    QObject context;
    // Needs no lock as long as the blocks run on the main thread, which is what offMain checks.
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::thread worker([&] {
        for (int i = 0; i < kBlocks; ++i) {
            // The index is captured by value because the block runs long after the loop has moved
            // on.
            auto block = [&, i] {
                if (QThread::currentThread() != mainThread())
                    ++offMain;
                order.push_back(i);
            };
            if (i % 2)
                MainThread::post(&context, block);
            else
                MainThread::post(block);
        }
    });
    // The main thread runs no events while it joins, so posting must not wait for the block to
    // run, and all 300 are queued before the first one starts.
    worker.join();
    ASSERT_TRUE(EventWait::until([&] { return int(order.size()) == kBlocks; }));
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < kBlocks; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(MainThread, PostFromMainRunsAfterTheCallerReturns)
{
    bool ran = false;
    MainThread::post([&] { ran = true; });
    // The flag is still false because the block waits for the event loop, even when posted from
    // the main thread itself.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(EventWait::until([&] { return ran; }));
}

TEST(MainThread, PostToDeadContextIsDropped)
{
    struct Case {
        const char *what;
        bool fromWorker;
    };
    const Case cases[] = {{"posted on main", false}, {"posted from a worker", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto doomed = std::make_unique<QObject>();
        QObject survivor;
        bool doomedRan = false;
        bool survivorRan = false;
        // The survivor is posted second. By the time it has run, the doomed block would have had
        // its turn, so no waiting for a non-event is needed.
        auto postBoth = [&] {
            MainThread::post(doomed.get(), [&] { doomedRan = true; });
            MainThread::post(&survivor, [&] { survivorRan = true; });
        };
        if (c.fromWorker)
            std::thread(postBoth).join();
        else
            postBoth();
        // Destroyed after posting and before the loop runs, so the block is already queued when
        // its context goes.
        doomed.reset();
        ASSERT_TRUE(EventWait::until([&] { return survivorRan; }));
        EXPECT_FALSE(doomedRan);
    }
}

TEST(MainThread, AfterWaitsForSchedulerTimeAndDiesWithItsContext)
{
    TestClock clock;
    QObject live;
    auto doomed = std::make_unique<QObject>();
    std::vector<QString> ran;
    MainThread::after(5000, &live, [&] { ran.push_back("live"); });
    MainThread::after(5000, doomed.get(), [&] { ran.push_back("doomed"); });
    MainThread::after(2000, nullptr, [&] { ran.push_back("no context"); });

    // The clock passes 1999, 2000, 4999 and 5000, checking each delay one millisecond before it is
    // due and again when it is.
    clock.advance(1999);
    EXPECT_TRUE(ran.empty());
    clock.advance(1);
    EXPECT_EQ(ran, std::vector<QString>{"no context"});
    // At 2000 the doomed block is still waiting for 5000, so here the context dies during the
    // delay.
    doomed.reset();
    clock.advance(2999);
    EXPECT_EQ(ran.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(ran, (std::vector<QString>{"no context", "live"}));
    // Nothing may stay scheduled, neither the blocks that ran nor the one whose context died.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(MainThread, AfterFromWorkerIsHandedToMainFirst)
{
    TestClock clock;
    QObject live;
    auto doomed = std::make_unique<QObject>();
    QThread *ranOn = nullptr;
    bool doomedRan = false;
    std::thread([&] {
        MainThread::after(1000, &live, [&] { ranOn = QThread::currentThread(); });
        MainThread::after(1000, doomed.get(), [&] { doomedRan = true; });
    }).join();
    // Nothing touched the test clock from the worker.
    EXPECT_EQ(clock.pendingCount(), 0);
    // The context dies before the hand-over reaches the main thread.
    doomed.reset();
    // One entry, for the live block. Draining and counting again makes sure that the doomed one
    // does not follow late.
    ASSERT_TRUE(EventWait::until([&] { return clock.pendingCount() == 1; }));
    EventWait::drainPosted();
    EXPECT_EQ(clock.pendingCount(), 1);

    clock.advance(999);
    EXPECT_EQ(ranOn, nullptr);
    clock.advance(1);
    EXPECT_EQ(ranOn, mainThread());
    EXPECT_FALSE(doomedRan);
}

TEST(MainThread, SyncRunsOnMainAndReturnsAfterTheBlock)
{
    int inlineValue = 0;
    // Called on the main thread, the block must run in place; queueing it and waiting would block
    // the very thread that has to run it.
    MainThread::sync([&] { inlineValue = 1; });
    EXPECT_EQ(inlineValue, 1);

    std::atomic<QThread *> ranOn{nullptr};
    std::atomic<int> seenAfterSync{0};
    std::atomic<bool> done{false};
    int value = 0; // written on main, read by the worker after sync() returns
    std::thread worker([&] {
        MainThread::sync([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        seenAfterSync = value;
        done = true;
    });
    // The worker is held in sync() until the main thread runs events, so joining before this wait
    // would leave both waiting for each other.
    const bool finished = EventWait::until([&] { return done.load(); });
    // Joined before the assertion, which may leave the function: destroying a thread that is still
    // joinable ends the program.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(ranOn.load(), mainThread());
    EXPECT_EQ(seenAfterSync.load(), 42);
}

} // namespace
