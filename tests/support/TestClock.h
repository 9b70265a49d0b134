#pragma once

#include "platform/Scheduler.h"

#include <QHash>
#include <QPointer>
#include <functional>

// Puts the code under test on virtual time for the fixture's lifetime: every Timer started and
// every MainThread::after block scheduled meanwhile waits until advance() moves the clock.
// The scheduler in force before is restored on destruction; timers still armed on the test
// clock then never fire.
//
// The code's waits are real time: a wait that a real program (one a desktop entry starts, a
// fake player's process) or a bus answer still races is run out only once what it waits for
// has been decided (the program left its mark, the player answered and opens nothing), never
// by moving the clock on blindly: on a busy machine the program comes after the wait, which a
// user never sees. runOut() moves the clock to the end of one such wait, and no further.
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

    // Whether the code under test has a wait of `delayMs` armed: a block it scheduled that long
    // ahead that has not run, was not cancelled and whose context lives.
    bool isArmed(int delayMs) const;
    // Waits (bounded, delivering the main thread's events) until the code under test has armed
    // a wait of `delayMs`, then moves the clock to that wait's end (the earliest one's, when
    // several are), running it and what falls due before it, nothing after. False when none was
    // armed in time. With `unless`, a wait the code may never arm: returns true at once, the
    // clock left alone, once `unless` holds before the wait is armed.
    bool runOut(int delayMs, const std::function<bool()> &unless = {}, int timeoutMs = 5000);

private:
    // Notes when each block is due and what it was scheduled for, so that a wait is known by
    // its length.
    class RecordingScheduler : public VirtualScheduler
    {
    public:
        quint64 schedule(int delayMs, QObject *context, std::function<void()> block) override;
        void cancel(quint64 id) override;
        // The time the earliest armed wait of `delayMs` is due; -1 when none is armed.
        qint64 dueOf(int delayMs) const;

    private:
        struct Armed {
            qint64 due;
            int delayMs;
            QPointer<QObject> context;
            bool hadContext;
        };
        QHash<quint64, Armed> m_armed;
    };

    RecordingScheduler m_scheduler;
    Scheduler *m_previous = nullptr;
};
