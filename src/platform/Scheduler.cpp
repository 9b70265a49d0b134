#include "platform/Scheduler.h"

#include "platform/Logging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>

namespace {

// The scheduler of the running program: one Qt timer per pending block, all on one object of
// the main thread. A plain QTimer::singleShot cannot be cancelled, hence the timer ids.
class RealScheduler : public QObject, public Scheduler
{
public:
    RealScheduler() { m_clock.start(); }

    qint64 nowMs() const override { return m_clock.elapsed(); }

    quint64 schedule(int delayMs, QObject *context, std::function<void()> block) override
    {
        const int timerId = startTimer(std::max(delayMs, 0), Qt::PreciseTimer);
        if (timerId == 0) {
            qCWarning(lcPlatform) << "Could not start a timer; a delayed block is dropped";
            return m_nextId++;
        }
        const quint64 id = m_nextId++;
        m_entries.insert(id, Entry{timerId, context, context != nullptr, std::move(block)});
        m_idByTimer.insert(timerId, id);
        return id;
    }

    void cancel(quint64 id) override
    {
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        killTimer(it->timerId);
        m_idByTimer.remove(it->timerId);
        m_entries.erase(it);
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        const int timerId = event->timerId();
        killTimer(timerId);
        const auto idIt = m_idByTimer.find(timerId);
        if (idIt == m_idByTimer.end())
            return;
        const auto it = m_entries.find(*idIt);
        m_idByTimer.erase(idIt);
        if (it == m_entries.end())
            return;
        Entry entry = std::move(*it);
        m_entries.erase(it);
        if (entry.hadContext && !entry.context)
            return;
        entry.block();
    }

private:
    struct Entry {
        int timerId;
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> block;
    };
    QElapsedTimer m_clock;
    quint64 m_nextId = 1;
    QHash<quint64, Entry> m_entries;
    QHash<int, quint64> m_idByTimer;
};

RealScheduler &realScheduler()
{
    // Kept for the whole run and never destroyed: timers of objects that outlive main() may
    // still cancel on it.
    static RealScheduler *instance = new RealScheduler;
    return *instance;
}

std::atomic<Scheduler *> installedScheduler{nullptr};

} // namespace

Scheduler &Scheduler::current()
{
    if (Scheduler *installed = installedScheduler.load())
        return *installed;
    return realScheduler();
}

void Scheduler::install(Scheduler *scheduler)
{
    installedScheduler.store(scheduler);
}

qint64 Scheduler::wallClockMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

// --- VirtualScheduler

VirtualScheduler::VirtualScheduler()
    : m_wallClockStart(QDateTime::currentMSecsSinceEpoch())
{
}

quint64 VirtualScheduler::schedule(int delayMs, QObject *context, std::function<void()> block)
{
    const quint64 id = m_nextId++;
    const qint64 due = m_now + std::max(delayMs, 0);
    m_entries.emplace(std::make_pair(due, id), Entry{due, context, context != nullptr, std::move(block)});
    m_dueById.insert(id, due);
    return id;
}

void VirtualScheduler::cancel(quint64 id)
{
    const auto it = m_dueById.find(id);
    if (it == m_dueById.end())
        return;
    m_entries.erase(std::make_pair(*it, id));
    m_dueById.erase(it);
}

void VirtualScheduler::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    while (!m_entries.empty()) {
        const auto it = m_entries.begin();
        if (it->first.first > target)
            break;
        m_dueById.remove(it->first.second);
        Entry entry = std::move(it->second);
        m_entries.erase(it);
        // A block that advanced the clock itself may have moved it past this entry.
        m_now = std::max(m_now, entry.due);
        if (entry.hadContext && !entry.context)
            continue;
        entry.block();
    }
    m_now = std::max(m_now, target);
}

// --- Timer

Timer::~Timer()
{
    stop();
}

void Timer::start(int intervalMs, bool repeats, QObject *context, std::function<void()> block)
{
    stop();
    // A repeating timer of 0 ms would fire for ever within one step of virtual time.
    m_interval = std::max(intervalMs, repeats ? 1 : 0);
    m_repeats = repeats;
    m_hadContext = context != nullptr;
    m_context = context;
    m_block = std::make_shared<std::function<void()>>(std::move(block));
    arm();
}

void Timer::stop()
{
    if (m_id != 0 && !m_schedulerLifetime.expired())
        m_scheduler->cancel(m_id);
    m_id = 0;
    m_scheduler = nullptr;
    m_schedulerLifetime.reset();
}

void Timer::arm()
{
    Scheduler &scheduler = Scheduler::current();
    m_scheduler = &scheduler;
    m_schedulerLifetime = scheduler.m_lifetime;
    std::weak_ptr<bool> alive = m_alive;
    m_id = scheduler.schedule(m_interval, m_context.data(), [this, alive, block = m_block] {
        if (alive.expired())
            return;
        m_id = 0;
        if (m_repeats)
            arm();
        // `block` is a copy of the shared function: it outlives a stop, restart or destruction
        // of this timer made by the block itself. Nothing below may touch `this`.
        (*block)();
    });
}
