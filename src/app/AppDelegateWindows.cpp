// The application delegate's window commands: the notifications and menu actions that ask
// for a window, how a window is brought forward, the global open shortcut and a second start.

#include "app/AppDelegate.h"
#include "app/MainWindow.h"

#include "app/AppLogging.h"
#include "app/LastFMWindow.h"
#include "app/LaunchLink.h"
#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/lastfm/LastFMController.h"
#include "settings/SettingsWindow.h"
#include "views/results/ShellNotificationNames.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QToolBar>

namespace {

constexpr char kShowWindowViewNotification[] = "Show Window View";
constexpr char kShowFavoritesViewNotification[] = "Show Favorites View";
constexpr char kOpenLastFMWindowNotification[] = "OpenLastFMWindow";
constexpr const char *kShowPandoraSettingsLogInNotification = ShellNotificationNames::kShowPandoraSettingsLogIn;
constexpr char kPandoraToolbarLabel[] = "Pandora";

} // namespace

// Tells bringForward where to move a window, or nothing when `primary` is no index into `screens`.
// A window not yet placed, or centred elsewhere, goes to the middle of the free area: 800 by 600
// on a free area of 1920 by 1040 at (0, 0) gives x = 960 - 400 = 560 and y = 520 - 300 = 220.
std::optional<QPoint> AppDelegate::forwardPosition(const QRect &frame, bool placed, const QList<QRect> &screens,
                                                   int primary, const QRect &primaryAvailable)
{
    if (primary < 0 || primary >= screens.size())
        return std::nullopt;
    // The frame's centre decides, so a window hanging partly off the primary screen still keeps
    // its place. Moving to the frame's own top left changes nothing, because QWidget::move counts
    // the frame in.
    if (placed && screens[primary].contains(frame.center()))
        return frame.topLeft();
    // On no screen yet, or on another one: centred on the primary screen's free area.
    return QPoint(qRound(primaryAvailable.x() + primaryAvailable.width() / 2.0 - frame.width() / 2.0),
                  qRound(primaryAvailable.y() + primaryAvailable.height() / 2.0 - frame.height() / 2.0));
}

