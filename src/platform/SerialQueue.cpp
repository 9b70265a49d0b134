#include "platform/SerialQueue.h"

#include "platform/Logging.h"
#include "platform/WorkerThread.h"

#include <QCoreApplication>
#include <QHash>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

struct SerialQueue::Private {
    explicit Private(const QString &label)
        : label(label)
        , worker(label)
    {
    }

    const QString label;
    WorkerThread worker;

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> blocks;
    quint64 queuedCount = 0;   // blocks accepted so far
    quint64 finishedCount = 0; // blocks run (or dropped at stop) so far
    bool drainPosted = false;
    bool draining = false; // touched only on the worker

    // The worker has stopped (the application's exit): every block not started is dropped
    // and counts as done, so nobody waits for it. Blocks not started when the worker stops,
    // and blocks queued later, never run.
    void dropAll()
    {
        std::deque<std::function<void()>> dropped; // destroyed after the lock is released
        std::lock_guard lock(mutex);
        dropped.swap(blocks);
        drainPosted = false;
        finishedCount = queuedCount;
        idle.notify_all();
    }
};

namespace {

struct QueueRegistry {
    std::mutex mutex;
    QHash<QString, SerialQueue *> queues;
};

QueueRegistry &queueRegistry()
{
    // Leaked on purpose, with every queue in it: a queue is kept for the whole run, and code
    // running during static destruction may still reach for one.
    static QueueRegistry *instance = new QueueRegistry;
    return *instance;
}

} // namespace

SerialQueue &SerialQueue::named(const QString &label)
{
    QueueRegistry &registry = queueRegistry();
    std::lock_guard lock(registry.mutex);
    SerialQueue *&queue = registry.queues[label];
    if (!queue)
        queue = new SerialQueue(label);
    return *queue;
}

SerialQueue::SerialQueue(const QString &label)
    : d(std::make_unique<Private>(label))
{
}

SerialQueue::~SerialQueue() = default;

QString SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(std::function<void()> block)
{
    std::deque<std::function<void()>> dropped; // destroyed after the lock is released
    std::lock_guard lock(d->mutex);
    d->blocks.push_back(std::move(block));
    ++d->queuedCount;
    if (!d->worker.isStopped()) {
        // One drain event runs everything queued; later blocks ride on it while it runs.
        if (d->drainPosted)
            return;
        // Queues live for the whole run, so `this` outlives both hands.
        if (d->worker.post([this] { drain(); }, [this] { d->dropAll(); })) {
            d->drainPosted = true;
            return;
        }
    }
    // The application has gone: nothing runs here any more, and nobody waits for it.
    qCDebug(lcPlatform) << "Queue" << d->label << "has stopped; blocks are dropped";
    dropped.swap(d->blocks);
    d->finishedCount = d->queuedCount;
    d->idle.notify_all();
}

void SerialQueue::drain()
{
    // A block spinning a local event loop lets the worker deliver events, this one included;
    // running the next block from there would break the one-at-a-time promise.
    if (d->draining)
        return;
    d->draining = true;
    for (;;) {
        // Once the worker is stopped (the application's exit) the blocks still queued are
        // dropped, not run: each would only find its requests interrupted.
        if (d->worker.isStopped()) {
            d->dropAll();
            break;
        }
        std::function<void()> block;
        {
            std::lock_guard lock(d->mutex);
            if (d->blocks.empty()) {
                d->drainPosted = false;
                break;
            }
            block = std::move(d->blocks.front());
            d->blocks.pop_front();
        }
        block();
        block = nullptr; // captured state dies on the worker, before the queue counts as idle
        std::lock_guard lock(d->mutex);
        ++d->finishedCount;
        d->idle.notify_all();
    }
    d->draining = false;
}

void SerialQueue::waitUntilIdle()
{
    if (d->worker.isCurrentThread()) {
        qCWarning(lcPlatform) << "waitUntilIdle() called on queue" << d->label << "from itself";
        return;
    }
    if (d->worker.isStopped())
        return;
    std::unique_lock lock(d->mutex);
    const quint64 target = d->queuedCount;
    d->idle.wait(lock, [&] { return d->finishedCount >= target; });
}

void GlobalQueue::async(std::function<void()> block)
{
    // The application object waits for the pool at its end, queued blocks included: those
    // not started are dropped first (they never run), so the exit waits only for the short
    // ones running.
    static std::once_flag clearAtExit;
    std::call_once(clearAtExit, [] { qAddPostRoutine([] { QThreadPool::globalInstance()->clear(); }); });
    QThreadPool::globalInstance()->start(std::move(block));
}
