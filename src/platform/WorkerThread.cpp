#include "platform/WorkerThread.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

struct WorkerThread::State {
    QThread *thread = nullptr;
    QObject *receiver = nullptr; // lives on `thread`; deleted there when the loop ends
    std::mutex mutex;
    bool stopped = false;
    std::stop_source stopSource; // requested with `stopped`

    ~State()
    {
        if (!thread)
            return;
        // The last reference can go on the thread itself (its `finished` handler, or a block
        // that held its queue, lets go as the loop ends): a QThread deleted from itself aborts
        // the process, so it goes later on the thread it belongs to.
        if (QThread::currentThread() == thread) {
            thread->deleteLater();
            return;
        }
        // A thread that did not end within its bound keeps its QThread: deleting a running
        // QThread aborts the process.
        if (thread->isFinished())
            delete thread;
    }
};

namespace {

// The stop token of the worker this thread is, set as its thread starts.
thread_local std::stop_token t_stopToken;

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
            state.stopSource.request_stop();
            state.thread->quit();
        }
    }
    if (QThread::currentThread() == state.thread)
        return false;
    // Not isFinished(): that is already true while the thread still emits `finished`, and a
    // caller told "ended" may let go of the state while the thread's handlers still use it.
    return state.thread->wait(deadline);
}

// Runs from the application object's destructor: no worker outlives the event machinery
// it was built on, so exit never races a worker's event loop. Every worker's loop is told to
// quit first, so busy blocks wind down together; then each is waited for within one bound.
void stopAllWorkers()
{
    // No main-thread block runs any more: a worker waiting for one, or reaching sync() once
    // its loop is told to quit, goes on at once instead of holding up the wait below.
    MainThread::endSyncCalls();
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
    // Every loop is told first, so the busy blocks all wind down at once, not one after another.
    for (const auto &state : alive)
        stopState(*state, QDeadlineTimer(0));
    const QDeadlineTimer deadline(WorkerThread::kStopWaitMs);
    for (const auto &state : alive) {
        if (!stopState(*state, deadline))
            qCWarning(lcPlatform) << "A worker thread was still busy at exit:"
                                  << state->thread->objectName();
    }
}

// Rides along with a posted block; when the last copy of the block goes away without the
// block having run, the event carrying it was discarded (the loop ended first).
struct DropWatch {
    std::function<void()> dropped;
    std::atomic<bool> settled{false}; // ran, or post() refused it

    ~DropWatch()
    {
        if (!settled.load() && dropped)
            dropped();
    }
};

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
    // A loop that ended without stop() (a block quit its thread) also refuses later posts:
    // marked before the receiver, and the blocks still queued for it, go.
    QObject::connect(d->thread, &QThread::finished, d->receiver, [weak = std::weak_ptr<State>(d)] {
        if (const auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->stopped = true;
            state->stopSource.request_stop();
        }
    });
    QObject::connect(d->thread, &QThread::finished, d->receiver, &QObject::deleteLater);
    // `started` is emitted on the new thread, before its loop runs any block.
    QObject::connect(d->thread, &QThread::started, [token = d->stopSource.get_token()] { t_stopToken = token; });
    d->thread->start();
    registerWorker(d);
}

WorkerThread::~WorkerThread()
{
    stop(kStopWaitMs);
}

bool WorkerThread::post(std::function<void()> block, std::function<void()> dropped)
{
    auto watch = std::make_shared<DropWatch>();
    watch->dropped = std::move(dropped);
    {
        std::lock_guard lock(d->mutex);
        if (!d->stopped) {
            QMetaObject::invokeMethod(
                d->receiver,
                [watch, block = std::move(block)] {
                    watch->settled.store(true);
                    block();
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    watch->settled.store(true);
    return false;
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

std::stop_token WorkerThread::currentStopToken()
{
    return t_stopToken;
}

bool WorkerThread::isCurrentThread() const
{
    return QThread::currentThread() == d->thread;
}
