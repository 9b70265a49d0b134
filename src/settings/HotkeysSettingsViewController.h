#pragma once

#include "services/hotkeys/HotkeyType.h"

#include <QPointer>
#include <QWidget>

#include <array>

class HotkeyManager;
class QCheckBox;
class QPushButton;
struct Notification;

// The Hotkeys settings pane, made by the settings container on first use and kept for the run:
// one button per shortcut command showing its shortcut, the master switch of all shortcuts,
// and a reset to the bundled shortcuts.
//
// The pane owns no shortcut: the lists, the recording, the clash checks and the storage are
// HotkeyManager's. A click on a shortcut button asks the manager to record that command; the
// pane then only follows the manager's three notifications: "HotkeyManagerStartedRecording"
// (the clicked button reads "Type shortcut"), "HotkeyManagerStoppedRecording" (every title is
// read again from the lists) and "HotkeyManagerHotkeyTaken" (a clash sheet on the settings
// window). The system-wide button reads "ENABLE" while this session allows no global key grab.
//
// Hiding the pane (another pane chosen, the window closed) ends a running recording. The
// checkbox shows the stored "Hotkeys Enabled" (missing counts as on) and is its one writer.
// Main thread only.
class HotkeysSettingsViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr char kTypeShortcutTitle[] = "Type shortcut";
    static constexpr char kEnableTitle[] = "ENABLE";

    // `manager`: the shortcuts to show (not owned); null: HotkeyManager::sharedManager().
    explicit HotkeysSettingsViewController(QWidget *parent = nullptr, HotkeyManager *manager = nullptr);
    ~HotkeysSettingsViewController() override;

    // The button of `type`.
    QPushButton *hotkeyButton(HotkeyType type) const;
    QCheckBox *enableHotkeysButton() const { return m_enableHotkeysButton; }
    QPushButton *resetHotkeysButton() const { return m_resetButton; }
    QPushButton *currentlyRecordingButton() const { return m_currentlyRecordingButton; }

    // Sets each command's button title from the manager's lists (see the .cpp).
    void refreshHotkeyButtons();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    HotkeyManager &manager() const;
    void registerForNotifications();
    void recordingStarted();
    void recordingStopped();
    void recordingCanceled(const Notification &notification);
    void recordHotkey(QPushButton *sender);
    void enableHotkeysButtonSelected(bool checked);
    void resetHotkeysSelected();
    void showStoredSwitch();

    HotkeyManager *m_manager;
    // The eleven buttons, in command order (Play first, GlobalOpen last).
    std::array<QPushButton *, 11> m_buttons{};
    QCheckBox *m_enableHotkeysButton = nullptr;
    QPushButton *m_resetButton = nullptr;
    QPushButton *m_currentlyRecordingButton = nullptr; // one of the eleven, children of the pane
};