// A null window is ignored, so the open commands pass their window pointers unchecked. Without a
// primary screen the window is not shown at all.
void AppDelegate::bringForward(QWidget *window)
{
    if (!window)
        return;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (const QScreen *screen : screens)
        geometries.append(screen->geometry());
    // A window never shown has no native window and so no screen.
    const bool placed = window->windowHandle() != nullptr;
    // indexOf gives -1 when the primary screen is not in the list; forwardPosition then returns
    // nothing and the window is shown without a move. The move comes before show() so that a
    // hidden window does not first appear at its old place.
    if (const std::optional<QPoint> position =
            forwardPosition(window->frameGeometry(), placed, geometries, int(screens.indexOf(primary)), primary->availableGeometry()))
        window->move(*position);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::openMainWindow()
{
    bringForward(m_mainWindow.get());
}

void AppDelegate::openSettingsWindow()
{
    // The empty completion means nothing is connected when the discovery ends, unlike
    // checkHostConnection, which passes one that links to a host. It starts even when there is no
    // settings window to show.
    m_link->discoverHosts({});
    bringForward(m_settingsWindow.get());
}

void AppDelegate::openLastFMWindow()
{
    bringForward(m_lastFMWindow.get());
}

void AppDelegate::closeMainWindow()
{
    orderOut(m_mainWindow.get());
}

void AppDelegate::closeSettingsWindow()
{
    orderOut(m_settingsWindow.get());
}

// Hiding sends no close event, so LastFMWindow::willClose is not emitted and no session key is
// asked for; that happens only when the window is really closed.
void AppDelegate::closeLastFMWindow()
{
    orderOut(m_lastFMWindow.get());
}

// The other windows are hidden first, so the main window is left as the only one of the four on
// show.
void AppDelegate::prepareMainWindow()
{
    closePanelWindow();
    closeSettingsWindow();
    closeLastFMWindow();
    openMainWindow();
}

void AppDelegate::settingsButtonSelected()
{
    closePanelWindow();
    closeMainWindow();
    closeLastFMWindow();
    openSettingsWindow();
}

void AppDelegate::showPandoraLogInSettings()
{
    openSettingsWindow();
    if (!m_settingsWindow)
        return;
    // The label finds the toolbar action, and the action's object name is the identifier to
    // select. Without a match the window stays open on whatever item it had.
    for (const QAction *item : m_settingsWindow->toolbar()->actions()) {
        if (item->text() == QLatin1String(kPandoraToolbarLabel)) {
            m_settingsWindow->setSelectedItemIdentifier(item->objectName());
            return;
        }
    }
}

void AppDelegate::lastFMWindowWillClose()
{
    // A request function that has been set takes the place of the shared controller's call; the
    // two never both run.
    if (m_lastFMSessionKeyRequest)
        m_lastFMSessionKeyRequest();
    else
        LastFMController::sharedController().getSessionKey();
}

// The panel is reached through a notification, the main window by a direct call. When neither has
// the focus, nothing happens.
void AppDelegate::selectSearchField()
{
    if (m_panelWindow && m_panelWindow->isKeyWindow())
        NotificationCenter::defaultCenter().post(QLatin1String(PanelViewController::kSelectPanelSearchFieldNotification));
    else if (auto *window = qobject_cast<MainWindow *>(m_mainWindow.get()); window && window->isActiveWindow())
        window->selectSearchField();
}

// Works as a toggle: a focused panel, main window or settings window is hidden and nothing else
// opens; otherwise the panel comes up. A settings window that is visible behind another program is
// not active, so the press hides it and shows the panel instead of stopping there.
void AppDelegate::globalOpenHotKeySelected()
{
    if (m_panelWindow && m_panelWindow->isKeyWindow()) {
        closePanelWindow();
        return;
    }
    // The cast gives both list elements the type QWidget *, which the braced list needs. The
    // Last.fm window is not listed: with it in front, the shortcut goes on to showPanel(), which
    // hides it.
    for (QWidget *window : {m_mainWindow.get(), static_cast<QWidget *>(m_settingsWindow.get())}) {
        if (window && window->isVisible() && window->isActiveWindow()) {
            orderOut(window);
            return;
        }
    }
    closeMainWindow();
    closeSettingsWindow();
    showPanel();
}

// The windows are hidden, not closed, so eventFilter sees no close event and this does not lead to
// windowClosed() and its quit.
void AppDelegate::closeAllWindowsShortcut()
{
    closeLastFMWindow();
    closeMainWindow();
    closeSettingsWindow();
    closePanelWindow();
}

void AppDelegate::helpLinkShortcut()
{
    const QUrl home = ServiceHosts::baseUrl(ServiceHost::Website);
    // Only the web site's own https page goes to the desktop's opener.
    if (home.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(home);
    else
        qCWarning(lcApp) << "The web site's address is not an https address:" << home.toString();
}

void AppDelegate::hideAllWindows()
{
    closeAllWindowsShortcut();
}

void AppDelegate::quitApplication()
{
    terminate();
}

// The panel stands in only when there is no main window. The signal follows in both cases, after
// the window has been asked forward.
void AppDelegate::applicationShouldHandleReopen()
{
    qCInfo(lcApp) << "Another start of Trovine asked this one to come forward.";
    if (m_mainWindow)
        bringForward(m_mainWindow.get());
    else
        showPanel();
    emit reopenRequested();
}

// The closing separator sets these entries apart from what the caller adds next, such as the quit
// entry in setupStatusItem().
void AppDelegate::addApplicationMenuItems(QMenu *menu)
{
    connect(menu->addAction(tr("Open Trovine")), &QAction::triggered, this, &AppDelegate::openMainWindow);
    connect(menu->addAction(tr("Settings\u2026")), &QAction::triggered, this, &AppDelegate::openSettingsWindow);
    connect(menu->addAction(tr("Help")), &QAction::triggered, this, &AppDelegate::helpLinkShortcut);
    connect(menu->addAction(tr("Close All Windows")), &QAction::triggered, this, &AppDelegate::closeAllWindowsShortcut);
    menu->addSeparator();
}

// Call this once the windows exist: the pointers are tested here, at registration, and a window
// created later would not get the commands that depend on it.
void AppDelegate::registerWindowCommands()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (m_panelWindow) {
        // All five names lead to the same handler, which ignores what the notification carries.
        for (const char *name : {PanelViewController::kDisplaySearchTracksNotification,
                                 PanelViewController::kDisplaySearchAlbumsNotification,
                                 PanelViewController::kDisplaySearchPandoraNotification, kShowWindowViewNotification,
                                 kShowFavoritesViewNotification})
            center.addObserver(this, QLatin1String(name), [this](const Notification &) { prepareMainWindow(); });
    }
    if (m_settingsWindow)
        center.addObserver(this, QLatin1String(HotkeyManager::kSettingsButtonSelectedNotification),
                           [this](const Notification &) { settingsButtonSelected(); });
    if (m_lastFMWindow) {
        connect(m_lastFMWindow.get(), &LastFMWindow::willClose, this, &AppDelegate::lastFMWindowWillClose);
        center.addObserver(this, QLatin1String(kOpenLastFMWindowNotification),
                           [this](const Notification &) { openLastFMWindow(); });
    }
    // These last three are registered whatever windows exist, because their handlers check the
    // window pointers themselves.
    center.addObserver(this, QLatin1String(HotkeyManager::kSelectSearchFieldNotification),
                       [this](const Notification &) { selectSearchField(); });
    center.addObserver(this, QLatin1String(HotkeyManager::kGlobalHotKeySelectedNotification),
                       [this](const Notification &) { globalOpenHotKeySelected(); });
    center.addObserver(this, QLatin1String(kShowPandoraSettingsLogInNotification),
                       [this](const Notification &) { showPandoraLogInSettings(); });
}
