#pragma once

#include <QDBusConnection>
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

// Waits until `connection` hands the signals it receives to the main thread. QtDBus holds back
// every signal the application's default bus connections receive until the main thread has
// run its event loop once after the connection was made (it then enables their delivery on
// its own D-Bus thread); until then a signal that reached the process is posted nowhere. A
// test that hands a change to the code under test with drainPosted() (a fake's setter returns
// after its signal reached the process) waits for this first. Returns whether it did in time.
bool untilBusDelivers(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                      int timeoutMs = kDefaultTimeoutMs);

// Delivers the events already waiting for the main thread (and those they post in turn, up to
// a bound), without waiting for new ones.
void drainPosted();

} // namespace EventWait
