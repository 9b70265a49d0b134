#include "platform/MainThread.h"
#include "platform/OperationQueue.h"

#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holds operation bodies until the test opens it. Bodies give up after a bound so that a
// failing test cannot hang the program.
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Tracks how many bodies run at once.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> max{0};
    std::atomic<int> started{0};

    void enter()
    {
        ++started;
        const int current = ++now;
        int seen = max.load();
        while (current > seen && !max.compare_exchange_weak(seen, current)) {
        }
    }
    void leave() { --now; }
};

void spinLocalLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class OperationQueueLimit : public ::testing::TestWithParam<int>
{
};

TEST_P(OperationQueueLimit, RunsUpToTheLimitAndNeverMore)
{
    const int limit = GetParam();
    OperationQueue queue("co.ferrow.Trovine.test.limit", limit);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), limit);

    // First the exact bound: with every body held, exactly `limit` start.
    Gate gate;
    Concurrency held;
    constexpr int kHeld = 8;
    for (int i = 0; i < kHeld; ++i) {
        queue.addOperation([&](const Operation &) {
            held.enter();
            gate.pass();
            held.leave();
        });
    }
    ASSERT_TRUE(EventWait::until([&] { return held.started.load() == limit; }));
    EXPECT_FALSE(EventWait::until([&] { return held.started.load() > limit; }, 50));
    EXPECT_EQ(queue.operationCount(), kHeld);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(held.started.load(), kHeld);
    EXPECT_EQ(held.max.load(), limit);

    // Then under churn: many short bodies, added from several threads.
    Concurrency churn;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                queue.addOperation([&](const Operation &) {
                    churn.enter();
                    QThread::yieldCurrentThread();
                    churn.leave();
                });
            }
        });
    }
    for (auto &producer : producers)
        producer.join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(churn.started.load(), 200);
    EXPECT_LE(churn.max.load(), limit);
    EXPECT_EQ(queue.operationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, OperationQueueLimit, ::testing::Values(1, 2, 4));

TEST(OperationQueue, StartsInTheOrderAdded)
{
    OperationQueue queue("co.ferrow.Trovine.test.fifo", 1);
    std::vector<int> started; // one body at a time writes it
    for (int i = 0; i < 50; ++i)
        queue.addOperation([&, i](const Operation &) { started.push_back(i); });
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(started.size(), 50u);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(started[i], i);
}

// The record of one operation, written by its body (worker) and its completion (main).
struct Record {
    std::atomic<bool> bodyRan{false};
    std::atomic<bool> sawCancel{false};
    bool completed = false;
    bool completedOnMain = false;
};

std::shared_ptr<Operation> recordedOperation(Record &record, std::function<void(const Operation &)> work = {})
{
    return std::make_shared<Operation>(
        [&record, work](const Operation &self) {
            record.bodyRan = true;
            if (work)
                work(self);
            record.sawCancel = self.isCancelled();
        },
        [&record] {
            record.completed = true;
            record.completedOnMain = MainThread::isMainThread();
        });
}

TEST(OperationQueue, CompletionRunsOnMainAlsoForCancelledOperations)
{
    OperationQueue queue("co.ferrow.Trovine.test.cancel", 1);
    Gate gate;
    std::atomic<bool> runningStarted{false};
    Record running, cancelledBeforeStart, cancelledByQueue, normal;

    // `running` holds the only slot until cancelled while it runs.
    auto runningOperation = recordedOperation(running, [&](const Operation &self) {
        runningStarted = true;
        const QDeadlineTimer deadline(10000);
        while (!self.isCancelled() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
    });
    auto before = recordedOperation(cancelledBeforeStart);
    auto held = recordedOperation(normal, [&](const Operation &) { gate.pass(); });
    queue.addOperation(runningOperation);
    queue.addOperation(before);
    before->cancel();
    ASSERT_TRUE(EventWait::until([&] { return runningStarted.load(); }));
    runningOperation->cancel();
    ASSERT_TRUE(EventWait::until([&] { return running.completed && cancelledBeforeStart.completed; }));

    queue.addOperation(held);
    auto doomed = recordedOperation(cancelledByQueue);
    queue.addOperation(doomed);
    ASSERT_TRUE(EventWait::until([&] { return normal.bodyRan.load(); }));
    EXPECT_EQ(queue.operationCount(), 2);
    queue.cancelAllOperations();
    // The queued one is over at once; the running one only when its body returns.
    EXPECT_EQ(queue.operationCount(), 1);
    EXPECT_TRUE(doomed->isFinished());
    EXPECT_FALSE(held->isFinished());
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(EventWait::until([&] { return normal.completed && cancelledByQueue.completed; }));

    const struct {
        const char *what;
        Record &record;
        bool bodyRan;
        bool sawCancel;
    } expectations[] = {
        {"cancelled while running", running, true, true},
        {"cancelled before start", cancelledBeforeStart, false, false},
        {"cancelled in the queue by cancelAll", cancelledByQueue, false, false},
        {"running during cancelAll", normal, true, true},
    };
    for (const auto &e : expectations) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(e.record.bodyRan.load(), e.bodyRan);
        EXPECT_EQ(e.record.sawCancel.load(), e.sawCancel);
        EXPECT_TRUE(e.record.completed);
        EXPECT_TRUE(e.record.completedOnMain);
    }
    EXPECT_TRUE(runningOperation->isFinished());
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, OperationCountCoversQueuedAndRunning)
{
    OperationQueue queue("co.ferrow.Trovine.test.count", 2);
    EXPECT_EQ(queue.operationCount(), 0);
    Gate gate;
    std::atomic<int> started{0};
    int completions = 0;
    int countSeenByLastCompletion = -1;
    for (int i = 0; i < 5; ++i) {
        queue.addOperation(
            [&](const Operation &) {
                ++started;
                gate.pass();
            },
            [&] {
                ++completions;
                countSeenByLastCompletion = queue.operationCount();
            });
    }
    ASSERT_TRUE(EventWait::until([&] { return started.load() == 2; }));
    EXPECT_EQ(queue.operationCount(), 5);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0);
    ASSERT_TRUE(EventWait::until([&] { return completions == 5; }));
    EXPECT_EQ(countSeenByLastCompletion, 0);
}

