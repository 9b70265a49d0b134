#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

namespace {

// An owner that tells its worker to stop without waiting, then lets it go, races the thread's
// own end: the last reference to the worker's state may then go while the thread is still
// finishing. Whichever side lets go last, the process must not abort over a QThread deleted
// from itself, and the thread must have ended once the owner's destructor returns.
TEST(WorkerThread, AnOwnerLettingGoAsTheThreadEndsNeverAborts)
{
    for (int round = 0; round < 1500; ++round) {
        auto worker = std::make_unique<WorkerThread>(QStringLiteral("co.ferrow.Trovine.test.race"));
        std::atomic<bool> ran{false};
        ASSERT_TRUE(worker->post([&] { ran.store(true); }));
        worker->stop(0);
        worker.reset();
    }
}

// A block that works without returning to its loop learns of the stop through the worker's
// token: a block waiting on it is let go by stop(), which then finds the thread ended within
// its bound. Elsewhere the token never stops.
TEST(WorkerThread, AStopReachesTheRunningBlockThroughItsToken)
{
    EXPECT_FALSE(WorkerThread::currentStopToken().stop_possible());

    WorkerThread worker(QStringLiteral("co.ferrow.Trovine.test.token"));
    std::mutex mutex;
    std::condition_variable_any changed;
    bool waiting = false;
    bool stoppedInBlock = false;
    ASSERT_TRUE(worker.post([&] {
        const std::stop_token token = WorkerThread::currentStopToken();
        std::unique_lock lock(mutex);
        waiting = token.stop_possible() && !token.stop_requested();
        changed.notify_all();
        // Bounded, so that a token that never stops fails the test rather than hanging it.
        changed.wait_for(lock, token, std::chrono::seconds(60), [] { return false; });
        stoppedInBlock = token.stop_requested();
    }));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting; }));
    }
    EXPECT_TRUE(worker.stop(30000));
    EXPECT_TRUE(stoppedInBlock);
}

} // namespace
