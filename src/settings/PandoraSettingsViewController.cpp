#include "settings/PandoraSettingsViewController.h"

#include "model/SettingsKeys.h"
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
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kTitlePixelSize = 18;
constexpr int kMessageHeight = 64;

} // namespace

PandoraSettingsViewController::PandoraSettingsViewController(QWidget *parent, PandoraController *bridge)
    : QWidget(parent)
    , m_bridge(bridge ? *bridge : PandoraController::sharedController())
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

    m_bridge.setDelegate(this);
    if (const std::optional<QString> userName = m_bridge.username())
        m_userNameTextField->setText(*userName);
    // The keychain answers later: the answer fills the field unless the user typed meanwhile.
    m_bridge.password([field = QPointer<SecureTextField>(m_passwordTextField), this](const std::optional<QString> &password) {
        if (field && password && !m_passwordTyped)
            field->setText(*password);
    });
    updateForPandoraLogInState();

    // The message is the page's text, shown as plain text (never as markup), centred.
    m_errorTextView->setReadOnly(true);
    m_errorTextView->setTextInteractionFlags(Qt::NoTextInteraction);
    m_errorTextView->setAcceptRichText(false);
    m_errorTextView->setFrameShape(QFrame::NoFrame);
    m_errorTextView->setFixedHeight(kMessageHeight);
    m_errorTextView->viewport()->setAutoFillBackground(false);
    m_errorTextView->clear();
    m_errorTextView->setAlignment(Qt::AlignCenter);

    LinkButtonStyle::applyLinkButtonLook(m_adobeButton);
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
    if (m_bridge.pandoraReady()) {
        m_bridge.disconnectPandora();
        return;
    }
    // Connecting is turning Pandora on: with it off no sign-in page was ever loaded, and the
    // bridge signs in only once that page is ready.
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);
    switch (m_bridge.loginState()) {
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
    if (!m_bridge.webView() || !m_bridge.webView()->isLoading())
        m_bridge.prepareForLogIn();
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
    m_bridge.attemptLogin(m_userNameTextField->text(), m_passwordTextField->text());
    if (m_bridge.loginState() == PandoraLoginState::Attempting)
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
    const PandoraLoginState state = m_bridge.loginState();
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
    m_errorTextView->setPlainText(message);
    m_errorTextView->selectAll();
    m_errorTextView->setAlignment(Qt::AlignCenter);
    m_errorTextView->moveCursor(QTextCursor::Start);
    hideConnectionView();
}

void PandoraSettingsViewController::pandoraControllerLoginStateChanged()
{
    updateForPandoraLogInState();
}

void PandoraSettingsViewController::adobeButtonSelected()
{
    WebAddress::open(kAdobeURL());
}
