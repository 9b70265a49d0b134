#include "support/EventWait.h"

#include "platform/MainThread.h"
#include "platform/SerialQueue.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <memory>

namespace EventWait {

namespace {
// How often the predicate is looked at while nothing arrives for the main thread.
constexpr int kSliceMs = 5;

const QString kProbeInterface = QStringLiteral("co.ferrow.Trovine.Tests");
const QString kProbeSignal = QStringLiteral("Probe");

// Receives the signal a connection sends itself.
class ProbeReceiver : public QObject
{
    Q_OBJECT
public:
    bool arrived = false;
public Q_SLOTS:
    void arrive() { arrived = true; }
};
} // namespace

bool until(const std::function<bool()> &predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        // Runs the event loop for one slice: blocks posted by other threads are delivered as
        // they arrive, and nothing spins while they do not.
        QEventLoop loop;
        QTimer::singleShot(kSliceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool untilQueueIdle(const QString &queueName, int timeoutMs)
{
    // Shared: the block may run after a timed-out wait has returned.
    const auto idle = std::make_shared<std::atomic<bool>>(false);
    SerialQueue::named(queueName).async([idle] { *idle = true; });
    return until([&idle] { return idle->load(); }, timeoutMs);
}

bool postedBlockRuns(int timeoutMs)
{
    const auto ran = std::make_shared<bool>(false);
    MainThread::post([ran] { *ran = true; });
    return until([&ran] { return *ran; }, timeoutMs);
}

bool untilBusDelivers(const QDBusConnection &connection, int timeoutMs)
{
    QDBusConnection bus(connection);
    if (!bus.isConnected())
        return false;
    // A path of its own for each probe: one that came back late is never taken for this one.
    static int probes = 0;
    const QString path = QStringLiteral("/co/ferrow/Trovine/Tests/Probe%1").arg(++probes);
    ProbeReceiver receiver;
    // The bus sends the connection back its own signal once it asked for it (the match rule
    // goes out before the signal does), and QtDBus hands it over like any other.
    if (!bus.connect(bus.baseService(), path, kProbeInterface, kProbeSignal, &receiver, SLOT(arrive())))
        return false;
    bus.send(QDBusMessage::createSignal(path, kProbeInterface, kProbeSignal));
    const bool arrived = until([&receiver] { return receiver.arrived; }, timeoutMs);
    bus.disconnect(bus.baseService(), path, kProbeInterface, kProbeSignal, &receiver, SLOT(arrive()));
    return arrived;
}

void drainPosted()
{
    for (int round = 0; round < 10; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace EventWait

#include "EventWait.moc"
