#pragma once

#include "app/AppDelegate.h"
#include "platform/SleepMonitor.h"
#include "platform/UserDefaults.h"
#include "support/FakeStatusItem.h"
#include "support/RecordingLaunchLink.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

// A test of the application delegate: settings and store in temporary folders, a fake tray
// item (with a host) and a recording remote link. Not launched yet.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        auto ownedItem = std::make_unique<FakeStatusItem>(true);
        item = ownedItem.get();
        delegate = std::make_unique<AppDelegate>(std::move(ownedItem));
        auto ownedLink = std::make_unique<RecordingLaunchLink>();
        link = ownedLink.get();
        delegate->setLaunchLink(std::move(ownedLink));
        // Sleep and wake only as a test scripts them: never the machine's own.
        delegate->setSleepMonitor(std::make_unique<SleepMonitor>());
    }
    void TearDown() override
    {
        delegate.reset();
        UserDefaults::setStandard(nullptr);
    }

    TemporaryXdgFolders xdg;
    FakeStatusItem *item = nullptr;
    RecordingLaunchLink *link = nullptr;
    std::unique_ptr<AppDelegate> delegate;
};
