#include "platform/MainThread.h"

#include "platform/Logging.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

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
    QMetaObject::invokeMethod(app, std::move(block), Qt::BlockingQueuedConnection);
}

} // namespace MainThread
