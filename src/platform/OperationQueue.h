#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// One unit of work on an OperationQueue. The body runs on a worker thread and checks
// isCancelled() at its steps; the completion runs on the main thread once the operation is
// over, also when it was cancelled before it started (the body then never runs) or while it
// ran. cancel() and the getters are thread-safe.
class Operation
{
public:
    using Body = std::function<void(const Operation &self)>;

    explicit Operation(Body body, std::function<void()> completion = {});

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // True once the body has returned, or was skipped because of a cancellation.
    bool isFinished() const { return m_finished.load(); }

private:
    friend class OperationQueue;
    Body m_body;
    std::function<void()> m_completion;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_added{false};
};

// Runs operations on worker threads, at most maxConcurrentOperationCount at once (0 or less:
// one per processor core), started in the order added. Each worker thread has a Qt event loop,
// so a body may use QNetworkAccessManager and wait in a local QEventLoop. Thread-safe.
//
// When the application object goes, the workers stop (see WorkerThread): a running body's
// waits end early, and every operation not started by then, or added later, finishes
// cancelled, so nothing waits for a worker that no longer runs.
//
// Completions are posted to the main thread as operations finish. Completions that have not
// run yet when the queue is destroyed are dropped: they usually capture the queue's owner,
// which is going away.
class OperationQueue
{
public:
    explicit OperationQueue(const QString &name, int maxConcurrentOperationCount = 1);
    // Cancels what is queued and what runs, ends the local event loops the running bodies wait
    // in (a request returns at once), and waits for those bodies to return, at most
    // WorkerThread::kStopWaitMs (so a running body must not wait for the thread destroying the
    // queue). Never waits for a worker that has stopped.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // Queues `operation`; an operation already added to a queue is ignored.
    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(Operation::Body body, std::function<void()> completion = {});
    // Flags every queued and running operation cancelled. Queued ones finish at once without
    // running their bodies; running ones finish when their bodies return.
    void cancelAllOperations();
    // Operations added and not yet finished (queued or running). A finished operation's
    // completion may still be on its way to the main thread.
    int operationCount() const;
    int maxConcurrentOperationCount() const;
    // Blocks until operationCount() is 0. Never call it from an operation of this queue.
    void waitUntilAllOperationsAreFinished();
    QString name() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};
