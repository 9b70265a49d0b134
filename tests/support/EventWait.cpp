#include "support/EventWait.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

namespace EventWait {

namespace {
// How often the predicate is looked at while nothing arrives for the main thread.
constexpr int kSliceMs = 5;
} // namespace

bool until(const std::function<bool()> &predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        // Runs the event loop for one slice: blocks posted by other threads are delivered as
        // they arrive, and nothing spins while they do not.
        QEventLoop loop;
        QTimer::singleShot(kSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool untilQueueIdle(const QString &queueName, int timeoutMs)
{
    // Shared: the block may run after a timed-out wait has returned.
    const auto idle = std::make_shared<std::atomic<bool>>(false);
    SerialQueue::named(queueName).async([idle] { *idle = true; });
    return until([&idle] { return idle->load(); }, timeoutMs);
}

bool postedBlockRuns(int timeoutMs)
{
    const auto ran = std::make_shared<bool>(false);
    MainThread::post([ran] { *ran = true; });
    return until([&ran] { return *ran; }, timeoutMs);
}

void drainPosted()
{
    for (int round = 0; round < 10; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace EventWait
