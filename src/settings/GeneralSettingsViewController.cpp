/*
 * Builds the general settings pane and ties its controls to the user defaults, the login item and
 * the shared link controller. The constructor fills each control from stored or live state before
 * it connects any signal, then registers for notifications and application events. From then on a
 * user's click runs a handler that writes a default or calls a controller, while notifications run
 * the update methods that copy the link's state back into the controls. Showing the pane refreshes
 * the login and link state, and hiding it commits the typed name. Handlers that write a default
 * and post a notification write first, so that an observer reading the default finds the new
 * value.
 */
#include "settings/GeneralSettingsViewController.h"

#include "model/ApplicationInfo.h"
#include "model/RemoteAction.h"
#include "model/SettingsKeys.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "settings/ProgressSpinner.h"
#include "settings/ShareItems.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/TextField.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

using namespace SettingsKeys;

// Notification names as plain text: the first four are observed in registerForNotifications(), the
// last two are posted by handlers below. Sender and observer meet only through the exact string,
// so a changed spelling breaks the connection without a compile error.
constexpr char kHostListDidChange[] = "SocketHostListDidChange";
constexpr char kServerConnectionChanged[] = "ServerConnectionChanged";
constexpr char kServerStateChanged[] = "SocketServerStateChanged";
constexpr char kClientConnectionStateChanged[] = "SocketClientConnectionStateChanged";
constexpr char kUpdateStatusItemFrame[] = "UpdateStatusItemFrame";
constexpr char kOpenPanelWindow[] = "OpenPanelWindow";

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

QString key(const char *name)
{
    return QLatin1String(name);
}

// The link controller as this pane uses it, in one place.
SocketController &link()
{
    return SocketController::sharedController();
}

} // namespace

