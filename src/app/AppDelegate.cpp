/*
 * Starts the program, holds its shared state and ends it. The constructor registers the delegate
 * with the providers the lower floors ask; launch then registers the settings, makes the shared
 * controllers, the status item and the windows, and last hooks up the observers that use them.
 * Quitting passes through saveChanges(), which either leads to a question for the user or just
 * logs a failure, and then through aboutToQuit into the termination steps. The m_launched and
 * m_terminated flags keep launch and termination from running twice, and the destructor takes back
 * the registrations that would outlive the object.
 */
#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/ControllerHotkeyReceiver.h"
#include "app/LastFMWindow.h"
#include "app/LaunchConnectionRule.h"
#include "app/LaunchLink.h"
#include "app/LocalStoreStack.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "app/StatusItemView.h"
#include "model/SettingsKeys.h"
#include "model/StringHelpers.h"
#include "platform/Alerts.h"
#include "platform/BundleResources.h"
#include "platform/ManagedObjectContext.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectContextProvider.h"
#include "platform/SleepMonitor.h"
#include "platform/SystemTrayStatusItem.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/AlbumPlaylistFile.h"
#include "players/PandoraController.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/SocketController.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/lastfm/LastFMController.h"
#include "settings/SettingsWindow.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSysInfo>

#include <csignal>

namespace {
// Set by the constructor and cleared by the destructor; it does not own the delegate.
AppDelegate *gInstance = nullptr;

// The value of PRETTY_HOSTNAME in a machine-info file (shell-style: quotes and backslashes
// may wrap the value), empty when it has none.
QString prettyHostName(const QString &path)
{
    // A file that is missing or cannot be read gives the same empty answer as one without the key,
    // so the caller can go on to its next source.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QByteArray prefix = "PRETTY_HOSTNAME=";
    // The first line with the key decides, even when its value is empty; later ones are not read.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        // Quotes come off before the backslashes are resolved, so an escaped quote inside the
        // value is kept. The size test leaves a value that is one lone quote as it is, since its
        // front and back are the same character.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QByteArray unescaped;
        // A backslash is dropped and the character after it taken literally: "Ann\"s PC" in the
        // file, quotes already off, becomes Ann"s PC. A backslash at the very end has nothing to
        // escape and is kept.
        for (qsizetype index = 0; index < value.size(); ++index) {
            if (value[index] == '\\' && index + 1 < value.size())
                ++index;
            unescaped += value[index];
        }
        return QString::fromUtf8(unescaped).trimmed();
    }
    return QString();
}
} // namespace

// An empty statusItem stays empty here; launch uses the item without a test after
// setupStatusItem(), so it must be set by the time that returns.
AppDelegate::AppDelegate(std::unique_ptr<StatusItem> statusItem, QObject *parent)
    : QObject(parent)
    , m_statusItem(std::move(statusItem))
    , m_link(std::make_unique<SocketControllerLink>())
    , m_pointer([] { return QCursor::pos(); })
    , m_localStoreStack(std::make_unique<LocalStoreStack>())
{
    // Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined; a second delegate would then take
    // over gInstance and the three registrations below.
    Q_ASSERT_X(!gInstance, "AppDelegate", "one application delegate per run");
    gInstance = this;
    ObjectContextProvider::setApplication(m_localStoreStack.get());
    ApplicationShell::setApplication(this);
    MainWindowNavigationProvider::setApplication(this);
    BundleResources::registerResources();
    // Covers quits that come straight from QCoreApplication::quit(), without a call to
    // terminate().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate()
{
    // Runs the steps if aboutToQuit never came, and does nothing if they already ran. It has to
    // come first, while the link and the status item still exist.
    applicationWillTerminate();
    // The manager was given a raw pointer to the receiver this object owns, so it must be cleared
    // before the members go. Like the checks below, the comparison leaves a registration alone
    // that someone else has replaced since.
    if (m_hotkeyReceiver && HotkeyManager::sharedManager().playbackReceiver() == m_hotkeyReceiver.get())
        HotkeyManager::sharedManager().setPlaybackReceiver(nullptr);
    if (m_statusItemView)
        m_statusItemView->setDelegate(nullptr);
    if (ApplicationShell::application() == this)
        ApplicationShell::setApplication(nullptr);
    if (MainWindowNavigationProvider::application() == this)
        MainWindowNavigationProvider::setApplication(nullptr);
    if (ObjectContextProvider::application() == m_localStoreStack.get())
        ObjectContextProvider::setApplication(nullptr);
    if (gInstance == this)
        gInstance = nullptr;
}

MainWindowNavigationItemType AppDelegate::mainWindowNavigationType() const
{
    // qobject_cast gives null both before the windows are made and for a widget of another class,
    // so both end in Search.
    if (const auto *window = qobject_cast<const MainWindow *>(m_mainWindow.get()))
        return window->mainViewController()->navigationType();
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
    // Must come before the icon is set: its fallback is a path inside these resources. The
    // constructor registers them too, for a delegate made without this call.
    BundleResources::registerResources();
    // Run from the build tree, no theme holds the icon: the resources' copy stands in.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationIconName),
                                                    QIcon(QString::fromLatin1(kApplicationIconResource))));
    // Trovine lives in the tray: closing its last window must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void AppDelegate::setLaunchLink(std::unique_ptr<LaunchLink> link)
{
    // The link is used without a null test at launch and on quitting, so an empty one must not be
    // passed.
    m_link = std::move(link);
}

