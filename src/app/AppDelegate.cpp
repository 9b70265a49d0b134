#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/ControllerHotkeyReceiver.h"
#include "app/LocalStoreStack.h"
#include "platform/BundleResources.h"
#include "platform/ObjectContextProvider.h"
#include "playback/PlayerController.h"
#include "platform/StatusItem.h"
#include "services/lastfm/LastFMController.h"
#include "platform/SystemTrayStatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/SocketController.h"
#include "services/hotkeys/HotkeyManager.h"
#include "settings/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {
AppDelegate *gInstance = nullptr;
}

AppDelegate::AppDelegate(std::unique_ptr<StatusItem> statusItem, QObject *parent)
    : QObject(parent)
    , m_statusItem(std::move(statusItem))
    , m_localStoreStack(std::make_unique<LocalStoreStack>())
{
    Q_ASSERT_X(!gInstance, "AppDelegate", "one application delegate per run");
    gInstance = this;
    ObjectContextProvider::setApplication(m_localStoreStack.get());
    ApplicationShell::setApplication(this);
    MainWindowNavigationProvider::setApplication(this);
    BundleResources::registerResources();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate()
{
    applicationWillTerminate();
    if (m_hotkeyReceiver && HotkeyManager::sharedManager().playbackReceiver() == m_hotkeyReceiver.get())
        HotkeyManager::sharedManager().setPlaybackReceiver(nullptr);
    if (ApplicationShell::application() == this)
        ApplicationShell::setApplication(nullptr);
    if (MainWindowNavigationProvider::application() == this)
        MainWindowNavigationProvider::setApplication(nullptr);
    if (gInstance == this)
        gInstance = nullptr;
}

MainWindowNavigationItemType AppDelegate::mainWindowNavigationType() const
{
    return MainWindowNavigationItemType::Search;
}

AppDelegate *AppDelegate::instance()
{
    return gInstance;
}

void AppDelegate::configureApplication()
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("ferrow.co"));
    QCoreApplication::setApplicationName(QStringLiteral("Trovine"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Trovine"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kBundleIdentifier));
    // Trovine lives in the tray: closing its last window must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    m_terminated = false;
    registerUserDefaults();
    HotkeyManager &hotkeys = HotkeyManager::sharedManager();
    PlayerController::sharedController();
    RemoteActionController::sharedController().setTargets(&SharedRemoteActionTargets::instance());
    // The playback shortcuts go to the controller from now on.
    m_hotkeyReceiver = std::make_unique<ControllerHotkeyReceiver>();
    hotkeys.setPlaybackReceiver(m_hotkeyReceiver.get());
    LastFMController::sharedController();
    setUpStatusItem();
}

void AppDelegate::registerUserDefaults()
{
    const QString path = BundleResources::path(QLatin1String(BundleResources::kDefaultsFileName));
    if (!QFile::exists(path))
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaultsFromFile(path);
    QString hostName = QSysInfo::machineHostName();
    if (hostName.isEmpty())
        hostName = QLatin1String(kDefaultHostName);
    static constexpr char kLettersAndDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString randomID;
    for (int index = 0; index < kRandomIDLength; ++index)
        randomID += QLatin1Char(kLettersAndDigits[QRandomGenerator::system()->bounded(int(sizeof kLettersAndDigits) - 1)]);
    defaults.registerDefaults({{QLatin1String(SocketController::kHostNameKey), hostName},
                               {QLatin1String(kRandomIDKey), randomID}});
}

void AppDelegate::applicationWillTerminate()
{
    if (!m_launched || m_terminated)
        return;
    m_terminated = true;
    if (PlayerController *controller = PlayerController::sharedControllerIfMade())
        controller->killAllTimers();
    if (m_statusItem) {
        m_statusItem->setVisible(false);
        m_statusItem->setMenu(nullptr);
    }
}

void AppDelegate::applicationShouldHandleReopen()
{
    qCInfo(lcApp) << "Another start of Trovine asked this one to come forward.";
    emit reopenRequested();
}

void AppDelegate::terminate()
{
    QCoreApplication::quit();
}

void AppDelegate::updateStatusItemText(const QString &text)
{
    if (m_statusItem)
        m_statusItem->setTitle(text);
}

void AppDelegate::processUserNotification(const UserNotification &notification)
{
    const QString key = QLatin1String(SettingsKeys::kPlayingNotificationsKey);
    const UserDefaults &defaults = UserDefaults::standard();
    if (notification.userInfo.value(QLatin1String(UserNotification::kTypeKey))
            == QLatin1String(PlayerController::kPlayingNotificationType)
        && defaults.contains(key) && !defaults.boolForKey(key))
        return;
    UserNotificationCenter::defaultCenter().deliverNotification(notification);
}

StatusItem *AppDelegate::statusItem() const
{
    return m_statusItem.get();
}

QMenu *AppDelegate::statusMenu() const
{
    return m_statusMenu.get();
}

QAction *AppDelegate::quitAction() const
{
    return m_quitAction;
}

void AppDelegate::setUpStatusItem()
{
    if (!m_statusItem)
        m_statusItem = std::make_unique<SystemTrayStatusItem>();

    m_statusMenu = std::make_unique<QMenu>();
    m_quitAction = m_statusMenu->addAction(QString::fromLatin1(kQuitMenuTitle));
    connect(m_quitAction, &QAction::triggered, this, &AppDelegate::terminate);

    m_statusItem->setIcon(QIcon(QString::fromLatin1(kStatusIconResource)));
    m_statusItem->setToolTip(QStringLiteral("Trovine"));
    m_statusItem->setMenu(m_statusMenu.get());
    if (!m_statusItem->isAvailable()) {
        qCWarning(lcApp) << "No system tray is available in this session; Trovine keeps running"
                            " without its tray icon.";
    }
    m_statusItem->setVisible(true);
    qCInfo(lcStartup) << "Status item shown";
}

QString AppDelegate::applicationDocumentsDirectory()
{
    return m_localStoreStack->applicationDocumentsDirectory();
}

std::shared_ptr<const StoreModel> AppDelegate::managedObjectModel()
{
    return m_localStoreStack->managedObjectModel();
}

std::shared_ptr<LocalStore> AppDelegate::persistentStoreCoordinator()
{
    return m_localStoreStack->persistentStoreCoordinator();
}

std::shared_ptr<ManagedObjectContext> AppDelegate::managedObjectContext()
{
    return m_localStoreStack->managedObjectContext();
}
