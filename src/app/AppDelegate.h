#pragma once

// The shell: the application delegate, the tray panel, the main window and the program's start.
// It installs what the floors below ask for (alerts, the status text) and owns every window.

#include "app/StatusItemViewDelegate.h"
#include "platform/ApplicationShell.h"
#include "platform/MainWindowNavigationProvider.h"
#include "platform/StatusItem.h"

#include <QObject>
#include <QEvent>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ControllerHotkeyReceiver;
class LastFMWindow;
class LaunchLink;
class LocalStore;
class LocalStoreStack;
class ManagedObjectContext;
class PanelWindow;
class QAction;
class QMenu;
class QUndoStack;
class QWidget;
class SettingsWindow;
class SleepMonitor;
class StatusItemView;
class StoreModel;
class UnixSignalWatcher;

// The application delegate of the shell: made once by main() after the QApplication, it
// starts the program (applicationDidFinishLaunching), answers a second start
// (applicationShouldHandleReopen), keeps the tray icon and the drop-down panel, and runs the
// quit check and the termination steps. Main thread only.
//
// Launch, in this order:
//   1. the default settings are registered;
//   2. (the task-bar policy: every window but the panel keeps its task-bar entry, see below);
//   4. the shared controllers are made: hotkeys, playback (with its playback shortcuts), the
//      link's action dispatcher, Last.fm;
//   5. the tray icon and its status item view, which writes the "trovine.startup" line
//      "Status item shown";
//   6. the four windows, hidden: the panel, the main window, the settings window (its first
//      toolbar item selected) and the Last.fm window;
//   7. host discovery, with the launch connection rule (LaunchConnectionRule) as its
//      completion;
//   8. the Pandora sign-in page starts loading, while "Enable Pandora" holds true (and when it
//      turns true later);
//   9. the shell's observers: "OpenPanelWindow", the panel's loss of the focus.
// Without a tray host at start, the main window opens, so the program can be reached at all.
//
// Tray host: while the session has none, closing the last visible Trovine window runs the
// tray's Quit (terminate(), with its save and quit check) instead of leaving a process nobody
// can reach; when the check keeps the program, the main window opens again. A host that
// appears later gets the icon at once and leaves open windows as they are; from then on
// closing them leaves Trovine in the tray. A host that goes while no window is open brings
// the main window up.
//
// Quit: the tray's Quit item, the panel's × and the Quit shortcut run the quit check
// (applicationShouldTerminate), which saves the local store and asks before losing changes; SIGTERM and SIGINT save without asking
// (terminateWithoutAsking) and log a failed save. The termination steps (timers, tray icon,
// link) run once on the way out (applicationWillTerminate, also from aboutToQuit).
//
// "Show Dock Icon": Linux desktops have no Dock; the main, settings and Last.fm windows keep
// their task-bar entries whatever it holds (a window taken out of the task bar cannot be found
// again once covered), and the panel never has one (it is a tool window).
class AppDelegate : public QObject, public ApplicationShell, public StatusItemViewDelegate,
                    public MainWindowNavigationProvider
{
    Q_OBJECT

public:
    enum TerminateReply { TerminateCancel = 0, TerminateNow = 1 };

    static constexpr const char *kBundleIdentifier = "co.ferrow.Trovine";
    // The tray icon: the monochrome icon the desktop's theme holds under kStatusIconName
    // (installed with the program; kStatusIconResource is that file, whose shape the status
    // view also takes), and where the tray takes a picture instead, kStatusIconPictureResource:
    // the same glyph light on a dark disc, seen on any panel (SymbolicIcon).
    static constexpr const char *kStatusIconName = "co.ferrow.Trovine-symbolic";
    static constexpr const char *kStatusIconResource = ":/icons/co.ferrow.Trovine-symbolic.svg";
    static constexpr const char *kStatusIconPictureResource = ":/icons/co.ferrow.Trovine-tray.svg";
    // The application's icon, in the theme when installed, else from the resources.
    static constexpr const char *kApplicationIconName = "co.ferrow.Trovine";
    static constexpr const char *kApplicationIconResource = ":/icons/co.ferrow.Trovine.svg";
    static constexpr const char *kQuitMenuTitle = "Quit Trovine";
    static constexpr const char *kDefaultHostName = "My Computer";
    static constexpr const char *kRandomIDKey = "Random ID";
    static constexpr int kRandomIDLength = 16;
    static constexpr char kOpenPanelWindowNotification[] = "OpenPanelWindow";
    static constexpr char kQuitQuestionMessage[] = "Could not save changes while quitting. Quit anyway?";
    static constexpr char kQuitQuestionInfo[] =
        "Quitting now will lose any changes you have made since the last successful save";
    static constexpr char kQuitAnywayButton[] = "Quit anyway";
    static constexpr char kCancelButton[] = "Cancel";
    // A click on the tray icon first takes the focus from an open panel, which closes it; the
    // activation that follows within this time is that same click and must not reopen it.
    static constexpr int kClosingClickMs = 400;
    // The status item's slot: the icon's square in the tray.
    static constexpr int kStatusSlotSize = 22;

    // `statusItem` empty: the desktop's system tray.
    explicit AppDelegate(std::unique_ptr<StatusItem> statusItem = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the run, or null before main() made it and after it is gone.
    static AppDelegate *instance();

    // Names and behaviour of the QApplication: call right after constructing it.
    static void configureApplication();

    // The remote link the launch and quit use (the link controller unless replaced; tests set
    // a recording one before the launch).
    void setLaunchLink(std::unique_ptr<LaunchLink> link);
    // Where the panel goes when the tray host gives no icon rectangle (the pointer, unless a
    // test set another source).
    void setPointerSource(std::function<QPoint()> pointer);

    void applicationDidFinishLaunching();
    // When the bundled "Defaults.plist" exists: registers its contents with "Host Name"
    // (computerName()) and "Random ID" (16 letters and digits drawn anew at each launch, never
    // stored) as default settings; those two win over entries of the file.
    static void registerUserDefaults();
    // The computer's user-visible name: the pretty host name (PRETTY_HOSTNAME in
    // /etc/machine-info, read from the file so that no bus call blocks the launch), else the
    // host name, else "My Computer".
    static QString computerName(const QString &machineInfoPath = QStringLiteral("/etc/machine-info"));
    void applicationWillTerminate();

    // The last save of the local store before quitting: TerminateNow, or TerminateCancel when
    // the user chose to stay after a failed save.
    TerminateReply applicationShouldTerminate();
    // Commits and saves the local store; a failure is shown.
    void saveAction();
    // No window has an undo manager: nothing binds the store to an editor.
    QUndoStack *windowWillReturnUndoManager(QWidget *window) const;

    // Another start of Trovine found this one running and asked it to come forward: the main
    // window comes forward (the panel when there is none).
    void applicationShouldHandleReopen();

    // --- window commands. A window "brought forward" is moved to the centre of the primary
    // screen's free area when it is on no screen yet or on another screen, then shown, raised
    // and made active; one on the primary screen keeps its place. "Ordered out" is hidden.
    void openMainWindow();
    // Starts a host discovery first.
    void openSettingsWindow();
    void openLastFMWindow();
    void closeMainWindow();
    void closeSettingsWindow();
    void closeLastFMWindow();
    // Orders out the panel, settings and Last.fm windows, then opens the main window.
    void prepareMainWindow();
    // Orders out the panel, main and Last.fm windows, then opens the settings window.
    void settingsButtonSelected();
    // Opens the settings window on its "Pandora" item.
    void showPandoraLogInSettings();
    // The Last.fm window was closed by the user: the session key the page authorised is fetched.
    void lastFMWindowWillClose();
    // The search-field shortcut: the panel's field while the panel is the active window.
    void selectSearchField();
    // The global open shortcut: closes the panel, the main or the settings window when it is
    // the active window (first match), else orders out the main and settings windows and
    // shows the panel.
    void globalOpenHotKeySelected();
    // The tray menu's application items.
    void closeAllWindowsShortcut();
    // The web site's home page in the desktop's browser.
    void helpLinkShortcut();
    void hideAllWindows();
    void quitApplication();
    // Where a window brought forward goes: its own place when `placed` (shown before) and its
    // centre lies on the primary screen, else centred on `primaryAvailable`; nothing without a
    // primary screen (`primary` outside `screens`).
    static std::optional<QPoint> forwardPosition(const QRect &frame, bool placed, const QList<QRect> &screens,
                                                 int primary, const QRect &primaryAvailable);
    // How a closed Last.fm window asks for the session key (by default the Last.fm controller).
    void setLastFMSessionKeyRequest(std::function<void()> request) { m_lastFMSessionKeyRequest = std::move(request); }

    // Every quit the user asks for (the tray's Quit, the panel's ×, the Quit shortcut, which
    // reach it as the application shell): quits when the quit check agrees.
    void terminate() override;
    // The tray host came or went (the status item's availabilityChanged()).
    void statusItemAvailabilityChanged(bool available);
    // Whether any of the program's windows (not the panel) is on screen.
    bool hasVisibleWindow() const;
    // The session ends the program (SIGTERM, SIGINT): saves without asking, logs a failure,
    // quits.
    void terminateWithoutAsking();
    // From now on SIGTERM and SIGINT (logging out, Ctrl-C) run terminateWithoutAsking().
    void quitOnTerminationSignals();

    // Status item and panel.
    void setupStatusItem();
    void statusItemSelected() override;
    void statusItemFrameUpdated() override;
    // Gives `text` to the status item view; the tray item shows it as its title while the view
    // shows its text window.
    void updateStatusItemText(const QString &text) override;
    void showPanel();
    void openPanel();
    void closePanelWindow();
    void panelWindowResigned();

    // --- sleep and wake. Going to sleep while linked to a server as a client drops the link
    // silently and remembers the server; waking, or a Trovine window becoming active, looks
    // for it again and links to it (once: the name is forgotten as the search starts).
    void didSleep();
    void didWake();
    void applicationDidBecomeActive();
    void checkHostConnection();
    bool sleeping() const { return m_sleeping; }
    std::optional<QString> sleepingWithHost() const { return m_sleepingWithHost; }
    // Where sleep and wake come from (logind unless a test set another before the launch).
    void setSleepMonitor(std::unique_ptr<SleepMonitor> monitor);

    // --- user notifications. Dropped while asleep; a now-playing one while "Playing
    // Notifications" is a stored false; a favourite one unless "Favorite Notifications" is a
    // stored true; and, while Trovine is the active program, any the presentation question
    // refuses. Everything else goes to the default UserNotificationCenter.
    void processUserNotification(const UserNotification &notification) override;
    // Whether a notification is shown while Trovine is the active program: only a known kind
    // (all-text user info) whose setting is a stored true, never while asleep.
    bool shouldPresentNotification(const UserNotification &notification) const;
    // A click on a delivered notification: the panel drops down unless the panel or the main
    // window is the active window.
    void didActivateNotification();

    // The view the main window shows. There is no main window yet: Search.
    MainWindowNavigationItemType mainWindowNavigationType() const override;

    StatusItem *statusItem() const;
    StatusItemView *statusItemView() const { return m_statusItemView.get(); }
    QMenu *statusMenu() const;
    QAction *quitAction() const;
    PanelWindow *panelWindow() const;
    QWidget *mainWindow() const;
    SettingsWindow *settingsWindow() const;
    LastFMWindow *lastFMWindow() const;

    // The local store of the favourites (see LocalStoreStack): each level is built on first
    // use and kept for the run; the context is absent when the store could not be opened.
    QString applicationDocumentsDirectory();
    std::shared_ptr<const StoreModel> managedObjectModel();
    std::shared_ptr<LocalStore> persistentStoreCoordinator();
    std::shared_ptr<ManagedObjectContext> managedObjectContext();

signals:
    void reopenRequested();

protected:
    // Sees each window's close, for the rule without a tray host.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Saves the local store's changes; the error text when the save failed. `openStore` false
    // leaves a store nobody opened alone.
    std::optional<QString> saveChanges(bool openStore);
    void makeWindows();
    void bringForward(QWidget *window);
    void registerWindowCommands();
    void followSleepAndActivation();
    void addApplicationMenuItems(QMenu *menu);
    void registerForNotifications();
    void prepareForPandoraLogIn();
    void placePanel(bool onlyAtIcon);
    void windowClosed();
    void showMainWindow();
    void orderOut(QWidget *window);

    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<StatusItemView> m_statusItemView;
    std::unique_ptr<QMenu> m_statusMenu;
    QAction *m_quitAction = nullptr;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<PanelWindow> m_panelWindow;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<LastFMWindow> m_lastFMWindow;
    std::function<void()> m_lastFMSessionKeyRequest;
    std::unique_ptr<LaunchLink> m_link;
    std::function<QPoint()> m_pointer;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_pandoraPrepared = false;
    qint64 m_panelClosedByFocusLossMs = -1;
    std::unique_ptr<LocalStoreStack> m_localStoreStack;
    std::unique_ptr<ControllerHotkeyReceiver> m_hotkeyReceiver;
    std::unique_ptr<UnixSignalWatcher> m_quitSignals;
    std::unique_ptr<SleepMonitor> m_sleepMonitor;
    bool m_sleeping = false;
    std::optional<QString> m_sleepingWithHost;
};
