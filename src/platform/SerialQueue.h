#pragma once

#include <QString>
#include <functional>
#include <memory>

// A named serial work queue: blocks run one at a time, in the order queued, on one worker
// thread of the queue's own. A queue is created on first use of its name and kept for the
// whole run. Blocks may block (a synchronous request, a library scan) and hand their
// results to the main thread through MainThread::post.
//
// The worker has a Qt event loop, so a block may use QNetworkAccessManager and wait in a local
// QEventLoop; while it does, the next block does not start (the queue never re-enters itself
// from a nested loop). The worker stops when the application object is destroyed; blocks
// queued after that are dropped, and waitUntilIdle() no longer waits.
class SerialQueue
{
public:
    // The queue with this label, created on first use. Thread-safe.
    static SerialQueue &named(const QString &label);

    QString label() const;
    // Queues `block`. Thread-safe, also from a block of this queue.
    void async(std::function<void()> block);
    // Blocks the caller until every block queued so far has run. Never call it from the
    // queue itself (it returns at once there, with a warning), nor from the main thread while
    // a block waits for the main thread (MainThread::sync).
    void waitUntilIdle();

    ~SerialQueue();

private:
    explicit SerialQueue(const QString &label);
    void drain();

    struct Private;
    std::unique_ptr<Private> d;
};

// The shared concurrent queue for short computations (matching, colour analysis): Qt's
// global thread pool. Blocks may run in any order and at the same time.
namespace GlobalQueue {
void async(std::function<void()> block);
}
