#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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

} // namespace
