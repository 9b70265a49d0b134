#pragma once

#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/RemoteClientLink.h"
#include "platform/UserDefaults.h"
#include "services/hotkeys/HotkeyFixture.h"
#include "settings/SettingsKeys.h"
#include "search/SearchController.h"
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

// A result view of the test's own: counts its appearances and the resize hand-over.
class RecordingResultsView : public ResultsViewController
{
    Q_OBJECT

public:
    explicit RecordingResultsView(QString identifier)
        : identifier(std::move(identifier))
    {
    }
    void windowResized() override { ++resized; }
    void windowResizing() override { ++resizing; }

    QString identifier;
    int appearances = 0;
    int disappearances = 0;
    int resized = 0;
    int resizing = 0;

protected:
    void showEvent(QShowEvent *event) override
    {
        ResultsViewController::showEvent(event);
        ++appearances;
    }
    void hideEvent(QHideEvent *event) override
    {
        ResultsViewController::hideEvent(event);
        ++disappearances;
    }
};

// The album page of the test's own: keeps the album and delegate it is handed.
class RecordingTrackList : public RecordingResultsView
{
    Q_OBJECT

public:
    RecordingTrackList()
        : RecordingResultsView(QLatin1String(MainViewController::kTrackListIdentifier))
    {
    }
    Q_INVOKABLE void setAlbum(AlbumPtr value) { album = std::move(value); }
    Q_INVOKABLE void setDelegate(QObject *value) { delegate = value; }

    AlbumPtr album;
    QObject *delegate = nullptr;
};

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
                return new RecordingResultsView(name);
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

    RecordingResultsView *view(MainWindowNavigationItemType type) const
    {
        return qobject_cast<RecordingResultsView *>(controller->resultsViewController(type));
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
