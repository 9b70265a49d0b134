/*
 * Shows one of two faces, connected or not, and keeps no flag for it: updateUI reads the state
 * afresh from LastFMController and UserDefaults. It runs at the end of construction, when the pane
 * is shown and on each connection notification. The connect and disconnect buttons change no
 * widget themselves; one posts a request for the sign-in window, the other calls the controller,
 * and the redraw follows from the notification.
 */
#include "settings/LastFMSettingsViewController.h"

#include "model/SettingsKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/lastfm/LastFMController.h"
#include "settings/LinkButtonStyle.h"
#include "views/controls/SystemFont.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePixelSize = 18;

} // namespace

LastFMSettingsViewController::LastFMSettingsViewController(QWidget *parent)
    : QWidget(parent)
    , m_connectButton(new QPushButton(QStringLiteral("Connect to Last.fm"), this))
    , m_disconnectButton(new QPushButton(QStringLiteral("Disconnect"), this))
    , m_userNameLabel(new QLabel(this))
    , m_connectedMessageView(new QLabel(QStringLiteral("Trovine is connected to your Last.fm account:"), this))
    , m_scrobbleButton(new QCheckBox(QStringLiteral("Scrobble the songs you play"), this))
{
    auto *title = new QLabel(QStringLiteral("Last.fm"), this);
    title->setFont(SystemFont::font(kTitlePixelSize, true));
    auto *about = new QLabel(QStringLiteral("Connect your Last.fm account to keep a record of what you listen to."), this);
    about->setWordWrap(true);
    m_userNameLabel->setFont(SystemFont::font(15, true));
    // QLabel would otherwise guess the format, and a name containing markup such as <b> would be
    // rendered instead of shown as written.
    m_userNameLabel->setTextFormat(Qt::PlainText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(about);
    layout->addSpacing(8);
    layout->addWidget(m_connectedMessageView);
    layout->addWidget(m_userNameLabel);
    layout->addWidget(m_scrobbleButton);
    layout->addWidget(m_connectButton, 0, Qt::AlignLeft);
    layout->addWidget(m_disconnectButton, 0, Qt::AlignLeft);
    layout->addStretch();

    // The connect button keeps its look while pressed; both titles take the link colour.
    m_connectButton->setFlat(true);
    LinkButtonStyle::applyLinkColor(m_connectButton);
    LinkButtonStyle::applyLinkColor(m_disconnectButton);

    connect(m_connectButton, &QPushButton::clicked, this, &LastFMSettingsViewController::connectButtonSelected);
    connect(m_disconnectButton, &QPushButton::clicked, this, &LastFMSettingsViewController::disconnectButtonSelected);
    connect(m_scrobbleButton, &QCheckBox::clicked, this, &LastFMSettingsViewController::scrobbleButtonSelected);
    // The callback holds a bare pointer to the pane, so the registration must not outlive it; the
    // destructor removes it under the same key, this.
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(LastFMController::kLastFMConnectionChangedNotification),
        [this](const Notification &) { updateUI(); });
    // Comes last because it touches every widget made above; until it runs, both the connect and
    // the disconnect button would count as visible.
    updateUI();
}

LastFMSettingsViewController::~LastFMSettingsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QColor LastFMSettingsViewController::kConnectButtonTextColor()
{
    return LinkButtonStyle::linkColor();
}

void LastFMSettingsViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; only a show made by the application redraws.
    if (!event->spontaneous())
        updateUI();
}

// Connect and disconnect are never visible together. Not connected: only the connect button is
// left below the introduction, the name is emptied and the stored settings are not read.
// Connected: the message, name, scrobbling box and disconnect button appear, then the two settings
// are filled in.
void LastFMSettingsViewController::updateUI()
{
    const bool connected = LastFMController::sharedController().connected();
    m_disconnectButton->setVisible(connected);
    m_connectButton->setVisible(!connected);
    m_connectedMessageView->setVisible(connected);
    m_userNameLabel->setVisible(connected);
    // The name is set below only when a string is stored, so without this the previous account's
    // name could reappear at the next connection.
    if (!connected)
        m_userNameLabel->clear();
    m_scrobbleButton->setVisible(connected);
    if (!connected)
        return;
    const UserDefaults &defaults = UserDefaults::standard();
    const QVariant userName = defaults.object(QLatin1String(LastFMController::kLastFMUserNameKey));
    // A missing name or a value of another type leaves the label as it is.
    if (userName.typeId() == QMetaType::QString)
        m_userNameLabel->setText(userName.toString());
    const QString scrobbleKey = QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey);
    // With no stored boolean the box keeps the state it has, which is unchecked in a new pane.
    // setChecked does not emit clicked, so scrobbleButtonSelected does not run from here.
    if (defaults.holdsBool(scrobbleKey))
        m_scrobbleButton->setChecked(defaults.boolForKey(scrobbleKey));
}

void LastFMSettingsViewController::connectButtonSelected()
{
    NotificationCenter::defaultCenter().post(QLatin1String(kOpenLastFMWindowNotification));
}

void LastFMSettingsViewController::disconnectButtonSelected()
{
    // The controller announces the change; updateUI runs on it.
    LastFMController::sharedController().disconnect();
}

void LastFMSettingsViewController::scrobbleButtonSelected(bool checked)
{
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey), checked);
    // Switching off also ends the controller's timer, after the setting is stored; switching on
    // only stores the setting.
    if (!checked)
        LastFMController::sharedController().killScrobbleTimer();
}
