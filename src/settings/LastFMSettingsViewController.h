#pragma once

#include <QColor>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// The Last.fm settings pane: whether a Last.fm session key is held, the connect and disconnect
// buttons, the account's name and the scrobbling box. Connecting asks the shell for the
// Last.fm window ("OpenLastFMWindow"); the pane then follows "LastFMConnectionChanged" (also
// while hidden) and redraws at each appearance. Main thread only.
class LastFMSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr char kOpenLastFMWindowNotification[] = "OpenLastFMWindow";

    explicit LastFMSettingsViewController(QWidget *parent = nullptr);
    ~LastFMSettingsViewController() override;

    static QColor kConnectButtonTextColor();

    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *disconnectButton() const { return m_disconnectButton; }
    QLabel *userNameLabel() const { return m_userNameLabel; }
    QWidget *connectedMessageView() const { return m_connectedMessageView; }
    QCheckBox *scrobbleButton() const { return m_scrobbleButton; }

    // Redraws the pane from LastFMController::connected() and the two stored settings.
    void updateUI();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void connectButtonSelected();
    void disconnectButtonSelected();
    void scrobbleButtonSelected(bool checked);

    QPushButton *m_connectButton = nullptr;
    QPushButton *m_disconnectButton = nullptr;
    QLabel *m_userNameLabel = nullptr;
    QWidget *m_connectedMessageView = nullptr;
    QCheckBox *m_scrobbleButton = nullptr;
};