void AppDelegate::setPointerSource(std::function<QPoint()> pointer)
{
    m_pointer = std::move(pointer);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call would make the windows again and connect the observers twice.
    if (m_launched)
        return;
    m_launched = true;
    m_terminated = false;
    // Comes before the controllers are made, so that they find the default settings in place.
    registerUserDefaults();
    // What a run that crashed left of the album handed to a player.
    AlbumPlaylistFile::remove();

    HotkeyManager &hotkeys = HotkeyManager::sharedManager();
    // The colour scheme hears the playback controller's first art.
    BackgroundSchemeController::sharedController();
    PlayerController::sharedController();
    // The playback shortcuts go to the controller from now on.
    m_hotkeyReceiver = std::make_unique<ControllerHotkeyReceiver>();
    hotkeys.setPlaybackReceiver(m_hotkeyReceiver.get());
    RemoteActionController::sharedController().setTargets(&SharedRemoteActionTargets::instance());
    LastFMController::sharedController();

    setupStatusItem();
    makeWindows();

    // The completion looks the controller up when it runs and passes null if there is none, rather
    // than making one from a callback.
    m_link->discoverHosts([this] {
        PlayerController *controller = PlayerController::sharedControllerIfMade();
        LaunchConnectionRule::run(*m_link, UserDefaults::standard(),
                                  controller ? controller->activePlayer().get() : nullptr);
    });

    // The Pandora web player loads its sign-in page only for users who turned Pandora on: it
    // brings the web engine in.
    prepareForPandoraLogIn();
    connect(&UserDefaults::standard(), &UserDefaults::keyChanged, this, [this](const QString &key) {
        if (key == QLatin1String(SettingsKeys::kEnablePandoraKey))
            prepareForPandoraLogIn();
    });

    // Needs makeWindows() to have run, because it connects to the panel window.
    registerForNotifications();
    followSleepAndActivation();
    // The handler is stored outside this object and may be called after it is gone; the QPointer
    // then reads null and the click is ignored.
    UserNotificationCenter::setActivationHandler([delegate = QPointer<AppDelegate>(this)](const QVariantMap &) {
        if (delegate)
            delegate->didActivateNotification();
    });

    qApp->installEventFilter(this);
    if (!m_statusItem->isAvailable()) {
        qCWarning(lcApp) << "No system tray is available in this session; the main window opens instead.";
        showMainWindow();
    }
}

void AppDelegate::prepareForPandoraLogIn()
{
    // The flag is set only once the setting holds true, so a call while it is off leaves the later
    // one free to prepare. After that, switching the setting off and on again does nothing here.
    if (m_pandoraPrepared || !UserDefaults::standard().holdsTrue(QLatin1String(SettingsKeys::kEnablePandoraKey)))
        return;
    m_pandoraPrepared = true;
    PandoraController::sharedController().prepareForLogIn();
}

void AppDelegate::makeWindows()
{
    m_mainWindow = std::make_unique<MainWindow>();

    m_panelWindow = std::make_unique<PanelWindow>();
    auto *panel = new PanelViewController(m_panelWindow.get());
    // The empty function means that a discovery started from the panel has no completion, so the
    // launch connection rule does not run again.
    panel->setHostDiscovery([this] { m_link->discoverHosts({}); });
    m_panelWindow->setContentView(panel);

    m_settingsWindow = std::make_unique<SettingsWindow>();
    const QStringList items = m_settingsWindow->itemIdentifiers();
    // constFirst() needs a list that is not empty.
    if (!items.isEmpty())
        m_settingsWindow->setSelectedItemIdentifier(items.constFirst());

    m_lastFMWindow = std::make_unique<LastFMWindow>();
}

void AppDelegate::registerForNotifications()
{
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kOpenPanelWindowNotification),
                                                    [this](const Notification &) { openPanel(); });
    connect(m_panelWindow.get(), &PanelWindow::resignedKey, this, &AppDelegate::panelWindowResigned);
    registerWindowCommands();
}

