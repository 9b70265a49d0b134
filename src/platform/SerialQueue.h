#pragma once

#include <QString>
#include <functional>
#include <memory>

// A named serial work queue: blocks run one at a time, in the order queued, on one worker
// thread of the queue's own. A queue is created on first use of its name and kept for the
// whole run. Blocks may block (a synchronous request, a library scan) and hand their
// results to the main thread through MainThread::post.
class SerialQueue
{
public:
    // The queue with this label, created on first use. Thread-safe.
    static SerialQueue &named(const QString &label);

    QString label() const;
    void async(std::function<void()> block);
    // Blocks the caller until every block queued so far has run. Never call it from the
    // queue itself.
    void waitUntilIdle();

    ~SerialQueue();

private:
    explicit SerialQueue(const QString &label);
    struct Private;
    std::unique_ptr<Private> d;
};

// The shared concurrent queue for short computations (matching, colour analysis).
namespace GlobalQueue {
void async(std::function<void()> block);
}
