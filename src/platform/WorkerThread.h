#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stop_token>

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
//
// A block posted before the stop but not started by then never runs: Qt drops the events
// still queued when a thread's loop ends. Callers that count on a block (a queue waiting for
// it to finish) learn of the drop through the `dropped` hand of post().
class WorkerThread
{
public:
    // How long the application's exit, or the destruction of a worker, waits for a busy block.
    static constexpr int kStopWaitMs = 3000;

    explicit WorkerThread(const QString &name);
    // Stops the loop and waits up to kStopWaitMs for the running block (not at all when called
    // on the worker itself, which cannot wait for itself). A thread still busy then is left to
    // end on its own.
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    // Queues `block` on the worker's event loop. Blocks posted from one thread run in the order
    // posted. Returns false and drops the block once the worker has been stopped. Thread-safe.
    //
    // `dropped`, when given, runs exactly once if the block is accepted but never runs because
    // the worker stopped first; it runs on the worker as its thread ends (or wherever Qt
    // discards the thread's last events), never while post() is on the stack. It is not called
    // when post() returns false.
    bool post(std::function<void()> block, std::function<void()> dropped = {});

    // Quits the event loop, and any local loop the current block waits in, then waits up to
    // `timeoutMs` (negative: forever) for the thread to end. Blocks still queued are dropped.
    // Returns true when the thread has ended. Thread-safe.
    bool stop(int timeoutMs);

    bool isCurrentThread() const;
    // True once stop() has been called (by the owner or at application exit).
    bool isStopped() const;

    // The stop token of the worker the calling code runs on: its stop is requested when the
    // worker is stopped (by its owner, or as the application object goes), before the wait
    // for the running block begins. A block that works for long without returning to the
    // event loop (a music folder's first read) looks at it between steps and winds down, so
    // that it ends within the exit's bound. On any other thread, a token whose stop is never
    // requested (stop_possible() is false). Any thread.
    static std::stop_token currentStopToken();

    struct State;

private:
    std::shared_ptr<State> d;
};
