#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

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

void drainPosted()
{
    for (int round = 0; round < 10; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace EventWait
