#pragma once

#include "platform/MainWindowNavigationItemType.h"

// Told which view the navigation list made current: after every store into its
// selectedNavigationItemType. Held weakly (WeakDelegate): the implementer is a QObject (the
// main window's view controller). Called on the main thread.
class NavigationTableViewDelegate
{
public:
    virtual ~NavigationTableViewDelegate() = default;
    virtual void selectedNavigationItem(MainWindowNavigationItemType type) = 0;
};