TEST(OperationQueue, AnOperationIsAddedOnlyOnce)
{
    OperationQueue queue("co.ferrow.Trovine.test.once", 2);
    std::atomic<int> runs{0};
    auto operation = std::make_shared<Operation>([&](const Operation &) { ++runs; });
    queue.addOperation(operation);
    queue.addOperation(operation);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, DestructionCancelsQueuedAndWaitsForRunning)
{
    auto queue = std::make_unique<OperationQueue>("co.ferrow.Trovine.test.destroy", 1);
    std::atomic<bool> runningStarted{false};
    std::atomic<bool> runningEnded{false};
    Record queued;
    bool runningCompleted = false;
    std::atomic<bool> runningSawCancel{false};
    queue->addOperation(
        [&](const Operation &self) {
            runningStarted = true;
            // A request's wait: ended early by the queue's end, long before its own time.
            spinLocalLoop(60000);
            runningSawCancel = self.isCancelled();
            runningEnded = true;
        },
        [&] { runningCompleted = true; });
    queue->addOperation(recordedOperation(queued));
    ASSERT_TRUE(EventWait::until([&] { return runningStarted.load(); }));

    queue.reset();
    EXPECT_TRUE(runningEnded.load());
    EXPECT_TRUE(runningSawCancel.load());
    EXPECT_FALSE(queued.bodyRan.load());
    // Completions still on their way belong to a queue that is gone; they are dropped.
    EventWait::drainPosted();
    EXPECT_FALSE(runningCompleted);
    EXPECT_FALSE(queued.completed);
}

// The worker's loop ends (as it does when the application object goes) after the queue has
// handed it the next operation's block, and before that block runs: Qt drops it. The
// operation must finish cancelled rather than stay running with no thread left to run it.
TEST(OperationQueue, ABlockDroppedByAStoppedWorkerFinishesCancelled)
{
    auto queue = std::make_unique<OperationQueue>("co.ferrow.Trovine.test.dropped", 1);
    Gate secondAdded;
    queue->addOperation([&](const Operation &) {
        secondAdded.pass();
        // Ends this worker's loop once the current block returns; the queue posts the next
        // operation's block just before that.
        QThread::currentThread()->quit();
    });
    Record second;
    auto secondOperation = recordedOperation(second);
    queue->addOperation(secondOperation);
    secondAdded.open();

    ASSERT_TRUE(EventWait::until([&] { return secondOperation->isFinished(); }));
    EXPECT_TRUE(secondOperation->isCancelled());
    EXPECT_FALSE(second.bodyRan.load());
    EXPECT_EQ(queue->operationCount(), 0);
    ASSERT_TRUE(EventWait::until([&] { return second.completed; }));
    EXPECT_TRUE(second.completedOnMain);

    // Nothing is left to wait for: the queue ends at once. Guarded on another thread, so that
    // a hang fails the test rather than the run.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    std::thread destroyer([queue = std::move(queue), destroyed]() mutable {
        queue.reset();
        destroyed->store(true);
    });
    const bool ended = EventWait::until([&] { return destroyed->load(); }, 60000);
    if (ended)
        destroyer.join();
    else
        destroyer.detach();
    EXPECT_TRUE(ended);
}

TEST(OperationQueue, WorkersHaveEventLoops)
{
    OperationQueue queue("co.ferrow.Trovine.test.event-loop", 2);
    std::atomic<bool> destroyed{false};
    std::atomic<bool> timerFired{false};
    queue.addOperation([&](const Operation &) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, [&] {
            timerFired = true;
            loop.quit();
        });
        loop.exec();
        auto *object = new QObject;
        QObject::connect(object, &QObject::destroyed, [&] { destroyed = true; });
        object->deleteLater();
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(timerFired.load());
    EXPECT_TRUE(EventWait::until([&] { return destroyed.load(); }));
}

} // namespace
