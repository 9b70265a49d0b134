/*
 * Gives each panel test a window holding a new panel, and clears away what the test left in shared
 * controllers. Setup turns four service settings off in the standard defaults, then installs the
 * shortcut manager before the window and panel exist. Teardown runs the other way: searches end
 * and posted events are delivered while the panel can still receive them, then the window goes,
 * then the manager is uninstalled.
 */
#pragma once

#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "search/SearchController.h"
#include "services/hotkeys/HotkeyFixture.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "views/controls/ShortcutFocusRule.h"

#include <gtest/gtest.h>

// The panel in its window, over the real search controller and the fake catalogues, with a
// shortcut manager of its own and the host discoveries counted. Not shown yet; the window
// sits at kOrigin.
class PanelFixture : public ::testing::Test
{
protected:
    static constexpr QPoint kOrigin{120, 200};

    void SetUp() override
    {
        for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                                SettingsKeys::kEnableRdioKey, SettingsKeys::kEnablePandoraKey})
            UserDefaults::standard().setBool(QLatin1String(key), false);
        manager = std::make_unique<HotkeyManager>(HotkeyManager::Platform{&application, [] { return nullptr; }});
        ShortcutFocusRule::installManager(manager.get());
        window = std::make_unique<PanelWindow>();
        panel = new PanelViewController(window.get());
        panel->setHostDiscovery([this] { ++discoveries; });
        window->setContentView(panel);
        window->move(kOrigin);
    }

    void TearDown() override
    {
        SearchController &search = SearchController::sharedController();
        search.cancelSearch();
        search.searchQueue().waitUntilAllOperationsAreFinished();
        EventWait::drainPosted();
        window.reset();
        // The focus rule holds a plain pointer, so it has to let go before the manager member is
        // destroyed.
        ShortcutFocusRule::installManager(nullptr);
    }

    void showPanel()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(EventWait::until([this] { return window->isVisible(); }));
    }

    // An invalid QVariant removes the key, which is a different state from storing false.
    static void setHotkeysEnabled(const QVariant &value)
    {
        const QString key = QLatin1String(SettingsKeys::kHotkeysEnabledKey);
        if (value.isValid())
            UserDefaults::standard().setValue(key, value);
        else
            UserDefaults::standard().removeObject(key);
    }

    FakeCatalogueServices services;
    HotkeyFixture::RecordingApplicationControl application;
    // Declared after application, so it is destroyed first and its pointer to application stays
    // valid.
    std::unique_ptr<HotkeyManager> manager;
    std::unique_ptr<PanelWindow> window;
    // Not owned here; a test that replaces the window's content view must point this at the new
    // panel.
    PanelViewController *panel = nullptr;
    int discoveries = 0;
};