QString AppDelegate::computerName(const QString &machineInfoPath)
{
    // Each source is tried only when the one before gave an empty name; a pretty name of blanks
    // alone counts as empty because it was trimmed.
    QString name = prettyHostName(machineInfoPath);
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    if (name.isEmpty())
        name = QLatin1String(kDefaultHostName);
    return name;
}

void AppDelegate::registerUserDefaults()
{
    const QString path = BundleResources::path(QLatin1String(BundleResources::kDefaultsFileName));
    if (!QFile::exists(path))
        return;
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaultsFromFile(path);
    // Has to follow the file's registration, so that these two values replace entries of the same
    // name.
    defaults.registerDefaults({{QLatin1String(SocketController::kHostNameKey), computerName()},
                               {QLatin1String(kRandomIDKey), StringHelpers::randomStringWithLength(kRandomIDLength)}});
}

// No value means that nothing is left to save: no context, no changes, or a save that worked. A
// failed save always returns a value, even if its text is empty, so callers must test the optional
// and not the string.
std::optional<QString> AppDelegate::saveChanges(bool openStore)
{
    // A store nobody opened holds no changes: opening it now could only bring up its alert.
    if (!openStore && !m_localStoreStack->hasBuiltContext())
        return std::nullopt;
    const std::shared_ptr<ManagedObjectContext> context = managedObjectContext();
    if (!context || !context->hasChanges())
        return std::nullopt;
    QString error;
    if (context->save(&error))
        return std::nullopt;
    return error;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    const std::optional<QString> error = saveChanges(true);
    if (!error)
        return TerminateNow;
    // The error's presentation offers no remedy, so the question always follows it.
    Alerts::show(QStringLiteral("Trovine"), *error);
    Alert question;
    question.title = tr(kQuitQuestionMessage, "Quit without saves error question message");
    question.message = tr(kQuitQuestionInfo, "Quit without saves error question info");
    // The order matters: the reply is the button's index, and only 0, "Quit anyway", ends the
    // program. Any other answer keeps it running.
    question.buttons = {tr(kQuitAnywayButton, "Quit anyway button title"), tr(kCancelButton, "Cancel button title")};
    return Alerts::show(question) == 0 ? TerminateNow : TerminateCancel;
}

void AppDelegate::saveAction()
{
    if (const std::optional<QString> error = saveChanges(true))
        Alerts::show(QStringLiteral("Trovine"), *error);
}

QUndoStack *AppDelegate::windowWillReturnUndoManager(QWidget *) const
{
    return nullptr;
}

void AppDelegate::terminate()
{
    // quit() leads to aboutToQuit, which runs applicationWillTerminate(); a cancelled check leaves
    // the timers, the tray icon and the link untouched.
    if (applicationShouldTerminate() == TerminateNow)
        QCoreApplication::quit();
}

void AppDelegate::terminateWithoutAsking()
{
    // Passing false keeps a store nobody opened closed, and a failure goes to the log because no
    // one may be there to answer an alert.
    if (const std::optional<QString> error = saveChanges(false))
        qCWarning(lcApp).noquote() << "The favourites could not be saved while quitting:" << *error;
    QCoreApplication::quit();
}

void AppDelegate::quitOnTerminationSignals()
{
    m_quitSignals = std::make_unique<UnixSignalWatcher>(QList<int>{SIGTERM, SIGINT});
    connect(m_quitSignals.get(), &UnixSignalWatcher::signalReceived, this, &AppDelegate::terminateWithoutAsking);
}

void AppDelegate::applicationWillTerminate()
{
    // Before a launch there is nothing to undo. The second flag matters because aboutToQuit and
    // the destructor both lead here.
    if (!m_launched || m_terminated)
        return;
    m_terminated = true;
    // Asks only for a controller that exists, so that quitting does not create one.
    if (PlayerController *controller = PlayerController::sharedControllerIfMade())
        controller->killAllTimers();
    // m_statusMenu is declared after m_statusItem and so is destroyed before it; taking the menu
    // off here keeps the item from holding a deleted one.
    if (m_statusItem) {
        m_statusItem->setVisible(false);
        m_statusItem->setMenu(nullptr);
    }
    m_link->disconnectFromHost(false);
    m_link->stopServer();
    // A player has read the album it was handed by now: its playlist file goes with us.
    AlbumPlaylistFile::remove();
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

PanelWindow *AppDelegate::panelWindow() const
{
    return m_panelWindow.get();
}

QWidget *AppDelegate::mainWindow() const
{
    // Null until launch has made the windows; the delegate keeps ownership, as with the other
    // window getters.
    return m_mainWindow.get();
}

SettingsWindow *AppDelegate::settingsWindow() const
{
    return m_settingsWindow.get();
}

LastFMWindow *AppDelegate::lastFMWindow() const
{
    return m_lastFMWindow.get();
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
    // The pointer can be empty, so callers test it before use, as saveChanges() does.
    return m_localStoreStack->managedObjectContext();
}
