#pragma once

#include "platform/ApplicationShell.h"
#include "platform/MainWindowNavigationProvider.h"
#include "platform/StatusItem.h"

#include <QObject>

#include <memory>

class ControllerHotkeyReceiver;
class QAction;
class QMenu;
class LocalStore;
class LocalStoreStack;
class ManagedObjectContext;
class StoreModel;

// The application delegate of the shell: made once by main() after the QApplication, it
// starts the program (applicationDidFinishLaunching), answers a second start
// (applicationShouldHandleReopen) and runs the termination steps when the application quits
// (applicationWillTerminate, on QCoreApplication::aboutToQuit). Main thread only.
//
// Start-up: the playback controller, then the tray icon with its menu. Quit: the playback
// controller's timers stop first. The later layers of the shell (settings, store,
// controllers, windows) hang their start and stop steps on the same two callbacks.
class AppDelegate : public QObject, public ApplicationShell, public MainWindowNavigationProvider
{
    Q_OBJECT

public:
    static constexpr const char *kBundleIdentifier = "co.ferrow.Trovine";
    static constexpr const char *kStatusIconResource = ":/icons/trovine.svg";
    static constexpr const char *kQuitMenuTitle = "Quit Trovine";
    static constexpr const char *kDefaultHostName = "My Mac";
    static constexpr const char *kRandomIDKey = "Random ID";
    static constexpr int kRandomIDLength = 16;

    // `statusItem` empty: the desktop's system tray.
    explicit AppDelegate(std::unique_ptr<StatusItem> statusItem = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the run, or null before main() made it and after it is gone.
    static AppDelegate *instance();

    // Names and behaviour of the QApplication: call right after constructing it.
    static void configureApplication();

    // Registers the default settings, touches the hotkey manager (installing the shortcuts),
    // makes the playback controller and hands it the playback shortcuts, then sets up the tray
    // icon.
    void applicationDidFinishLaunching();
    // When the bundled "Defaults.plist" exists: registers its contents with "Host Name" (the
    // computer's name, else "My Mac") and "Random ID" (16 letters and digits drawn anew at
    // each launch, never stored) as default settings.
    static void registerUserDefaults();
    void applicationWillTerminate();

    // Another start of Trovine found this one running and asked it to come forward.
    void applicationShouldHandleReopen();

    // Quits the application; the termination steps run from aboutToQuit.
    void terminate();

    // Gives `text` to the status item as its artist-and-song text; nothing before the status
    // item exists.
    void updateStatusItemText(const QString &text) override;

    // Drops a now-playing notification while "Playing Notifications" is false (a missing
    // setting lets it through); delivers everything else through the default
    // UserNotificationCenter.
    void processUserNotification(const UserNotification &notification) override;

    // The view the main window shows. There is no main window yet: Search.
    MainWindowNavigationItemType mainWindowNavigationType() const override;

    StatusItem *statusItem() const;
    QMenu *statusMenu() const;
    QAction *quitAction() const;

    // The local store of the favourites (see LocalStoreStack): each level is built on first
    // use and kept for the run; the context is absent when the store could not be opened.
    QString applicationDocumentsDirectory();
    std::shared_ptr<const StoreModel> managedObjectModel();
    std::shared_ptr<LocalStore> persistentStoreCoordinator();
    std::shared_ptr<ManagedObjectContext> managedObjectContext();

signals:
    void reopenRequested();

private:
    void setUpStatusItem();

    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<QMenu> m_statusMenu;
    QAction *m_quitAction = nullptr;
    bool m_launched = false;
    bool m_terminated = false;
    std::unique_ptr<LocalStoreStack> m_localStoreStack;
    std::unique_ptr<ControllerHotkeyReceiver> m_hotkeyReceiver;
};
