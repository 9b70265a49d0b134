// The main window's navigation list and the settings window with its panes.

#include "screenshots/Scene.h"

#include "app/LastFMWindow.h"
#include "app/NavigationTableView.h"
#include "platform/BundleResources.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "remote/SocketConnection.h"
#include "remote/SocketController.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/lastfm/LastFMController.h"
#include "support/FakeBonjourRegistry.h"
#include "support/FakeKeychain.h"
#include "support/HoldingKeyGrabber.h"
#include "settings/HotkeysSettingsViewController.h"
#include "settings/SettingsViewController.h"
#include "settings/SettingsWindow.h"

#include <QAction>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QToolBar>

#include <functional>
#include <memory>

namespace {

constexpr int kListWidth = 200;

Scene navigationScene(const QString &name, int currentRow, const QColor &schemeControl)
{
    return {name, QSize(kListWidth, NavigationTableView::kRowHeight * 6 + 12), [currentRow, schemeControl] {
                auto *list = new NavigationTableView;
                list->shouldToggleNavigationItem(currentRow);
                if (schemeControl.isValid()) {
                    list->setControlColorSource([schemeControl] { return schemeControl; });
                    NotificationCenter::defaultCenter().post(QStringLiteral("BackgroundSchemeUpdated"));
                }
                return list;
            },
            QColor(Qt::white)};
}

// The panes write settings (the General pane records the login item it finds): into a
// folder of the renderer's own, never the user's.
void useScratchSettings()
{
    static QTemporaryDir folder;
    static bool pointed = false;
    if (!pointed) {
        UserDefaults::setStandard(new UserDefaults(folder.filePath(QStringLiteral("settings.plist"))));
        UserDefaults::standard().registerDefaults({{QStringLiteral("Host Name"), QStringLiteral("Living Room")},
                                                   {QStringLiteral("Enable iTunes"), true},
                                                   {QStringLiteral("Enable Spotify"), true},
                                                   {QStringLiteral("Playing Notifications"), true}});
        pointed = true;
    }
}

// Waits (bounded) on the renderer's event loop until `done` holds.
void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The link as the General pane sees it: serving (our server published on a registry of the
// renderer's own), a link attempt running, and the server this Mac is linked to (none: null).
void setLink(bool serving, bool connecting, const QString &linkedTo = {})
{
    static FakeBonjourRegistry registry;
    SocketController &link = SocketController::sharedController();
    static const bool onRegistry = [&link] {
        link.setBonjour(&registry);
        return true;
    }();
    Q_UNUSED(onRegistry)
    if (serving && !link.isServer()) {
        link.startServer();
        waitFor([] { return UserDefaults::standard().boolForKey(QStringLiteral("Control Mac")); });
    } else if (!serving && link.isServer()) {
        link.stopServer();
        waitFor([&link] { return !link.isServer(); });
    }
    if (!linkedTo.isNull()) {
        // The server is found by a discovery on the registry, so the pop-up lists it.
        static const bool announced =
            registry.announce({linkedTo, QLatin1String(SocketConnection::kServiceType), 1});
        Q_UNUSED(announced)
        auto found = std::make_shared<bool>(false);
        link.discoverHosts([found] { *found = true; });
        waitFor([found] { return *found; });
    }
    link.setConnecting(connecting);
    link.setClientHostName(linkedTo);
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketServerStateChanged"));
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketClientConnectionStateChanged"));
    NotificationCenter::defaultCenter().post(QStringLiteral("SocketHostListDidChange"));
}

// A Last.fm controller over a keychain of the renderer's own: connected when it holds a key.
void useLastFM(bool connected)
{
    static FakeKeychain keychain;
    static std::unique_ptr<LastFMController> controller;
    keychain.store(QLatin1String(LastFMController::kKeychainServiceName),
                   QLatin1String(LastFMController::kKeychainAccountName),
                   connected ? QStringLiteral("session-key") : QString());
    controller = std::make_unique<LastFMController>(keychain);
    LastFMController::setSharedController(controller.get());
    waitFor([] { return controller->sessionKeyRead(); });
    UserDefaults::standard().setString(QLatin1String(LastFMController::kLastFMUserNameKey), QStringLiteral("someone"));
    UserDefaults::standard().setBool(QStringLiteral("LastFMScrobbleEnabled"), true);
}

// The shortcuts as shipped, on a manager of the renderer's own: with a system-wide key grab
// (an X11 session) or without one (the "ENABLE" state).
void useHotkeys(bool grabsAllowed)
{
    static std::unique_ptr<HotkeyManager> withGrab;
    static std::unique_ptr<HotkeyManager> withoutGrab;
    std::unique_ptr<HotkeyManager> &manager = grabsAllowed ? withGrab : withoutGrab;
    if (!manager) {
        UserDefaults::standard().registerDefaultsFromFile(
            BundleResources::path(QLatin1String(BundleResources::kDefaultsFileName)));
        manager = std::make_unique<HotkeyManager>(HotkeyManager::Platform{nullptr, [grabsAllowed] {
            return grabsAllowed ? std::unique_ptr<GlobalKeyGrabber>(new HoldingKeyGrabber) : nullptr;
        }});
    }
    manager->stopRecording();
    HotkeyManager::setSharedManager(manager.get());
}

void recordPlayShortcut(SettingsWindow *window)
{
    HotkeysSettingsViewController *pane = window->settingsViewController()->hotkeysViewController();
    if (pane)
        pane->hotkeyButton(HotkeyType::Play)->click();
}

// The Last.fm window while its page is being fetched: the services aimed at the discard port
// of this machine, so nothing leaves it and the waiting display stays.
Scene lastFMWindowScene()
{
    return {QStringLiteral("lastfm-window-waiting"), QSize(800, 600), [] {
                useScratchSettings();
                qputenv("TROVINE_HOST_LASTFM", "http://127.0.0.1:9");
                qputenv("TROVINE_HOST_LASTFM_AUTH", "http://127.0.0.1:9");
                useLastFM(false);
                useHotkeys(false);
                return new LastFMWindow;
            }};
}

// The Help pane names the maker's site as the program ships it: the site's address is only
// shown, never fetched, so the renderer's closed local port comes back once the pane is made.
void useShippedWebsite()
{
    qunsetenv(ServiceHosts::environmentVariable(ServiceHost::Website).toLatin1().constData());
}

void useClosedWebsite(SettingsWindow *)
{
    qputenv(ServiceHosts::environmentVariable(ServiceHost::Website).toLatin1().constData(), "http://127.0.0.1:9");
}

QSize settingsWindowSize()
{
    useScratchSettings();
    SettingsWindow probe;
    probe.adjustSize();
    return probe.size();
}

// `before` runs before the window is made, `prepare` after its pane is in place.
Scene settingsScene(const QString &name, const QString &pane, const std::function<void(SettingsWindow *)> &prepare = {},
                    const std::function<void()> &before = {})
{
    return {name, settingsWindowSize(), [pane, prepare, before] {
                useScratchSettings();
                setLink(false, false);
                if (before)
                    before();
                auto *window = new SettingsWindow;
                window->setSelectedItemIdentifier(pane);
                window->settingsViewController()->toolbarItemSelected(pane);
                if (prepare)
                    prepare(window);
                return window;
            }};
}

} // namespace

QList<Scene> settingsScenes()
{
    return {
        navigationScene(QStringLiteral("navigation-list-launch"), 0, QColor()),
        navigationScene(QStringLiteral("navigation-list-scheme"), 4, QColor(0x8a, 0x3b, 0x12)),
        settingsScene(QStringLiteral("settings-help"), QStringLiteral("Help"), useClosedWebsite, useShippedWebsite),
        settingsScene(QStringLiteral("settings-general"), QStringLiteral("General")),
        settingsScene(QStringLiteral("settings-lastfm"), QStringLiteral("LastFM"), {}, [] { useLastFM(false); }),
        settingsScene(QStringLiteral("settings-lastfm-connected"), QStringLiteral("LastFM"), {},
                      [] { useLastFM(true); }),
        settingsScene(QStringLiteral("settings-hotkeys"), QStringLiteral("Hotkeys"), {}, [] { useHotkeys(true); }),
        settingsScene(QStringLiteral("settings-hotkeys-recording"), QStringLiteral("Hotkeys"), recordPlayShortcut,
                      [] { useHotkeys(true); }),
        settingsScene(QStringLiteral("settings-hotkeys-enable"), QStringLiteral("Hotkeys"), {}, [] { useHotkeys(false); }),
        lastFMWindowScene(),
        settingsScene(QStringLiteral("settings-general-connecting"), QStringLiteral("General"),
                      [](SettingsWindow *) { setLink(false, true); }),
        settingsScene(QStringLiteral("settings-general-serving"), QStringLiteral("General"),
                      [](SettingsWindow *) { setLink(true, false); }),
        settingsScene(QStringLiteral("settings-general-linked"), QStringLiteral("General"),
                      [](SettingsWindow *) { setLink(false, false, QStringLiteral("Study iMac")); }),
    };
}
