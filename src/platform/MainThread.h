#pragma once

#include <QObject>
#include <functional>

// Hand-over to the main thread. All shared state of the system lives on the main thread;
// work finished on a queue hands its result back through these calls before it writes
// anything or posts a notification.
namespace MainThread {

bool isMainThread();

// Queues `block` on the main thread's event loop. Safe from any thread; never runs inline,
// even when called on the main thread (the block runs after the caller returns).
void post(std::function<void()> block);

// As above, but the block is dropped when `context` has been destroyed before it runs.
void post(QObject *context, std::function<void()> block);

// Runs `block` on the main thread after `delayMs` of scheduler time (see Scheduler), unless
// `context` dies first. Called from any thread.
void after(int delayMs, QObject *context, std::function<void()> block);

// Runs `block` on the main thread and waits for it to finish. On the main thread it runs
// inline. Use sparingly: only for the few synchronous reads the system makes from a queue.
void sync(std::function<void()> block);

} // namespace MainThread