// The login item is copied into a member because the default argument is a temporary that ends
// with the constructor call. Boxes made by box() already carry their stored state; the start-up
// and control boxes are made plain, since their state comes from the login item and the link and
// is loaded further down.
GeneralSettingsViewController::GeneralSettingsViewController(QWidget *parent, const LoginItem &loginItem)
    : QWidget(parent)
    , m_loginItem(loginItem)
    , m_hostPopUpButton(new QComboBox(this))
    , m_hostNameTextField(new TextField(this))
    , m_startupLaunchButton(new QCheckBox(QStringLiteral("Start Trovine at login"), this))
    , m_showArtistSongButton(box(QStringLiteral("Show artist and song in the tray"), kArtistSongMenuBarKey))
    , m_showNotificationsButton(box(QStringLiteral("Show now-playing notifications"), kPlayingNotificationsKey))
    , m_showFavoriteNotificationsButton(box(QStringLiteral("Show favourite notifications"), kFavoriteNotificationsKey))
    , m_controlMacButton(new QCheckBox(QStringLiteral("Allow control from other computers"), this))
    , m_autoConnectButton(box(QStringLiteral("Reconnect at start-up"), kAutoConnectKey))
    , m_remoteActivityButton(box(QStringLiteral("Show my name on remote activity"), kShowRemoteActivityKey))
    , m_enableiTunesButton(box(QStringLiteral("Music library"), kEnableITunesKey))
    , m_enableSpotifyButton(box(QStringLiteral("Spotify"), kEnableSpotifyKey))
    , m_enablePandoraButton(box(QStringLiteral("Pandora"), kEnablePandoraKey))
    , m_showDockIconButton(box(QStringLiteral("Show taskbar icon"), kShowDockIconKey))
    , m_shareButton(new QPushButton(QStringLiteral("Share Trovine\u2026"), this))
    , m_goButton(new QPushButton(QStringLiteral("Open Trovine"), this))
    , m_socketProgressIndicator(new ProgressSpinner(this))
    , m_versionLabel(new QLabel(this))
{
    // Layout: general choices and services on the left, the remote-control group on the right.
    auto *general = new QGroupBox(QStringLiteral("General"), this);
    auto *generalLayout = new QVBoxLayout(general);
    for (QCheckBox *checkBox : {m_startupLaunchButton, m_showArtistSongButton, m_showNotificationsButton,
                                m_showFavoriteNotificationsButton, m_showDockIconButton}) {
        checkBox->setParent(general);
        generalLayout->addWidget(checkBox);
    }
    // Linux desktops have no Dock: the box keeps its stored value for a shared settings file,
    // but there is nothing for it to change here (the windows keep their taskbar entries).
    m_showDockIconButton->setEnabled(false);
    auto *noDockLabel = new QLabel(QStringLiteral("Open windows always show in the taskbar."), general);
    noDockLabel->setEnabled(false);
    generalLayout->addWidget(noDockLabel);

    auto *services = new QGroupBox(QStringLiteral("Services"), this);
    auto *servicesLayout = new QVBoxLayout(services);
    for (QCheckBox *checkBox : {m_enableiTunesButton, m_enableSpotifyButton, m_enablePandoraButton}) {
        checkBox->setParent(services);
        servicesLayout->addWidget(checkBox);
    }

    auto *remote = new QGroupBox(QStringLiteral("Remote control"), this);
    // Made without a parent: remoteLayout adopts it below, as addRow() adopts serverRow. The
    // column and bottom layouts are taken over by the outer layout in the same way.
    auto *remoteForm = new QFormLayout;
    m_hostNameTextField->setParent(remote);
    auto *serverRow = new QHBoxLayout;
    m_hostPopUpButton->setParent(remote);
    m_socketProgressIndicator->setParent(remote);
    m_socketProgressIndicator->setFixedSize(16, 16);
    // The stretch of 1 gives the pop-up the spare width, while the spinner beside it keeps its
    // fixed size.
    serverRow->addWidget(m_hostPopUpButton, 1);
    serverRow->addWidget(m_socketProgressIndicator);
    remoteForm->addRow(QStringLiteral("Name:"), m_hostNameTextField);
    remoteForm->addRow(QStringLiteral("Control:"), serverRow);
    auto *remoteLayout = new QVBoxLayout(remote);
    remoteLayout->addLayout(remoteForm);
    for (QCheckBox *checkBox : {m_controlMacButton, m_autoConnectButton, m_remoteActivityButton}) {
        checkBox->setParent(remote);
        remoteLayout->addWidget(checkBox);
    }

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(general);
    left->addWidget(services);
    // The stretch at the end takes the spare height, so the groups stay at the top of the column.
    left->addStretch();
    columns->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(remote);
    right->addStretch();
    columns->addLayout(right, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_versionLabel);
    bottom->addStretch();
    bottom->addWidget(m_shareButton);
    bottom->addWidget(m_goButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addLayout(columns, 1);
    layout->addLayout(bottom);

    // The focus rule can take the focus here, away from the name field.
    setFocusPolicy(Qt::ClickFocus);

    // Loading: the name, each box's stored state, the version.
    m_hostNameTextField->setText(defaults().stringForKey(QLatin1String(SocketController::kHostNameKey)));
    showStartupLaunchState();
    // Shows whether the link is serving now, not what the stored key asks for.
    m_controlMacButton->setChecked(link().isServer());
    m_versionLabel->setText(versionText());
    // The pop-up shows the link as it stands from the start ("Local" or "Disconnect" and the
    // servers known so far): a discovery that never ends (no Avahi daemon) or finds nobody
    // would otherwise leave it blank.
    updateHosts();

    // The boxes are connected through clicked, which setChecked() does not emit. The methods that
    // set a box from stored or live state can therefore run at any time without setting off the
    // handler that writes that state.
    connect(m_startupLaunchButton, &QCheckBox::clicked, this, &GeneralSettingsViewController::startupLaunchButtonSelected);
    const QList<std::pair<QCheckBox *, const char *>> plainBoxes{
        {m_showArtistSongButton, kArtistSongMenuBarKey}, {m_showNotificationsButton, kPlayingNotificationsKey},
        {m_showFavoriteNotificationsButton, kFavoriteNotificationsKey}, {m_showDockIconButton, kShowDockIconKey},
        {m_autoConnectButton, kAutoConnectKey}, {m_remoteActivityButton, kShowRemoteActivityKey}};
    // One handler serves all the boxes that only store their state, each paired with its key. The
    // pair is copied into ordinary locals because lambdas could not capture structured bindings
    // before C++20. The taskbar box is in the list too, but while disabled it emits no click.
    for (const auto &[checkBox, boxKey] : plainBoxes) {
        QCheckBox *sender = checkBox;
        const char *name = boxKey;
        connect(sender, &QCheckBox::clicked, this, [this, sender, name] { plainBoxSelected(sender, name); });
    }
    // Each service box passes itself along, so that the shared handler can tell which key to
    // write.
    for (QCheckBox *service : {m_enableiTunesButton, m_enableSpotifyButton, m_enablePandoraButton})
        connect(service, &QCheckBox::clicked, this, [this, service] { enableMusicServiceButtonSelected(service); });
    connect(m_controlMacButton, &QCheckBox::clicked, this, &GeneralSettingsViewController::controlMacButtonSelected);
    // The share menu opens on the press, not on the release.
    connect(m_shareButton, &QPushButton::pressed, this, &GeneralSettingsViewController::shareButtonSelected);
    connect(m_goButton, &QPushButton::clicked, this, &GeneralSettingsViewController::goButtonSelected);
    // activated is emitted for a user's choice only. updateHosts() clears, refills and reselects
    // the pop-up, and with currentIndexChanged each refresh would itself connect or disconnect the
    // link.
    connect(m_hostPopUpButton, &QComboBox::activated, this, &GeneralSettingsViewController::popUpItemSelected);
    connect(m_hostNameTextField, &QLineEdit::returnPressed, this, &GeneralSettingsViewController::updateHostName);

    // Comes last because the callbacks use the controls set up above.
    registerForNotifications();
}

GeneralSettingsViewController::~GeneralSettingsViewController()
{
    // The observer callbacks capture this pane, so they have to be gone before it is. The event
    // filter needs no such step: Qt drops a destroyed filter object by itself.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Makes a box that starts in the state stored under boxKey. The state is read this once; a later
// change of the default from elsewhere does not reach the box while the pane lives.
QCheckBox *GeneralSettingsViewController::box(const QString &title, const char *boxKey)
{
    auto *checkBox = new QCheckBox(title, this);
    checkBox->setChecked(defaults().holdsOnSwitch(key(boxKey)));
    return checkBox;
}

// Version 2.1 with build 40, for example, gives "Version: 2.1 (40)".
QString GeneralSettingsViewController::versionText()
{
    return QStringLiteral("Version: ") % ApplicationInfo::applicationVersionNumber() % QStringLiteral(" (")
        % ApplicationInfo::applicationBuildNumber() % QStringLiteral(")");
}

// Both the host list and the server connection lead to updateHosts(), since the pop-up's content
// depends on the known hosts and on the current link. The pane is given as observer so that the
// destructor can remove all four registrations with one call.
void GeneralSettingsViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kHostListDidChange), [this](const Notification &) { updateHosts(); });
    center.addObserver(this, QLatin1String(kServerConnectionChanged), [this](const Notification &) { updateHosts(); });
    center.addObserver(this, QLatin1String(kServerStateChanged),
                       [this](const Notification &) { updateControlMacButton(); });
    center.addObserver(this, QLatin1String(kClientConnectionStateChanged),
                       [this](const Notification &) { socketClientConnecting(); });
    // Its window's deactivation and every combo box about to show its list, for the pane's
    // whole life.
    qApp->installEventFilter(this);
}

