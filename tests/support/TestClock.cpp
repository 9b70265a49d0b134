#include "support/TestClock.h"

#include "support/EventWait.h"

TestClock::TestClock()
    : m_previous(&Scheduler::current())
{
    Scheduler::install(&m_scheduler);
}

TestClock::~TestClock()
{
    Scheduler::install(m_previous);
}

bool TestClock::isArmed(int delayMs) const
{
    return m_scheduler.dueOf(delayMs) >= 0;
}

bool TestClock::runOut(int delayMs, const std::function<bool()> &unless, int timeoutMs)
{
    if (!EventWait::until([&] { return isArmed(delayMs) || (unless && unless()); }, timeoutMs))
        return false;
    const qint64 due = m_scheduler.dueOf(delayMs);
    if (due >= 0)
        m_scheduler.advance(due - m_scheduler.nowMs());
    return true;
}

quint64 TestClock::RecordingScheduler::schedule(int delayMs, QObject *context, std::function<void()> block)
{
    const quint64 id = VirtualScheduler::schedule(delayMs, context, std::move(block));
    // What has run or was dropped is forgotten, so a long test's polls do not pile up.
    m_armed.removeIf([this](const QHash<quint64, Armed>::iterator &armed) {
        return armed->due <= nowMs() || (armed->hadContext && !armed->context);
    });
    m_armed.insert(id, Armed{nowMs() + std::max(delayMs, 0), delayMs, context, context != nullptr});
    return id;
}

void TestClock::RecordingScheduler::cancel(quint64 id)
{
    m_armed.remove(id);
    VirtualScheduler::cancel(id);
}

qint64 TestClock::RecordingScheduler::dueOf(int delayMs) const
{
    qint64 earliest = -1;
    for (const Armed &armed : m_armed) {
        // A block due by now has run (advance runs everything due); one whose context died is
        // dropped unrun.
        if (armed.delayMs != delayMs || armed.due <= nowMs() || (armed.hadContext && !armed.context))
            continue;
        if (earliest < 0 || armed.due < earliest)
            earliest = armed.due;
    }
    return earliest;
}
