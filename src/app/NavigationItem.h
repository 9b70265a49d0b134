#pragma once

#include "platform/MainWindowNavigationItemType.h"

#include <QString>

class NavigationTableView;

// One row of the main window's navigation list: the view it stands for, its title and the
// list's operation a click on it runs.
struct NavigationItem {
    MainWindowNavigationItemType type;
    QString text;
    void (NavigationTableView::*action)();
};
