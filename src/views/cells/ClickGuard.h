#pragma once

// The guard of row clicks and album quick plays: a click is accepted only when the monotonic
// clock (Scheduler::current().nowMs(), in seconds) is strictly later than the last accepted
// click plus the gap, and the time is stored before anything else. The last click starts at the
// guard's creation minus the gap, and the first click is accepted at once, also one in the very
// instant of the creation. Monotonic: a clock set back never locks the guard. Main thread.
class ClickGuard
{
public:
    explicit ClickGuard(double minGapSeconds);

    bool accept();
    double lastClick() const { return m_lastClick; }
    void setLastClick(double seconds);

private:
    static double nowSeconds();

    double m_minGap;
    double m_lastClick;
    bool m_accepted = false;
};
