#pragma once

#include <QString>
#include <functional>
#include <memory>

// One worker thread with its own Qt event loop, the ground under SerialQueue and
// OperationQueue. Code running on it may create QObjects, use QNetworkAccessManager and spin
// a local QEventLoop, as on any Qt thread.
//
// Every worker still running when the application object is destroyed is stopped then (its
// loop quits and is waited for, within one bound for all workers), so the process leaves
// cleanly even though the named queues are never destroyed. Stopping quits every event loop
// of the thread, so a block waiting in a local QEventLoop (a request) returns early then. A worker whose block does not
// return within the bound is left running and its QThread is never deleted: exiting with a
// busy thread is safer than destroying a QThread under it.
class WorkerThread
{
public:
    explicit WorkerThread(const QString &name);
    // Stops the loop and waits for the running block without a bound (unless called on the
    // worker itself, which cannot wait for itself; the thread is then left to end on its own).
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Queues `block` on the worker's event loop. Blocks posted from one thread run in the order
    // posted. Returns false and drops the block once the worker has been stopped. Thread-safe.
    bool post(std::function<void()> block);

    // Quits the event loop, and any local loop the current block waits in, then waits up to
    // `timeoutMs` (negative: forever) for the thread to end. Blocks still queued are dropped.
    // Returns true when the thread has ended. Thread-safe.
    bool stop(int timeoutMs);

    bool isCurrentThread() const;
    // True once stop() has been called (by the owner or at application exit).
    bool isStopped() const;

    struct State;

private:
    std::shared_ptr<State> d;
};
