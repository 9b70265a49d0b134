/*
 * Carries Unix signals out of signal-handler context into the event loop through a socket pair.
 * The handler writes one byte to the first socket; a notifier on the second wakes readSignals(),
 * which emits one Qt signal per byte. The sockets and the replaced handlers are process-wide
 * state, so a second watcher stays inactive and its destructor leaves that state alone.
 */
#include "platform/UnixSignalWatcher.h"

#include "platform/Logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the handler, read on the main thread. Only one watcher exists at a time.
int gSocketPair[2] = {-1, -1};
std::map<int, struct sigaction> gPreviousActions;

void handleSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full socket buffer only drops a repeated signal; nothing to do about it here.
    [[maybe_unused]] const ssize_t written = ::write(gSocketPair[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    if (gSocketPair[0] != -1) {
        qCWarning(lcPlatform) << "A Unix signal watcher already exists; this one stays inactive.";
        return;
    }
    // Non-blocking on both ends: the handler cannot hang on a full buffer, and the read loop ends
    // once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSocketPair) != 0) {
        qCWarning(lcPlatform) << "Cannot watch Unix signals: socketpair failed:" << strerror(errno);
        gSocketPair[0] = gSocketPair[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(gSocketPair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignals);

    // Handlers go in last, when the sockets they write to exist.
    for (int signalNumber : signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        if (::sigaction(signalNumber, &action, &previous) != 0) {
            qCWarning(lcPlatform) << "Cannot watch Unix signal" << signalNumber << ':' << strerror(errno);
            continue;
        }
        gPreviousActions[signalNumber] = previous;
        m_signalNumbers.append(signalNumber);
    }
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!m_notifier)
        return;
    // Old handlers return before the sockets close, so no late signal writes to a closed
    // descriptor.
    for (int signalNumber : std::as_const(m_signalNumbers)) {
        ::sigaction(signalNumber, &gPreviousActions[signalNumber], nullptr);
        gPreviousActions.erase(signalNumber);
    }
    delete m_notifier;
    ::close(gSocketPair[0]);
    ::close(gSocketPair[1]);
    gSocketPair[0] = gSocketPair[1] = -1;
}

bool UnixSignalWatcher::isActive() const
{
    // One installed handler is enough, even when others failed.
    return !m_signalNumbers.isEmpty();
}

void UnixSignalWatcher::readSignals()
{
    unsigned char buffer[32];
    for (;;) {
        const ssize_t count = ::read(gSocketPair[1], buffer, sizeof buffer);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            emit signalReceived(buffer[i]);
    }
}
