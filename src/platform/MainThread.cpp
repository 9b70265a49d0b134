#include "platform/MainThread.h"

#include "platform/Logging.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct SyncCall {
    enum State { Waiting, Running, Done, Abandoned };
    State state = Waiting;
};

struct SyncCalls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<SyncCall>> waiting;
    bool ended = false;
};

SyncCalls &syncCalls()
{
    // Leaked on purpose: workers may still reach it during static destruction.
    static SyncCalls *calls = new SyncCalls;
    return *calls;
}

} // namespace

namespace MainThread {

bool isMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "No application object: a block for the main thread is dropped";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void post(QObject *context, std::function<void()> block)
{
    if (!context) {
        post(std::move(block));
        return;
    }
    post([guard = QPointer<QObject>(context), block = std::move(block)] {
        if (guard)
            block();
    });
}

void after(int delayMs, QObject *context, std::function<void()> block)
{
    if (isMainThread()) {
        Scheduler::current().schedule(delayMs, context, std::move(block));
        return;
    }
    // The scheduler belongs to the main thread: hand the request over, keeping the context
    // guard so that a context dying in between drops it.
    const bool hasContext = context != nullptr;
    post([guard = QPointer<QObject>(context), hasContext, delayMs, block = std::move(block)] {
        if (hasContext && !guard)
            return;
        Scheduler::current().schedule(delayMs, guard.data(), block);
    });
}

void endSyncCalls()
{
    std::lock_guard lock(syncCalls().mutex);
    syncCalls().ended = true;
    // Called on the main thread, which is therefore running none of these blocks.
    for (const std::shared_ptr<SyncCall> &call : syncCalls().waiting) {
        if (call->state == SyncCall::Waiting)
            call->state = SyncCall::Abandoned;
    }
    syncCalls().changed.notify_all();
}

void sync(std::function<void()> block)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "No application object: a main-thread block runs inline";
        block();
        return;
    }
    if (isMainThread()) {
        block();
        return;
    }
    // Waited for here rather than through a blocking connection, so that the application's
    // end can release the caller (endSyncCalls) instead of holding its thread until then. The
    // release comes before the application object waits for the global queue, which a caller
    // waiting here would otherwise hold up for ever.
    static std::once_flag endAtExit;
    std::call_once(endAtExit, [] { qAddPostRoutine(endSyncCalls); });
    auto call = std::make_shared<SyncCall>();
    {
        std::lock_guard lock(syncCalls().mutex);
        if (syncCalls().ended) {
            qCWarning(lcPlatform) << "The main loop has ended: a main-thread block is dropped";
            return;
        }
        syncCalls().waiting.push_back(call);
    }
    // Dropped unrun (the application object went with the block still queued): the caller
    // goes on without it.
    auto unrun = std::shared_ptr<void>(nullptr, [call](void *) {
        std::lock_guard lock(syncCalls().mutex);
        if (call->state == SyncCall::Waiting) {
            call->state = SyncCall::Abandoned;
            syncCalls().changed.notify_all();
        }
    });
    QMetaObject::invokeMethod(
        app,
        [call, unrun = std::move(unrun), &block] {
            {
                std::lock_guard lock(syncCalls().mutex);
                if (call->state != SyncCall::Waiting)
                    return; // the caller has gone on without it
                call->state = SyncCall::Running;
            }
            block();
            std::lock_guard lock(syncCalls().mutex);
            call->state = SyncCall::Done;
            syncCalls().changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(syncCalls().mutex);
    syncCalls().changed.wait(lock, [&] { return call->state == SyncCall::Done || call->state == SyncCall::Abandoned; });
    std::erase(syncCalls().waiting, call);
}

} // namespace MainThread