// Installed on the application object, so it sees the events of every object in the main thread
// and has to stay cheap. It only watches: returning false lets each event go on to its receiver.
bool GeneralSettingsViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The pane's own window losing its active state; other windows follow their own rule.
    if (event->type() == QEvent::WindowDeactivate && watched == window()) {
        fixFirstResponderStatus();
    } else if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // A combo box shows its list in a popup window of its own, a child of the box.
        auto *widget = static_cast<QWidget *>(watched);
        // Both conditions count: the popup is a window whose parent is a combo box, whereas a
        // combo box shown as part of a page is no window itself.
        if (widget->isWindow() && qobject_cast<QComboBox *>(widget->parentWidget()))
            fixFirstResponderStatus();
    }
    return false;
}

void GeneralSettingsViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Only a show made by the application counts as an appearance and starts a new
    // discovery.
    if (!event->spontaneous())
        viewWillAppear();
}

void GeneralSettingsViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // As with showing: minimising the window does not commit the name, but closing it or changing
    // to another pane does.
    if (!event->spontaneous())
        viewWillDisappear();
}

void GeneralSettingsViewController::viewWillAppear()
{
    // The autostart entry and the link can change while the pane is hidden, so both are read
    // afresh.
    showStartupLaunchState();
    updateHostsList();
    updateSocketProgressIndicator();
    updateControlMacButton();
}

