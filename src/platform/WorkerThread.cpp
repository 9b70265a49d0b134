#include "platform/WorkerThread.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <mutex>
#include <vector>

namespace {

// How long the application's exit waits, in all, for workers still busy with a block.
constexpr int kShutdownWaitMs = 3000;

} // namespace

struct WorkerThread::State {
    QThread *thread = nullptr;
    QObject *receiver = nullptr; // lives on `thread`; deleted there when the loop ends
    std::mutex mutex;
    bool stopped = false;

    ~State()
    {
        // A thread that did not end within its bound keeps its QThread: deleting a running
        // QThread aborts the process.
        if (thread && thread->isFinished())
            delete thread;
    }
};

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<WorkerThread::State>> workers;
    bool postRoutineAdded = false;
};

Registry &registry()
{
    // Leaked on purpose: workers may be created or destroyed during static destruction.
    static Registry *instance = new Registry;
    return *instance;
}

bool stopState(WorkerThread::State &state, QDeadlineTimer deadline)
{
    {
        std::lock_guard lock(state.mutex);
        if (!state.stopped) {
            state.stopped = true;
            state.thread->quit();
        }
    }
    if (state.thread->isFinished())
        return true;
    if (QThread::currentThread() == state.thread)
        return false;
    return state.thread->wait(deadline);
}

// Runs from the application object's destructor: no worker outlives the event machinery
// it was built on, so exit never races a worker's event loop.
void stopAllWorkers()
{
    std::vector<std::shared_ptr<WorkerThread::State>> alive;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        r.postRoutineAdded = false;
        for (const auto &weak : r.workers) {
            if (auto state = weak.lock())
                alive.push_back(std::move(state));
        }
        r.workers.clear();
    }
    const QDeadlineTimer deadline(kShutdownWaitMs);
    for (const auto &state : alive) {
        if (!stopState(*state, deadline))
            qCWarning(lcPlatform) << "A worker thread was still busy at exit:"
                                  << state->thread->objectName();
    }
}

void registerWorker(const std::shared_ptr<WorkerThread::State> &state)
{
    Registry &r = registry();
    bool addRoutine = false;
    {
        std::lock_guard lock(r.mutex);
        std::erase_if(r.workers, [](const auto &weak) { return weak.expired(); });
        r.workers.push_back(state);
        addRoutine = !std::exchange(r.postRoutineAdded, true);
    }
    if (addRoutine)
        qAddPostRoutine(stopAllWorkers);
}

} // namespace

WorkerThread::WorkerThread(const QString &name)
    : d(std::make_shared<State>())
{
    d->thread = new QThread;
    d->thread->setObjectName(name);
    d->receiver = new QObject;
    d->receiver->moveToThread(d->thread);
    QObject::connect(d->thread, &QThread::finished, d->receiver, &QObject::deleteLater);
    d->thread->start();
    registerWorker(d);
}

WorkerThread::~WorkerThread()
{
    stop(-1);
}

bool WorkerThread::post(std::function<void()> block)
{
    std::lock_guard lock(d->mutex);
    if (d->stopped)
        return false;
    QMetaObject::invokeMethod(d->receiver, std::move(block), Qt::QueuedConnection);
    return true;
}

bool WorkerThread::stop(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                  : QDeadlineTimer(timeoutMs);
    return stopState(*d, deadline);
}

bool WorkerThread::isStopped() const
{
    std::lock_guard lock(d->mutex);
    return d->stopped;
}

bool WorkerThread::isCurrentThread() const
{
    return QThread::currentThread() == d->thread;
}
