#pragma once

// Settings: the settings window and its panes (General, Pandora, Last.fm,
// Shortcuts, Help), which write the user defaults the floors below read.

#include "views/results/ShellNotificationNames.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

class GeneralSettingsViewController;
class HelpSettingsViewController;
class HotkeysSettingsViewController;
class LastFMSettingsViewController;
class PandoraSettingsViewController;

// The content of the settings window: it holds one settings pane at a time. Each toolbar item
// of the window names a pane by its identifier; choosing an item puts that pane in place. A
// pane is made the first time it is needed (General when the container is made) and kept,
// with everything typed into it, until the container goes.
//
// Only the chosen pane is shown; a swap hides the old pane and shows the new one (their
// disappear and appear steps), and never changes the container's size: it is fixed to fit
// the largest pane (kPaneSize). "ShowPandoraSettingsLogIn" puts the Pandora pane in place
// whatever pane is current (the shell shows the window and checks the toolbar item).
// Main thread only.
class SettingsViewController : public QWidget
{
    Q_OBJECT

public:
    // Raw values are the case names, and the identifiers of the window's toolbar items.
    enum class SettingsToolbarIdentifier { General, LastFM, Hotkeys, Help, Pandora };

    static constexpr const char *kShowPandoraSettingsLogInNotification = ShellNotificationNames::kShowPandoraSettingsLogIn;
    static constexpr QSize kPaneSize{640, 460};

    // The identifier whose raw value is exactly `rawValue` (whole text, case-sensitive).
    static std::optional<SettingsToolbarIdentifier> toolbarIdentifier(const QString &rawValue);
    static QString rawValue(SettingsToolbarIdentifier identifier);

    explicit SettingsViewController(QWidget *parent = nullptr);
    ~SettingsViewController() override;

    SettingsToolbarIdentifier selectedToolbarItemIdentifier() const { return m_selectedIdentifier; }
    GeneralSettingsViewController *generalViewController() const;
    LastFMSettingsViewController *lastFMViewController() const;
    HotkeysSettingsViewController *hotkeysViewController() const;
    HelpSettingsViewController *helpViewController() const;
    PandoraSettingsViewController *pandoraViewController() const;
    // The pane now in place.
    QWidget *selectedToolbarItemView() const { return m_selectedView; }

    // The action of every toolbar item: an identifier that names no pane, or the current
    // pane, changes nothing.
    void toolbarItemSelected(const QString &itemIdentifier);
    // Observer of "ShowPandoraSettingsLogIn".
    void showPandoraLogInSettings();

private:
    void selectItemWithIdentifier(SettingsToolbarIdentifier identifier);
    QWidget *pane(SettingsToolbarIdentifier identifier);

    SettingsToolbarIdentifier m_selectedIdentifier = SettingsToolbarIdentifier::General;
    QPointer<QWidget> m_panes[5];
    QPointer<QWidget> m_selectedView;
};
