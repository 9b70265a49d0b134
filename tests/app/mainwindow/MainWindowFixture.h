#pragma once

#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/RemoteClientLink.h"
#include "model/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "search/SearchController.h"
#include "services/hotkeys/HotkeyFixture.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/results/ResultsViewController.h"

#include <QShowEvent>
#include <gtest/gtest.h>

#include <memory>

// A remote link that records what the window asks of it; host list and server as the test
// sets them.
class RecordingClientLink : public RemoteClientLink
{
public:
    QString clientHostName() const override { return server; }
    QStringList hostList() const override { return hosts; }
    void connectToHostName(const QString &name) override { calls.append(QStringLiteral("connect ") + name); }
    void connectToSelf() override { calls.append(QStringLiteral("connectToSelf")); }

    QString server;
    QStringList hosts;
    QStringList calls;
};

// What a result view of the test's own counts: its appearances and the resize hand-over.
struct ViewCounts {
    int appearances = 0;
    int disappearances = 0;
    int resized = 0;
    int resizing = 0;
};

// A result view of the test's own, of the base `View`, counting into `counts`.
template <typename View>
class Counting : public View
{
public:
    void windowResized() override { ++counts.resized; }
    void windowResizing() override { ++counts.resizing; }

    ViewCounts counts;

protected:
    void showEvent(QShowEvent *event) override
    {
        View::showEvent(event);
        ++counts.appearances;
    }
    void hideEvent(QHideEvent *event) override
    {
        View::hideEvent(event);
        ++counts.disappearances;
    }
};
using RecordingResultsView = Counting<ResultsViewController>;
// The real album page (it keeps the album and delegate it is handed), counted.
using RecordingTrackList = Counting<TrackListViewController>;

// The main window over settings in temporary folders, a shortcut manager of its own, a
// recording remote link, a storyboard of recording views (every identifier made on demand,
// each making counted) and virtual time. Not shown yet.
class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        manager = std::make_unique<HotkeyManager>(HotkeyManager::Platform{&application, [] { return nullptr; }});
        ShortcutFocusRule::installManager(manager.get());
        for (const char *identifier : MainViewController::kIdentifiers) {
            const QString name = QLatin1String(identifier);
            storyboard.registerViewController(name, [this, name]() -> ResultsViewController * {
                made.append(name);
                if (name == QLatin1String(MainViewController::kTrackListIdentifier))
                    return new RecordingTrackList;
                return new RecordingResultsView;
            });
        }
        MainStoryboard::install(&storyboard);
        makeWindow();
    }

    virtual void makeWindow()
    {
        auto ownedLink = std::make_unique<RecordingClientLink>();
        link = ownedLink.get();
        window = std::make_unique<MainWindow>(std::move(ownedLink));
        controller = window->mainViewController();
    }

    void TearDown() override
    {
        SearchController &search = SearchController::sharedController();
        search.cancelSearch();
        search.searchQueue().waitUntilAllOperationsAreFinished();
        window.reset();
        MainStoryboard::install(nullptr);
        EventWait::drainPosted();
        ShortcutFocusRule::installManager(nullptr);
        manager.reset();
        UserDefaults::setStandard(nullptr);
    }

    void showWindow()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(EventWait::until([this] { return window->isVisible() && window->isActiveWindow(); }));
    }

    static void setHotkeysEnabled(const QVariant &value)
    {
        const QString key = QLatin1String(SettingsKeys::kHotkeysEnabledKey);
        if (value.isValid())
            UserDefaults::standard().setValue(key, value);
        else
            UserDefaults::standard().removeObject(key);
    }

    ViewCounts &counts(MainWindowNavigationItemType type) const
    {
        ResultsViewController *made = controller->resultsViewController(type);
        if (auto *page = dynamic_cast<RecordingTrackList *>(made))
            return page->counts;
        return dynamic_cast<RecordingResultsView &>(*made).counts;
    }
    ResultsViewController *view(MainWindowNavigationItemType type) const
    {
        return controller->resultsViewController(type);
    }

    // The search controller's catalogues (made first: it sets the settings up on its own).
    FakeCatalogueServices services;
    TemporaryXdgFolders xdg;
    TestClock clock;
    HotkeyFixture::RecordingApplicationControl application;
    std::unique_ptr<HotkeyManager> manager;
    MainStoryboard storyboard;
    QStringList made;
    RecordingClientLink *link = nullptr;
    std::unique_ptr<MainWindow> window;
    MainViewController *controller = nullptr;
};
