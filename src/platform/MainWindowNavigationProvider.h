#pragma once

#include "platform/MainWindowNavigationItemType.h"

// Whoever knows which view the main window shows (the application delegate). Core code asks
// it before it refreshes a list the shown view would reload by itself; it reaches the shell
// through this interface only.
class MainWindowNavigationProvider
{
public:
    virtual ~MainWindowNavigationProvider() = default;

    // The view the main window shows; Search while there is no main window. Main thread.
    virtual MainWindowNavigationItemType mainWindowNavigationType() const = 0;

    // The provider of the running application, or null before the application installed one.
    // Readable from any thread.
    static MainWindowNavigationProvider *application();
    // Installed by the application delegate when it is made; null removes it.
    static void setApplication(MainWindowNavigationProvider *provider);
    // The installed provider's answer; Search without one. Main thread.
    static MainWindowNavigationItemType current();
};
