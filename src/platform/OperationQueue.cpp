#include "platform/OperationQueue.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/WorkerThread.h"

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
        if (!operation.m_completion)
            return;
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
        while (!queued.empty() && !closing) {
            if (queued.front()->isCancelled()) {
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
            const bool posted = worker->post([self = shared_from_this(), worker, operation] {
                self->run(worker, operation);
            });
            if (!posted) {
                // The worker was stopped at application exit: nothing runs any more.
                std::erase(running, operation);
                operation->cancel();
                finishQueuedCancelled(operation);
                changed.notify_all();
            }
        }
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
    const bool onOwnWorker = [&] {
        std::unique_lock lock(d->mutex);
        d->closing = true;
        for (const auto &operation : d->queued) {
            operation->cancel();
            d->finishQueuedCancelled(operation);
        }
        d->queued.clear();
        d->changed.notify_all();
        if (d->isOwnWorker())
            return true;
        d->changed.wait(lock, [&] { return d->running.empty(); });
        return false;
    }();
    if (onOwnWorker)
        qCWarning(lcPlatform) << "Operation queue" << d->name << "destroyed by one of its own operations";
    // Every block is over: the workers' loops end at once. On one of our own workers nothing
    // can be waited for; the threads end when the current block returns.
    for (const auto &worker : d->workers)
        worker->stop(onOwnWorker ? 0 : -1);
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
