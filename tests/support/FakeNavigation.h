#pragma once

#include "platform/MainWindowNavigationProvider.h"

// The view the main window shows, as a test sets it; installed for as long as it lives.
class FakeNavigation : public MainWindowNavigationProvider
{
public:
    FakeNavigation() { MainWindowNavigationProvider::setApplication(this); }
    ~FakeNavigation() override { MainWindowNavigationProvider::setApplication(nullptr); }
    FakeNavigation(const FakeNavigation &) = delete;
    FakeNavigation &operator=(const FakeNavigation &) = delete;

    MainWindowNavigationItemType mainWindowNavigationType() const override { return shown; }
    MainWindowNavigationItemType shown = MainWindowNavigationItemType::Search;
};
