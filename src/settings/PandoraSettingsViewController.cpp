#include "settings/PandoraSettingsViewController.h"

#include "model/SettingsKeys.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/ServiceHosts.h"
#include "platform/UserDefaults.h"
#include "platform/WebView.h"
#include "players/PandoraController.h"
#include "settings/LinkButtonStyle.h"
#include "settings/ProgressSpinner.h"
#include "settings/WebAddress.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/SystemFont.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTitlePixelSize = 18;
constexpr int kMessageHeight = 64;

} // namespace

PandoraSettingsViewController::PandoraSettingsViewController(QWidget *parent, PandoraController *bridge)
    : QWidget(parent)
    , m_givenBridge(bridge)
    , m_userNameTextField(new TextField(this))
    , m_passwordTextField(new SecureTextField(this))
    , m_signInButton(new QPushButton(QLatin1String(kConnectTitle), this))
    , m_errorTextView(new QTextEdit(this))
    , m_spinner(new ProgressSpinner(this))
    , m_adobeButton(new QPushButton(QStringLiteral("Pandora setup guide"), this))
{
    auto *title = new QLabel(QStringLiteral("Pandora"), this);
    title->setFont(SystemFont::font(kTitlePixelSize, true));
    auto *about = new QLabel(QStringLiteral("Sign in to your Pandora account to play your stations from Trovine."), this);
    about->setWordWrap(true);
    m_userNameTextField->setPlaceholderText(QStringLiteral("E-mail address"));
    m_passwordTextField->setPlaceholderText(QStringLiteral("Password"));
    m_spinner->setFixedSize(16, 16);
    // Wide enough for either title, so "Disconnect" is not cramped and the button keeps its size.
    const QFontMetrics metrics(m_signInButton->font());
    m_signInButton->setMinimumWidth(std::max(metrics.horizontalAdvance(QLatin1String(kConnectTitle)),
                                             metrics.horizontalAdvance(QLatin1String(kDisconnectTitle)))
                                    + 32);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("E-mail:"), m_userNameTextField);
    form->addRow(QStringLiteral("Password:"), m_passwordTextField);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_signInButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 32, 40, 32);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_errorTextView);
    layout->addStretch();
    layout->addWidget(m_adobeButton, 0, Qt::AlignHCenter);

    setFocusPolicy(Qt::ClickFocus);
    connect(m_signInButton, &QPushButton::clicked, this, &PandoraSettingsViewController::signInButtonSelected);
    connect(m_adobeButton, &QPushButton::clicked, this, &PandoraSettingsViewController::adobeButtonSelected);
    connect(m_passwordTextField, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });

    attachToBridge();
    if (const std::optional<QString> userName = PandoraController::username())
        m_userNameTextField->setText(*userName);
    // The keychain answers later: the answer fills the field unless the user typed meanwhile.
    auto fill = [field = QPointer<SecureTextField>(m_passwordTextField), this](const std::optional<QString> &password) {
        if (field && password && !m_passwordTyped)
            field->setText(*password);
    };
    if (const PandoraController *current = this->bridge())
        current->password(fill);
    else
        PandoraController::storedPassword(Keychain::standard(), fill);
    // A bridge made later (by turning Pandora on) announces its state: the pane then becomes
    // its delegate, before any sign-in it could report on.
    NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(PandoraController::kLoginStateChangedNotification), [this](const Notification &) {
            if (attachToBridge())
                updateForPandoraLogInState();
        });

    // The message is the page's text, shown as plain text (never as markup), centred.
    m_errorTextView->setReadOnly(true);
    m_errorTextView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_errorTextView->setAcceptRichText(false);
    m_errorTextView->setFrameShape(QFrame::NoFrame);
    m_errorTextView->setFixedHeight(kMessageHeight);
    m_errorTextView->viewport()->setAutoFillBackground(false);
    m_errorTextView->clear();
    m_errorTextView->setAlignment(Qt::AlignCenter);
    updateForPandoraLogInState();

    LinkButtonStyle::applyLinkButtonLook(m_adobeButton);
}

PandoraSettingsViewController::~PandoraSettingsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

PandoraController *PandoraSettingsViewController::bridge() const
{
    return m_givenBridge ? m_givenBridge : PandoraController::sharedControllerIfMade();
}

bool PandoraSettingsViewController::attachToBridge()
{
    PandoraController *current = bridge();
    if (!current || m_attachedBridge == current)
        return false;
    m_attachedBridge = current;
    current->setDelegate(this);
    return true;
}

void PandoraSettingsViewController::showEvent(QShowEvent *event)
{
    attachToBridge();
    updateForPandoraLogInState();
    QWidget::showEvent(event);
}

QUrl PandoraSettingsViewController::kAdobeURL()
{
    QUrl guide = ServiceHosts::url(ServiceHost::Website, QStringLiteral("/setup"));
    guide.setFragment(QStringLiteral("pandora"));
    return guide;
}

