/*
 * Keeps one process-wide provider pointer, atomic but not owned, so a provider has to be
 * uninstalled before it is destroyed.
 */
#include "platform/MainWindowNavigationProvider.h"

#include <atomic>

namespace {
std::atomic<MainWindowNavigationProvider *> g_applicationProvider{nullptr};
}

MainWindowNavigationProvider *MainWindowNavigationProvider::application()
{
    return g_applicationProvider.load();
}

void MainWindowNavigationProvider::setApplication(MainWindowNavigationProvider *provider)
{
    g_applicationProvider.store(provider);
}

MainWindowNavigationItemType MainWindowNavigationProvider::current()
{
    // Loaded once, so the null check and the call use the same pointer.
    const MainWindowNavigationProvider *provider = application();
    return provider ? provider->mainWindowNavigationType() : MainWindowNavigationItemType::Search;
}
