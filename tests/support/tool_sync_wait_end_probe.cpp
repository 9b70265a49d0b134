// sync-wait-end-probe alive | gone
// Holds an Http::sendSync call, on a thread of its own, exactly between its last look at
// whether the application has ended and its wait (the hook sendSync offers tests), ends the
// application there, then lets the call go on to wait. The request goes to a loopback socket
// that takes connections and never answers, and has no time-out: only the application's end
// can bring the call back. Prints "returned <error>" when it comes back; the test bounds how
// long it waits for that.
//   alive: the call is let go from a post routine that runs after Http's own (post routines
//          run last added first, and this one is added before the application object), so
//          the end has reached the waits and the application object still exists;
//   gone:  the call is let go once the application object has been destroyed, as a global
//          queue's thread may find it when the application's end waits for the pool.
#include "platform/Http.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Generous: the test gives up first, and kills the probe.
constexpr auto kStepLimit = std::chrono::seconds(60);

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_held = false;     // the call is in the hook
bool g_released = false; // the hook may return
bool g_returned = false; // sendSync has returned
QString g_error;

void holdBetweenCheckAndWait()
{
    std::unique_lock lock(g_mutex);
    g_held = true;
    g_changed.notify_all();
    g_changed.wait(lock, [] { return g_released; });
}

void release()
{
    std::lock_guard lock(g_mutex);
    g_released = true;
    g_changed.notify_all();
}

bool waitFor(bool &flag)
{
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, kStepLimit, [&flag] { return flag; });
}

// A listening socket on 127.0.0.1 that is never accepted from: the system completes the
// connections and takes the request, and no answer ever comes. The port, or 0.
quint16 listenSilently(int &socketFd)
{
    socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketFd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(socketFd, 8) != 0
        || ::getsockname(socketFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode != "alive" && mode != "gone") {
        std::fprintf(stderr, "usage: sync-wait-end-probe alive | gone\n");
        return 2;
    }
    int silentFd = -1;
    const quint16 port = listenSilently(silentFd);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
        return 2;
    }
    if (mode == "alive") {
        qAddPostRoutine([] {
            release();
            if (!waitFor(g_returned))
                std::fprintf(stderr, "the call did not come back while the application object existed\n");
        });
    }

    std::thread caller;
    {
        QCoreApplication application(argc, argv);
        Http::setSyncWaitHookForTesting(&holdBetweenCheckAndWait);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/never").arg(port));
        caller = std::thread([url] {
            const HttpResponse response = Http::sendSync(HttpRequest::get(url, 0));
            std::lock_guard lock(g_mutex);
            g_error = response.error;
            g_returned = true;
            g_changed.notify_all();
        });
        if (!waitFor(g_held)) {
            std::fprintf(stderr, "the call never reached its wait\n");
            std::fflush(stderr);
            std::_Exit(3);
        }
    } // the application ends here, with the call held in the hook
    release();
    if (!waitFor(g_returned)) {
        std::printf("still waiting\n");
        std::fflush(stdout);
        std::_Exit(1); // the thread cannot be joined
    }
    caller.join();
    Http::setSyncWaitHookForTesting(nullptr);
    ::close(silentFd);
    std::printf("returned %s\n", qPrintable(g_error));
    return 0;
}
