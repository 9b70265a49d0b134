// busy-quit-probe: the application delegate as the program runs it (tray, windows, quit check,
// SIGTERM and SIGINT watched), with every kind of work queue busy when it is asked to quit:
//   - an operation queue kept in a function-local static, as the shared controllers keep
//     theirs: one operation waits for an answer that never comes, two more wait their turn;
//   - a named serial queue: one block waits for such an answer, two more are queued;
//   - another named serial queue whose block, once its wait ends, reads from the main thread
//     (MainThread::sync), as look-ups that hand over their result do;
//   - the global queue: one block waits for such an answer, one asks for it only once the
//     application is going away, the other pool threads compute, and as many blocks again are
//     queued.
// The answers are asked of a loopback server of its own that accepts and never replies.
// Prints "ready" once all of that is in flight; then SIGTERM, or the line "quit" on standard
// input (the tray's Quit command), ends it. Prints "alert <title>" for any alert, and exits
// with the event loop's status, after the static queues' destruction.
#include "platform/Http.h"
#include "platform/MainThread.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"
#include "ProbeAppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <unistd.h>

namespace {

OperationQueue &staticOperationQueue()
{
    static OperationQueue queue(QStringLiteral("co.ferrow.Trovine.probe.operations"), 1);
    return queue;
}

std::atomic<int> g_computing{0};

// The late asker's wait for the application's end.
std::mutex g_endMutex;
std::condition_variable g_endChanged;
bool g_lateAskerWaits = false;
bool g_applicationEnds = false;

// A short computation, as the global queue runs them: busy for a moment, then done.
void compute()
{
    ++g_computing;
    const QDeadlineTimer deadline(300);
    volatile quint64 sum = 0;
    while (!deadline.hasExpired())
        sum = sum + 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    ProbeAppDelegate probe;

    // Accepts every connection and never answers: each request waits until it is given up.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost))
        return 2;
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.append(socket);
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort()));
    const auto waitForAnswer = [url] { Http::sendSync(HttpRequest::get(url, 0)); };

    staticOperationQueue().addOperation([waitForAnswer](const Operation &) { waitForAnswer(); });
    for (int i = 0; i < 2; ++i)
        staticOperationQueue().addOperation([waitForAnswer](const Operation &) { waitForAnswer(); });

    SerialQueue &serial = SerialQueue::named(QStringLiteral("co.ferrow.Trovine.probe.serial"));
    for (int i = 0; i < 3; ++i)
        serial.async(waitForAnswer);
    SerialQueue::named(QStringLiteral("co.ferrow.Trovine.probe.handover")).async([waitForAnswer] {
        waitForAnswer();
        MainThread::sync([] {});
    });

    // On the global queue, whose threads the application only waits for: one block waits for
    // an answer, another asks only once the application is going away.
    GlobalQueue::async(waitForAnswer);
    GlobalQueue::async([waitForAnswer] {
        {
            std::unique_lock lock(g_endMutex);
            g_lateAskerWaits = true;
            g_endChanged.notify_all();
            g_endChanged.wait(lock, [] { return g_applicationEnds; });
        }
        waitForAnswer();
    });
    qAddPostRoutine([] {
        std::lock_guard lock(g_endMutex);
        g_applicationEnds = true;
        g_endChanged.notify_all();
    });
    const int poolThreads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < 2 * poolThreads; ++i)
        GlobalQueue::async(compute);

    // Ready once the queues wait for their answers, the late asker waits and the pool is busy.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool lateAskerWaits = [] {
            std::lock_guard lock(g_endMutex);
            return g_lateAskerWaits;
        }();
        if (held.size() >= 4 && lateAskerWaits && g_computing.load() >= poolThreads - 2) {
            poll.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    poll.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(buffer, int(count)).contains("quit"))
            probe.delegate().quitAction()->trigger();
    });

    return QApplication::exec();
}
