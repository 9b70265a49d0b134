#include "platform/OperationQueue.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WorkerThread.h"

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

Operation::Operation(Body body, std::function<void()> completion)
    : m_body(std::move(body))
    , m_completion(std::move(completion))
{
}

struct OperationQueue::Private : std::enable_shared_from_this<OperationQueue::Private> {
    QString name;
    int maxConcurrent = 1;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Operation>> queued;
    std::vector<std::shared_ptr<Operation>> running;
    std::vector<std::unique_ptr<WorkerThread>> workers;
    std::vector<WorkerThread *> idleWorkers;
    bool closing = false;
    // Read on the main thread before a completion runs; cleared by the destructor.
    std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(true);

    // Operations added and not yet finished.
    int unfinished() const { return int(queued.size() + running.size()); }

    bool isOwnWorker() const
    {
        for (const auto &worker : workers) {
            if (worker->isCurrentThread())
                return true;
        }
        return false;
    }

    // All of the following run with `mutex` held.

    void cancelRunning()
    {
        for (const auto &operation : running)
            operation->cancel();
    }

    void postCompletion(Operation &operation)
    {
        operation.m_finished.store(true);
        if (!operation.m_completion || !open->load()) {
            operation.m_completion = nullptr;
            return;
        }
        MainThread::post([open = open, completion = std::move(operation.m_completion)] {
            if (open->load())
                completion();
        });
        operation.m_completion = nullptr;
    }

    void finishQueuedCancelled(const std::shared_ptr<Operation> &operation)
    {
        operation->m_body = nullptr;
        postCompletion(*operation);
    }

    WorkerThread *takeWorker()
    {
        if (!idleWorkers.empty()) {
            WorkerThread *worker = idleWorkers.back();
            idleWorkers.pop_back();
            return worker;
        }
        if (int(workers.size()) >= maxConcurrent)
            return nullptr;
        workers.push_back(std::make_unique<WorkerThread>(
            QStringLiteral("%1 #%2").arg(name).arg(workers.size() + 1)));
        return workers.back().get();
    }

    void dispatch()
    {
        while (!queued.empty()) {
            // Once the queue closes (its end, or its workers stopped with the application)
            // nothing starts any more: what is queued, or added later, finishes cancelled.
            if (closing || queued.front()->isCancelled()) {
                queued.front()->cancel();
                finishQueuedCancelled(queued.front());
                queued.pop_front();
                changed.notify_all();
                continue;
            }
            if (int(running.size()) >= maxConcurrent)
                break;
            WorkerThread *worker = takeWorker();
            if (!worker)
                break;
            std::shared_ptr<Operation> operation = std::move(queued.front());
            queued.pop_front();
            running.push_back(operation);
            const std::weak_ptr<Private> weakSelf = weak_from_this();
            const bool posted = worker->post(
                [self = shared_from_this(), worker, operation] { self->run(worker, operation); },
                // The worker stopped after accepting the block and before running it (the
                // application's exit, or this queue's end): it never runs.
                [weakSelf, operation] {
                    if (const auto self = weakSelf.lock()) {
                        std::lock_guard lock(self->mutex);
                        self->workerStopped(operation);
                    }
                });
            if (!posted)
                workerStopped(operation); // stopped before: nothing runs any more
        }
    }

    // `operation` was handed to a worker that has stopped: it finishes cancelled, and so does
    // everything still queued, since no worker of this queue runs anything any more.
    void workerStopped(const std::shared_ptr<Operation> &operation)
    {
        closing = true;
        if (std::erase(running, operation) != 0) {
            operation->cancel();
            finishQueuedCancelled(operation);
        }
        dispatch();
        changed.notify_all();
    }

    // On the worker.
    void run(WorkerThread *worker, const std::shared_ptr<Operation> &operation)
    {
        if (!operation->isCancelled())
            operation->m_body(*operation);
        operation->m_body = nullptr; // captured state dies on the worker

        std::lock_guard lock(mutex);
        postCompletion(*operation);
        std::erase(running, operation);
        idleWorkers.push_back(worker);
        dispatch();
        changed.notify_all();
    }
};

OperationQueue::OperationQueue(const QString &name, int maxConcurrentOperationCount)
    : d(std::make_shared<Private>())
{
    d->name = name;
    d->maxConcurrent = maxConcurrentOperationCount > 0 ? maxConcurrentOperationCount
                                                       : std::max(QThread::idealThreadCount(), 1);
}

OperationQueue::~OperationQueue()
{
    d->open->store(false);
    std::vector<WorkerThread *> workers;
    const bool onOwnWorker = [&] {
        std::lock_guard lock(d->mutex);
        d->closing = true;
        for (const auto &operation : d->queued) {
            operation->cancel();
            d->finishQueuedCancelled(operation);
        }
        d->queued.clear();
        d->cancelRunning();
        d->changed.notify_all();
        for (const auto &worker : d->workers)
            workers.push_back(worker.get());
        return d->isOwnWorker();
    }();
    if (onOwnWorker)
        qCWarning(lcPlatform) << "Operation queue" << d->name << "destroyed by one of its own operations";
    // Telling the loops to quit ends the local loops the running bodies wait in (a request
    // returns at once as interrupted), and drops the blocks not started yet, which finish
    // cancelled as their threads end. Workers stopped earlier (the application's exit) have
    // already done so.
    for (WorkerThread *worker : workers)
        worker->stop(0);
    if (onOwnWorker)
        return; // nothing can be waited for; the threads end when the current block returns
    // The bodies still running are waited for, so that none outlives what its owner gave it,
    // but only so long: a body stuck beyond the bound is left to its thread.
    const QDeadlineTimer deadline(WorkerThread::kStopWaitMs);
    for (WorkerThread *worker : workers)
        worker->stop(int(deadline.remainingTime()));
    std::lock_guard lock(d->mutex);
    if (!d->running.empty())
        qCWarning(lcPlatform) << "Operation queue" << d->name << "destroyed with" << d->running.size()
                              << "operations still running";
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation || operation->m_added.exchange(true))
        return;
    std::lock_guard lock(d->mutex);
    d->queued.push_back(std::move(operation));
    d->dispatch();
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Body body, std::function<void()> completion)
{
    auto operation = std::make_shared<Operation>(std::move(body), std::move(completion));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(d->mutex);
    for (const auto &operation : d->queued) {
        operation->cancel();
        d->finishQueuedCancelled(operation);
    }
    d->queued.clear();
    d->cancelRunning();
    d->changed.notify_all();
}

int OperationQueue::operationCount() const
{
    std::lock_guard lock(d->mutex);
    return d->unfinished();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    return d->maxConcurrent;
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(d->mutex);
    if (d->isOwnWorker()) {
        qCWarning(lcPlatform) << "waitUntilAllOperationsAreFinished() called on queue" << d->name
                              << "from its own operation";
        return;
    }
    d->changed.wait(lock, [&] { return d->unfinished() == 0; });
}

QString OperationQueue::name() const
{
    return d->name;
}
