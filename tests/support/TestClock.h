#pragma once

#include "platform/Scheduler.h"

// Puts the code under test on virtual time for the fixture's lifetime: every Timer started and
// every MainThread::after block scheduled meanwhile waits until advance() moves the clock.
// The scheduler in force before is restored on destruction; timers still armed on the test
// clock then never fire.
class TestClock
{
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    // Runs everything due within the next `ms`, in time order.
    void advance(qint64 ms) { m_scheduler.advance(ms); }
    qint64 nowMs() const { return m_scheduler.nowMs(); }
    int pendingCount() const { return m_scheduler.pendingCount(); }
    VirtualScheduler &scheduler() { return m_scheduler; }

private:
    VirtualScheduler m_scheduler;
    Scheduler *m_previous = nullptr;
};
