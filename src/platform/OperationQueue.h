#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// One unit of work on an OperationQueue. The body checks isCancelled() at its steps; the
// completion runs on the main thread once the operation is over, also when it was cancelled
// before it started or while it ran.
class Operation
{
public:
    using Body = std::function<void(const Operation &self)>;

    explicit Operation(Body body, std::function<void()> completion = {});

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    bool isFinished() const { return m_finished.load(); }

private:
    friend class OperationQueue;
    Body m_body;
    std::function<void()> m_completion;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

// Runs operations on worker threads, at most maxConcurrentOperationCount at once, in the
// order added. Thread-safe.
class OperationQueue
{
public:
    explicit OperationQueue(const QString &name, int maxConcurrentOperationCount = 1);
    ~OperationQueue(); // cancels what is queued and waits for what runs

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(Operation::Body body, std::function<void()> completion = {});
    void cancelAllOperations();
    // Operations added and not yet finished (queued or running).
    int operationCount() const;
    void waitUntilAllOperationsAreFinished();
    QString name() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};
