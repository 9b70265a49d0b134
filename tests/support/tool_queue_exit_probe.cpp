// Leaves the application while the worker queues are in a given state, so a test can check
// that the process still ends cleanly: exit code 0, no abort over a running QThread.
//   queue-exit-probe idle | busy | stuck | late
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

OperationQueue &keptOperationQueue()
{
    // Destroyed during static destruction, after the application object.
    static OperationQueue queue("co.ferrow.Trovine.probe.operations", 2);
    return queue;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    {
        QCoreApplication app(argc, argv);
        SerialQueue &queue = SerialQueue::named("co.ferrow.Trovine.probe.serial");
        queue.async([] {});
        queue.waitUntilIdle();
        keptOperationQueue().addOperation([](const Operation &) {});
        keptOperationQueue().waitUntilAllOperationsAreFinished();

        if (mode == "busy") {
            // Still in a block, in a local event loop, when the application goes (stopping the
            // worker ends that loop early).
            std::mutex mutex;
            std::condition_variable started;
            bool running = false;
            queue.async([&] {
                {
                    std::lock_guard lock(mutex);
                    running = true;
                }
                started.notify_all();
                QEventLoop loop;
                QTimer::singleShot(200, &loop, &QEventLoop::quit);
                loop.exec();
            });
            std::unique_lock lock(mutex);
            started.wait(lock, [&] { return running; });
        } else if (mode == "stuck") {
            // A block that never returns: the exit must not wait for it for ever.
            // Leaked: destroying a condition variable that a thread waits on blocks the exit.
            // The application goes only once the block runs, so the exit surely finds it busy.
            static auto *mutex = new std::mutex;
            static auto *never = new std::condition_variable;
            static auto *started = new std::condition_variable;
            static bool running = false;
            SerialQueue::named("co.ferrow.Trovine.probe.stuck").async([] {
                std::unique_lock lock(*mutex);
                running = true;
                started->notify_all();
                never->wait(lock, [] { return false; });
            });
            std::unique_lock lock(*mutex);
            started->wait(lock, [] { return running; });
        } else if (mode != "idle" && mode != "late") {
            std::fprintf(stderr, "unknown mode\n");
            return 2;
        }
    }
    if (mode == "late" || mode == "stuck") {
        // The application is gone: work queued now is dropped, never run or waited for, also on
        // a queue whose worker never came back from its block.
        const char *label = mode == "late" ? "co.ferrow.Trovine.probe.serial" : "co.ferrow.Trovine.probe.stuck";
        SerialQueue::named(label).async([] { std::fprintf(stdout, "ran late\n"); });
        SerialQueue::named(label).waitUntilIdle();
    }
    if (mode == "late") {
        keptOperationQueue().addOperation([](const Operation &) {}, [] {});
    }
    std::fprintf(stdout, "left main\n");
    return 0;
}