void PandoraSettingsViewController::fixFirstResponderStatus()
{
    ShortcutFocusRule::restore(isVisible() ? this : nullptr);
}

void PandoraSettingsViewController::signInButtonSelected()
{
    fixFirstResponderStatus();
    if (PandoraController *current = bridge(); current && current->pandoraReady()) {
        current->disconnectPandora();
        return;
    }
    // Connecting is turning Pandora on: with it off no sign-in page was ever loaded, and the
    // bridge signs in only once that page is ready. The bridge is made now if turning Pandora
    // on did not make it.
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);
    PandoraController &shared = m_givenBridge ? *m_givenBridge : PandoraController::sharedController();
    attachToBridge();
    if (!shared.webPlayerAvailable()) {
        // The press asks for the page all the same: a bridge made earlier without Pandora on (a
        // linked client's) has not told the user yet why it cannot have one.
        shared.prepareForLogIn();
        updateForPandoraLogInState();
        return;
    }
    switch (shared.loginState()) {
    case PandoraLoginState::Ready:
        signInNow();
        return;
    case PandoraLoginState::Attempting:
        return;
    case PandoraLoginState::Connected:
    case PandoraLoginState::Disconnected:
        break;
    }
    // The sign-in page is not ready yet: sign in once it is, or say so when it never comes.
    if (!shared.webView() || !shared.webView()->isLoading())
        shared.prepareForLogIn();
    // The first page of the run brings up the web engine, which may find only now that it
    // cannot start here.
    if (!shared.webPlayerAvailable()) {
        updateForPandoraLogInState();
        return;
    }
    m_signInPending = true;
    m_pageTimer.start(PandoraController::kSignInLoadTimeoutMs, false, this, [this] {
        if (!m_signInPending)
            return;
        m_signInPending = false;
        pandoraControllerLoginFailed(QLatin1String(PandoraController::kDefaultLoginFailedMessage));
    });
    showConnectionView();
}

void PandoraSettingsViewController::signInNow()
{
    m_signInPending = false;
    m_pageTimer.stop();
    PandoraController *current = bridge();
    if (!current)
        return;
    current->attemptLogin(m_userNameTextField->text(), m_passwordTextField->text());
    if (current->loginState() == PandoraLoginState::Attempting)
        showConnectionView();
    else
        hideConnectionView();
}

void PandoraSettingsViewController::showConnectionView()
{
    m_spinner->startAnimation();
    m_signInButton->setEnabled(false);
}

void PandoraSettingsViewController::hideConnectionView()
{
    m_spinner->stopAnimation();
    m_signInButton->setEnabled(true);
}

void PandoraSettingsViewController::setFieldsEnabled(bool enabled)
{
    m_userNameTextField->setEnabled(enabled);
    m_passwordTextField->setEnabled(enabled);
}

void PandoraSettingsViewController::updateForPandoraLogInState()
{
    const PandoraController *current = bridge();
    if (current && !current->webPlayerAvailable()) {
        m_signInPending = false;
        m_pageTimer.stop();
        setFieldsEnabled(false);
        m_signInButton->setText(QLatin1String(kConnectTitle));
        hideConnectionView();
        m_signInButton->setEnabled(false);
        showMessage(QLatin1String(kUnavailableMessage));
        return;
    }
    const PandoraLoginState state = current ? current->loginState() : PandoraLoginState::Disconnected;
    if (m_signInPending && state == PandoraLoginState::Ready) {
        signInNow();
        return;
    }
    // A press waiting for the sign-in page keeps its spinner until the page comes.
    if (m_signInPending && state == PandoraLoginState::Disconnected)
        return;
    if (state == PandoraLoginState::Connected) {
        m_signInPending = false;
        m_pageTimer.stop();
    }
    // While an attempt runs, everything stays as it is until its outcome.
    if (state == PandoraLoginState::Attempting)
        return;
    const bool connected = state == PandoraLoginState::Connected;
    setFieldsEnabled(!connected);
    m_signInButton->setText(QLatin1String(connected ? kDisconnectTitle : kConnectTitle));
    // Ready too: a press the bridge ignored before its page was ready leaves nothing turning.
    hideConnectionView();
}

void PandoraSettingsViewController::pandoraControllerLoginSucceeded()
{
    m_errorTextView->clear();
    m_signInButton->setEnabled(true);
    updateForPandoraLogInState();
}

void PandoraSettingsViewController::pandoraControllerLoginFailed(const QString &message)
{
    showMessage(message);
    hideConnectionView();
}

void PandoraSettingsViewController::showMessage(const QString &message)
{
    m_errorTextView->setPlainText(message);
    m_errorTextView->selectAll();
    m_errorTextView->setAlignment(Qt::AlignCenter);
    m_errorTextView->moveCursor(QTextCursor::Start);
}

void PandoraSettingsViewController::pandoraControllerLoginStateChanged()
{
    updateForPandoraLogInState();
}

void PandoraSettingsViewController::adobeButtonSelected()
{
    WebAddress::open(kAdobeURL());
}