void GeneralSettingsViewController::viewWillDisappear()
{
    // Commits a name that was typed without pressing Return.
    updateHostName();
}

// Passes the pane only while it is visible, and null otherwise, so that a hidden pane is not
// offered as the place for the focus.
void GeneralSettingsViewController::fixFirstResponderStatus()
{
    ShortcutFocusRule::restore(isVisible() ? this : nullptr);
}

void GeneralSettingsViewController::showStartupLaunchState()
{
    // The box shows whether the autostart entry is there; the key agrees with it.
    const bool registered = m_loginItem.isRegistered();
    m_startupLaunchButton->setChecked(registered);
    // Writes only when the key is absent or disagrees. If the key says true but the entry has been
    // deleted outside the application, the box goes off and the key becomes false.
    if (!defaults().holdsBool(key(kStartupLaunchKey)) || defaults().boolForKey(key(kStartupLaunchKey)) != registered)
        defaults().setBool(key(kStartupLaunchKey), registered);
}

// Stores the box's new state; by the time clicked arrives, isChecked() already holds it. The
// artist and song box also posts a notification, after the write.
void GeneralSettingsViewController::plainBoxSelected(QCheckBox *sender, const char *boxKey)
{
    fixFirstResponderStatus();
    defaults().setBool(key(boxKey), sender->isChecked());
    if (sender == m_showArtistSongButton)
        NotificationCenter::defaultCenter().post(QLatin1String(kUpdateStatusItemFrame));
}

// Stores the wish first and then tries to change the login item. On failure the box and the key
// both go back to the opposite value before the alert, so that neither claims a change that did
// not happen.
void GeneralSettingsViewController::startupLaunchButtonSelected()
{
    fixFirstResponderStatus();
    const bool enable = m_startupLaunchButton->isChecked();
    defaults().setBool(key(kStartupLaunchKey), enable);
    if (m_loginItem.setEnabled(enable))
        return;
    m_startupLaunchButton->setChecked(!enable);
    defaults().setBool(key(kStartupLaunchKey), !enable);
    Alerts::show(QStringLiteral("An Error Occured"), enable ? QStringLiteral("Unable to add to startup items")
                                                           : QStringLiteral("Unable to remove from startup items"));
}

// The box has already changed when this runs, so unticking the last service brings the alert. It
// is only a notice: the choice is stored all the same and the steps after it still run.
void GeneralSettingsViewController::enableMusicServiceButtonSelected(QCheckBox *sender)
{
    if (!m_enableiTunesButton->isChecked() && !m_enableSpotifyButton->isChecked() && !m_enablePandoraButton->isChecked())
        Alerts::show(QStringLiteral("No services selected"),
                     QStringLiteral("Please select at least one available application or you won't receive any "
                                    "results."));
    const char *serviceKey = sender == m_enableiTunesButton ? kEnableITunesKey
        : sender == m_enableSpotifyButton                   ? kEnableSpotifyKey
        : sender == m_enablePandoraButton                   ? kEnablePandoraKey
                                                            : nullptr;
    // The key stays null for a box that is none of the three, and then nothing is stored.
    if (serviceKey)
        defaults().setBool(key(serviceKey), sender->isChecked());
    NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
    SearchController::sharedController().clearSearchResults(false);
    // Built after the write above, so the linked computers receive the new state. It covers all
    // the services and not just the one clicked, including one that has no box in this pane.
    const QVariantMap payload{{QStringLiteral("iTunesAvailable"), defaults().holdsTrue(key(kEnableITunesKey))},
                              {QStringLiteral("SpotifyAvailable"), defaults().holdsTrue(key(kEnableSpotifyKey))},
                              {QStringLiteral("RdioAvailable"), defaults().holdsTrue(key(kEnableRdioKey))},
                              {QStringLiteral("PandoraAvailable"), defaults().holdsTrue(key(kEnablePandoraKey))}};
    link().broadcastMessage(RemoteActions::rawValue(RemoteAction::remoteSourceChanged), payload);
}

