/*
 * Holds the process-wide shell pointer, atomic so that threads can read it without a lock, and
 * supplies the default quit.
 */
#include "platform/ApplicationShell.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<ApplicationShell *> g_applicationShell{nullptr};
}

ApplicationShell *ApplicationShell::application()
{
    return g_applicationShell.load();
}

void ApplicationShell::setApplication(ApplicationShell *shell)
{
    g_applicationShell.store(shell);
}

void ApplicationShell::terminate()
{
    QCoreApplication::quit();
}
