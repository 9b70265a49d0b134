#pragma once

#include "settings/LoginItem.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class ProgressSpinner;
class TextField;

// The General settings pane, both halves in one class:
//   - start at login, the menu-bar text, the two kinds of notifications, the Dock-icon
//     setting, the three services, the version, share and the go button (opens the panel);
//   - the remote-control group: this machine's name on the link, the server pop-up ("Local"
//     or "Disconnect", then the discovered servers), serving ("Control Mac"), auto-connect,
//     remote activity, and a spinner while a link attempt runs.
// Every choice is written at once to the user defaults or handed to a shared controller; the
// pane keeps no settings of its own. The "Startup Launch" box follows the autostart entry
// (read when the pane is made and at every appearance) and the key is written to agree.
//
// Focus rule (fixFirstResponderStatus): the pane takes the focus from the name field and the
// shortcuts go back to "Hotkeys Enabled". It runs first in the box and button actions listed
// with each, when any window of the application is deactivated, and when any combo box of the
// application is about to show its list. Appear and disappear are the pane's show and hide.
// Main thread only.
class GeneralSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr char kShareText[] = "Try out Trovine, the next generation music control app.";
    static constexpr char kLocalItem[] = "Local";
    static constexpr char kDisconnectItem[] = "Disconnect";

    // `loginItem` is where "Startup Launch" registers (the real autostart entry by default).
    explicit GeneralSettingsViewController(QWidget *parent = nullptr, const LoginItem &loginItem = LoginItem());
    ~GeneralSettingsViewController() override;

    QComboBox *hostPopUpButton() const { return m_hostPopUpButton; }
    TextField *hostNameTextField() const { return m_hostNameTextField; }
    QCheckBox *startupLaunchButton() const { return m_startupLaunchButton; }
    QCheckBox *showArtistSongButton() const { return m_showArtistSongButton; }
    QCheckBox *showNotificationsButton() const { return m_showNotificationsButton; }
    QCheckBox *showFavoriteNotificationsButton() const { return m_showFavoriteNotificationsButton; }
    QCheckBox *controlMacButton() const { return m_controlMacButton; }
    QCheckBox *autoConnectButton() const { return m_autoConnectButton; }
    QCheckBox *remoteActivityButton() const { return m_remoteActivityButton; }
    QCheckBox *enableiTunesButton() const { return m_enableiTunesButton; }
    QCheckBox *enableSpotifyButton() const { return m_enableSpotifyButton; }
    QCheckBox *enablePandoraButton() const { return m_enablePandoraButton; }
    QCheckBox *showDockIconButton() const { return m_showDockIconButton; }
    QPushButton *shareButton() const { return m_shareButton; }
    QPushButton *goButton() const { return m_goButton; }
    ProgressSpinner *socketProgressIndicator() const { return m_socketProgressIndicator; }
    QLabel *versionLabel() const { return m_versionLabel; }
    // The share menu, made on the first press of the share button.
    QMenu *shareMenu() const { return m_shareMenu; }

    // "Version: X (B)".
    static QString versionText();

    void fixFirstResponderStatus();

    // Remote-control group.
    void updateHosts();
    void updateHostsList();
    void updateHostName();
    void updateControlMacButton();
    void updateSocketProgressIndicator();
    void socketClientConnecting();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void registerForNotifications();
    void viewWillAppear();
    void viewWillDisappear();
    QCheckBox *box(const QString &title, const char *key);
    void plainBoxSelected(QCheckBox *sender, const char *key);
    void startupLaunchButtonSelected();
    void enableMusicServiceButtonSelected(QCheckBox *sender);
    void shareButtonSelected();
    void goButtonSelected();
    void popUpItemSelected(int index);
    void controlMacButtonSelected();
    void showStartupLaunchState();

    LoginItem m_loginItem;
    QComboBox *m_hostPopUpButton = nullptr;
    TextField *m_hostNameTextField = nullptr;
    QCheckBox *m_startupLaunchButton = nullptr;
    QCheckBox *m_showArtistSongButton = nullptr;
    QCheckBox *m_showNotificationsButton = nullptr;
    QCheckBox *m_showFavoriteNotificationsButton = nullptr;
    QCheckBox *m_controlMacButton = nullptr;
    QCheckBox *m_autoConnectButton = nullptr;
    QCheckBox *m_remoteActivityButton = nullptr;
    QCheckBox *m_enableiTunesButton = nullptr;
    QCheckBox *m_enableSpotifyButton = nullptr;
    QCheckBox *m_enablePandoraButton = nullptr;
    QCheckBox *m_showDockIconButton = nullptr;
    QPushButton *m_shareButton = nullptr;
    QPushButton *m_goButton = nullptr;
    ProgressSpinner *m_socketProgressIndicator = nullptr;
    QLabel *m_versionLabel = nullptr;
    QMenu *m_shareMenu = nullptr;
};