void GeneralSettingsViewController::shareButtonSelected()
{
    fixFirstResponderStatus();
    // Built on the first press and reused afterwards; the pane owns the menu.
    if (!m_shareMenu) {
        m_shareMenu = new QMenu(this);
        const ShareItems items{QString::fromUtf8(kShareText), ServiceHosts::baseUrl(ServiceHost::Website)};
        // The actions capture their own copy of items, because the local one ends with this block
        // long before an action is chosen.
        m_shareMenu->addAction(QStringLiteral("Copy"), this, [items] { items.copyToClipboard(); });
        m_shareMenu->addAction(QStringLiteral("E-mail"), this, [items] { items.email(); });
    }
    // Opens at the button's lower left corner. popup() returns at once, so the press handler does
    // not wait for a choice.
    m_shareMenu->popup(m_shareButton->mapToGlobal(QPoint(0, m_shareButton->height())));
}

void GeneralSettingsViewController::goButtonSelected()
{
    fixFirstResponderStatus();
    NotificationCenter::defaultCenter().post(QLatin1String(kOpenPanelWindow));
}

// --- Remote-control group

void GeneralSettingsViewController::updateHosts()
{
    const QString linkedTo = link().clientHostName();
    QStringList titles = link().hostList();
    titles.prepend(linkedTo.isEmpty() ? QLatin1String(kLocalItem) : QLatin1String(kDisconnectItem));
    m_hostPopUpButton->clear();
    m_hostPopUpButton->addItems(titles);
    const qsizetype linkedIndex = linkedTo.isEmpty() ? 0 : titles.indexOf(linkedTo);
    // indexOf() gives -1 when the linked host is not in the list, for example once it is no longer
    // discovered; row 0 is selected then.
    m_hostPopUpButton->setCurrentIndex(linkedIndex < 0 ? 0 : int(linkedIndex));
}

void GeneralSettingsViewController::popUpItemSelected(int index)
{
    // Row 0 means the same call under either title: back to this computer. The other rows are host
    // names, so their text is what to connect to.
    if (index <= 0)
        link().connectToSelf();
    else
        link().connectToHostName(m_hostPopUpButton->itemText(index));
}

// Only starts the search. The pop-up is refilled by updateHosts() when a host-list notification
// arrives.
void GeneralSettingsViewController::updateHostsList()
{
    link().discoverHosts();
}

// Runs on Return and when the pane is hidden. A name of nothing but spaces counts as empty and is
// not sent; any other text is passed on as typed, outer spaces included.
void GeneralSettingsViewController::updateHostName()
{
    const QString typed = m_hostNameTextField->text();
    if (!typed.trimmed().isEmpty()) {
        link().changeHostName(typed);
        return;
    }
    // An empty field goes back to the stored name. With no string stored it is left as it is.
    const QVariant stored = defaults().object(QLatin1String(SocketController::kHostNameKey));
    if (stored.typeId() == QMetaType::QString)
        m_hostNameTextField->setText(stored.toString());
}

void GeneralSettingsViewController::controlMacButtonSelected()
{
    fixFirstResponderStatus();
    const bool serve = m_controlMacButton->isChecked();
    defaults().setBool(key(kControlMacKey), serve);
    defaults().setBool(key(kWantServerKey), serve);
    if (serve) {
        // A refused start (the name is taken) must not leave a server wished for that the
        // box shows as off: the next start-up or leaving a server would start it. A start
        // that first ends a link serves a moment later: the wish stands.
        const bool refused = !link().isServer() && link().nameTaken();
        link().startServer();
        if (refused) {
            defaults().setBool(key(kControlMacKey), false);
            defaults().setBool(key(kWantServerKey), false);
        }
    } else {
        link().stopServer(true);
    }
    // The click has already changed the box, so it is set again from the link. After a refused
    // start it goes back to off.
    updateControlMacButton();
}

void GeneralSettingsViewController::updateControlMacButton()
{
    m_controlMacButton->setChecked(link().isServer());
}

// Follows the link's current state instead of counting starts and stops, so it can be called at
// any time and in any order.
void GeneralSettingsViewController::updateSocketProgressIndicator()
{
    if (link().connecting())
        m_socketProgressIndicator->startAnimation();
    else
        m_socketProgressIndicator->stopAnimation();
}

// The control box is read again here as well, because a start that first has to end a link begins
// to serve only after controlMacButtonSelected() has returned.
void GeneralSettingsViewController::socketClientConnecting()
{
    updateSocketProgressIndicator();
    updateControlMacButton();
}
