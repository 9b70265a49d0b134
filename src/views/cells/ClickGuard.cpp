/*
 * Spaces out clicks by comparing the scheduler's clock, in seconds, with the last accepted time.
 */
#include "views/cells/ClickGuard.h"

#include "platform/Scheduler.h"

ClickGuard::ClickGuard(double minGapSeconds)
    : m_minGap(minGapSeconds)
    , m_lastClick(nowSeconds() - minGapSeconds)
{
}

double ClickGuard::nowSeconds()
{
    return double(Scheduler::current().nowMs()) / 1000.0;
}

bool ClickGuard::accept()
{
    const double now = nowSeconds();
    // With a gap of 2.0 and a last click at 10.0, a click at 12.0 is refused and one at 12.1
    // passes; a refusal leaves the stored time alone.
    if (m_accepted && !(now > m_lastClick + m_minGap))
        return false;
    m_lastClick = now;
    m_accepted = true;
    return true;
}

void ClickGuard::setLastClick(double seconds)
{
    m_lastClick = seconds;
    m_accepted = true;
}
