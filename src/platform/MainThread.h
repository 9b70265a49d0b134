#pragma once

#include <QObject>
#include <functional>

// Hand-over to the main thread. All shared state of the system lives on the main thread;
// work finished on a queue hands its result back through these calls before it writes
// anything or posts a notification.
//
// The main thread is the thread of the application object. Every post lands in that object's
// event queue, so posts made from one thread run in the order made, whichever variant was
// used. Without an application object there is no main loop: posts are dropped with a
// warning.
namespace MainThread {

bool isMainThread();

// Queues `block` on the main thread's event loop. Safe from any thread; never runs inline,
// even when called on the main thread (the block runs after the caller returns).
void post(std::function<void()> block);

// As above, but the block is dropped when `context` has been destroyed before it runs. The
// context is a main-thread object and must be alive when post() is called; the check is made
// on the main thread, so the block never runs with a dead context.
void post(QObject *context, std::function<void()> block);

// Runs `block` on the main thread after `delayMs` of scheduler time (see Scheduler), unless
// `context` dies first (a null context ties it to nothing). Called from any thread: from a
// worker the request is handed to the main thread first, and the delay counts from there.
void after(int delayMs, QObject *context, std::function<void()> block);

// Runs `block` on the main thread and waits for it to finish. On the main thread it runs
// inline. Use sparingly: only for the few synchronous reads the system makes from a queue.
// Never call it from a queue the main thread is waiting for (waitUntilIdle and the like):
// both would wait for ever.
void sync(std::function<void()> block);

// The application is going away and its main loop has ended: every caller of sync() still
// waiting goes on without its block, and later calls return at once. Runs on the main thread
// at the application object's end, before the worker threads are waited for, so that a worker
// reaching sync() while its owner waits for it is not held up either.
void endSyncCalls();

} // namespace MainThread
