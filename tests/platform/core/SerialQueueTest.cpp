/*
 * Checks the named serial queues, the global queue and the hand-over to the main thread from
 * outside, by the order and the threads in which posted blocks run. Blocks record what they see
 * into locals captured by reference, so a test that posts blocks waits for them, with
 * waitUntilIdle() or EventWait::until(), before it reads the results. Each serial queue test uses
 * names of its own, which keeps the blocks of one test out of another's order. The main thread is
 * taken from QCoreApplication::instance(), so an application object must exist while these tests
 * run.
 */
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include "support/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Lets a block stay busy for a while the way real blocks do (a request answered through a
// local event loop), so that overlapping blocks would show.
void spinLocalLoop(int ms)
{
    QEventLoop loop;
    // The timer can only fire once the loop runs, so quit() cannot come before exec(). Meanwhile
    // the loop handles the thread's other events too, which gives a wrongly scheduled block its
    // chance to run inside this one.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(SerialQueue, OneQueuePerName)
{
    SerialQueue &a = SerialQueue::named("co.ferrow.Trovine.test.name-a");
    SerialQueue &b = SerialQueue::named("co.ferrow.Trovine.test.name-b");
    EXPECT_EQ(&a, &SerialQueue::named("co.ferrow.Trovine.test.name-a"));
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.label(), "co.ferrow.Trovine.test.name-a");

    // Concurrent first use of a name still makes one queue.
    std::vector<SerialQueue *> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock, and the joins make the
    // pointers visible here.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &SerialQueue::named("co.ferrow.Trovine.test.name-race"); });
    for (auto &thread : threads)
        thread.join();
    // A set folds equal pointers into one, so size 1 means that all eight threads got the same
    // queue.
    EXPECT_EQ(std::set<SerialQueue *>(seen.begin(), seen.end()).size(), 1u);
}

TEST(SerialQueue, RunsBlocksInOrderOneAtATimeOnOneWorker)
{
    SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.test.fifo");
    constexpr int kProducers = 6;
    constexpr int kBlocksEach = 400;
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    // Written only by the queue's blocks; read after waitUntilIdle().
    std::vector<std::pair<int, int>> ran;
    std::set<QThread *> threads;

    auto producer = [&](int p) {
        for (int i = 0; i < kBlocksEach; ++i) {
            queue.async([&, p, i] {
                const int now = ++inside;
                int seen = maxInside.load();
                // A failed exchange reloads seen, so the loop ends once this count is stored or a
                // count at least as high is already there.
                while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
                }
                threads.insert(QThread::currentThread());
                ran.emplace_back(p, i);
                if (i % 50 == 0)
                    QThread::yieldCurrentThread(); // give an overlapping worker its chance
                --inside;
            });
        }
    };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back(producer, p);
    for (auto &thread : producers)
        thread.join();
    queue.waitUntilIdle();

    ASSERT_EQ(ran.size(), size_t(kProducers * kBlocksEach));
    EXPECT_EQ(maxInside.load(), 1);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), QCoreApplication::instance()->thread());
    // Order is only defined within one producer, as their calls to async() interleave freely.
    // next[p] is the index due from producer p: (0,0), (3,0), (0,1) passes, while (0,1) before
    // (0,0) fails.
    std::vector<int> next(kProducers, 0);
    for (const auto &[p, i] : ran) {
        ASSERT_EQ(i, next[p]) << "producer " << p;
        ++next[p];
    }
}

TEST(SerialQueue, NextBlockWaitsWhileABlockSpinsALocalEventLoop)
{
    SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.test.nested-loop");
    // The worker appends to the list while the test thread polls it, so both sides take this lock.
    QMutex mutex;
    QStringList events;
    auto note = [&](const QString &event) {
        QMutexLocker lock(&mutex);
        events << event;
    };
    queue.async([&] {
        note("first started");
        // Queued while this block waits in its own loop; must not run from inside that loop.
        queue.async([&] { note("second ran"); });
        spinLocalLoop(30);
        note("first ended");
    });
    ASSERT_TRUE(EventWait::until([&] {
        QMutexLocker lock(&mutex);
        return events.size() == 3;
    }));
    QMutexLocker lock(&mutex);
    EXPECT_EQ(events, (QStringList{"first started", "first ended", "second ran"}));
}

TEST(SerialQueue, WaitUntilIdleReturnsOnlyAfterQueuedBlocksRan)
{
    SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.test.idle");
    constexpr int kBlocks = 4;
    std::atomic<int> finished{0};
    // Four blocks of 10 ms each are normally still queued when the wait begins, so a wait that
    // covered only the running block would see a count below 4.
    for (int i = 0; i < kBlocks; ++i) {
        queue.async([&] {
            spinLocalLoop(10);
            ++finished;
        });
    }
    queue.waitUntilIdle();
    EXPECT_EQ(finished.load(), kBlocks);
    queue.waitUntilIdle(); // idle already: returns at once
}

TEST(SerialQueue, WorkerHasAnEventLoop)
{
    // Objects made by a block are deleted later on the worker; without a loop there they
    // would leak, and a QNetworkAccessManager made there would never answer.
    SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.test.event-loop");
    std::atomic<bool> destroyed{false};
    std::atomic<bool> timerFired{false};
    queue.async([&] {
        auto *object = new QObject;
        QObject::connect(object, &QObject::destroyed, [&] { destroyed = true; });
        // The object is the timer's context, so the lambda runs on the object's thread and needs
        // an event loop there, as deleteLater() does.
        QTimer::singleShot(0, object, [&, object] {
            timerFired = true;
            object->deleteLater();
        });
    });
    EXPECT_TRUE(EventWait::until([&] { return destroyed.load(); }));
    // Needs no wait of its own: deleteLater() is called after the flag is set, so destroyed
    // implies timerFired.
    EXPECT_TRUE(timerFired.load());
}

TEST(SerialQueue, ResultsHandedToMainArriveInOrder)
{
    SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.test.hand-over");
    constexpr int kResults = 100;
    std::vector<int> received;
    int offMain = 0;
    for (int i = 0; i < kResults; ++i) {
        queue.async([&, i] {
            MainThread::post([&, i] {
                if (!MainThread::isMainThread())
                    ++offMain;
                received.push_back(i);
            });
        });
    }
    ASSERT_TRUE(EventWait::until([&] { return int(received.size()) == kResults; }));
    EXPECT_EQ(offMain, 0);
    for (int i = 0; i < kResults; ++i)
        ASSERT_EQ(received[i], i);
}

TEST(GlobalQueue, RunsEveryBlockOffTheMainThread)
{
    constexpr int kBlocks = 32;
    std::atomic<int> ran{0};
    std::atomic<int> onMain{0};
    QThread *mainThread = QCoreApplication::instance()->thread();
    for (int i = 0; i < kBlocks; ++i) {
        GlobalQueue::async([&] {
            // Counted before ran, so once ran reaches 32 no block can still add to onMain.
            if (QThread::currentThread() == mainThread)
                ++onMain;
            ++ran;
        });
    }
    EXPECT_TRUE(EventWait::until([&] { return ran.load() == kBlocks; }));
    EXPECT_EQ(onMain.load(), 0);
}

} // namespace
