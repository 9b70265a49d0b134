#pragma once

#include <QString>

#include <functional>

// Bounded waits for tests: the main thread keeps delivering events (posted blocks, timers,
// socket replies) while it waits, so work handed to it by other threads gets done.
namespace EventWait {

constexpr int kDefaultTimeoutMs = 5000;

// Processes events until `predicate` holds or `timeoutMs` has passed. Returns the predicate's
// last value.
bool until(const std::function<bool()> &predicate, int timeoutMs = kDefaultTimeoutMs);

// Waits until the serial queue `queueName` (SerialQueue::named) has run everything queued on it
// before the call, delivering the main thread's events meanwhile. Returns whether it did in
// time.
bool untilQueueIdle(const QString &queueName, int timeoutMs = kDefaultTimeoutMs);

// Whether a block posted to the main thread now (MainThread::post) runs within `timeoutMs`:
// for a test that checks that work under way elsewhere does not hold the main thread.
bool postedBlockRuns(int timeoutMs = kDefaultTimeoutMs);

// Delivers the events already waiting for the main thread (and those they post in turn, up to
// a bound), without waiting for new ones.
void drainPosted();

} // namespace EventWait
