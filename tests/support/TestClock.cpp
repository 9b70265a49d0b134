#include "support/TestClock.h"

TestClock::TestClock()
    : m_previous(&Scheduler::current())
{
    Scheduler::install(&m_scheduler);
}

TestClock::~TestClock()
{
    Scheduler::install(m_previous);
}
