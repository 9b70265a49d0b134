#pragma once

#include "platform/Scheduler.h"
#include "players/PandoraControllerDelegate.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class PandoraController;
class ProgressSpinner;
class QLabel;
class QPushButton;
class QTextEdit;
class SecureTextField;
class TextField;

// The Pandora settings pane: signs the hidden Pandora web player in to an account, or out. It
// shows the stored account (the password when the keychain answers, unless the user typed
// into the field meanwhile), a sign-in button titled by the login state, a spinner while a
// sign-in started here runs, the message of a failed sign-in (plain text) and a button to the
// setup guide's Pandora section. The pane stores nothing: the bridge (PandoraController) does
// the sign-in and reports back to the pane, its delegate from the pane's making on, or from
// the bridge's making when that comes later. The pane makes the run's bridge only when Connect
// is pressed (it brings up the web engine); until then it shows the stored account and
// Disconnected. Where the bridge has no web player, the pane says Pandora is unavailable and
// offers no sign-in. Main thread only.
class PandoraSettingsViewController : public QWidget, public PandoraControllerDelegate
{
    Q_OBJECT

public:
    static constexpr char kConnectTitle[] = "Connect";
    static constexpr char kDisconnectTitle[] = "Disconnect";
    static constexpr char kUnavailableMessage[] =
        "Pandora is unavailable: Trovine cannot show web pages in this session.";

    // `bridge` null: the shared bridge, once made.
    explicit PandoraSettingsViewController(QWidget *parent = nullptr, PandoraController *bridge = nullptr);
    ~PandoraSettingsViewController() override;

    // The setup guide's Pandora section: there is no browser plug-in to download on Linux.
    static QUrl kAdobeURL();

    TextField *userNameTextField() const { return m_userNameTextField; }
    SecureTextField *passwordTextField() const { return m_passwordTextField; }
    QPushButton *signInButton() const { return m_signInButton; }
    QTextEdit *errorTextView() const { return m_errorTextView; }
    ProgressSpinner *spinner() const { return m_spinner; }
    QPushButton *adobeButton() const { return m_adobeButton; }

    void pandoraControllerLoginSucceeded() override;
    void pandoraControllerLoginFailed(const QString &message) override;
    void pandoraControllerLoginStateChanged() override;

    void updateForPandoraLogInState();
    void fixFirstResponderStatus();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The bridge given, else the run's one once made; null before that.
    PandoraController *bridge() const;
    // Becomes the delegate of bridge() when there is one and it is not yet; true when it just did.
    bool attachToBridge();
    void showMessage(const QString &message);
    void signInButtonSelected();
    void adobeButtonSelected();
    void signInNow();
    void showConnectionView();
    void hideConnectionView();
    void setFieldsEnabled(bool enabled);

    PandoraController *m_givenBridge = nullptr;
    QPointer<PandoraController> m_attachedBridge;
    TextField *m_userNameTextField = nullptr;
    SecureTextField *m_passwordTextField = nullptr;
    QPushButton *m_signInButton = nullptr;
    QTextEdit *m_errorTextView = nullptr;
    ProgressSpinner *m_spinner = nullptr;
    QPushButton *m_adobeButton = nullptr;
    bool m_passwordTyped = false;
    // A press of Connect waits for the sign-in page; m_pageTimer bounds that wait.
    bool m_signInPending = false;
    Timer m_pageTimer;
};
