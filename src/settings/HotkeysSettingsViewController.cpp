#include "settings/HotkeysSettingsViewController.h"

#include "model/SettingsKeys.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/hotkeys/HotkeyManager.h"
#include "views/controls/SystemFont.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePixelSize = 18;
constexpr int kButtonWidth = 170;

// The row label of each command, in command order.
constexpr const char *kRowLabels[] = {
    "Play / Pause", "Previous Track", "Next Track", "Volume Up", "Volume Down", "Mute", "Favorite",
    "Search",       "Settings",       "Quit",       "Show Trovine from anywhere",
};

int indexOf(HotkeyType type)
{
    return int(rawValue(type) - rawValue(HotkeyType::Play));
}

// The system-wide shortcut has no permission to ask for on Linux: the session either allows
// a key grab (X11) or has none to give (Wayland). The alert says so, in place of a
// permission path.
QString authorizationText()
{
    return QStringLiteral("System-wide shortcuts need an X11 session. On Wayland, add a shortcut in your desktop's "
                          "keyboard settings that runs \u201ctrovine\u201d: it brings Trovine forward. Then click this "
                          "ENABLE button again.");
}

} // namespace

HotkeysSettingsViewController::HotkeysSettingsViewController(QWidget *parent, HotkeyManager *manager)
    : QWidget(parent)
    , m_manager(manager)
    , m_enableHotkeysButton(new QCheckBox(QStringLiteral("Enable keyboard shortcuts"), this))
    , m_resetButton(new QPushButton(QStringLiteral("Reset to Defaults"), this))
{
    auto *title = new QLabel(QStringLiteral("Hotkeys"), this);
    title->setFont(SystemFont::font(kTitlePixelSize, true));
    auto *about = new QLabel(QStringLiteral("Click a shortcut, then press the keys you want for it."), this);
    about->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    for (HotkeyType type : kLocalHotKeyTypes) {
        const int index = indexOf(type);
        auto *label = new QLabel(QLatin1String(kRowLabels[index]), this);
        auto *button = new QPushButton(QStringLiteral("Not set"), this);
        button->setFixedWidth(kButtonWidth);
        // A click only: Space and Return must reach the recording, never press the button.
        button->setFocusPolicy(Qt::NoFocus);
        m_buttons[index] = button;
        connect(button, &QPushButton::clicked, this, [this, button] { recordHotkey(button); });
        grid->addWidget(label, index, 0, Qt::AlignRight);
        grid->addWidget(button, index, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(2, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_enableHotkeysButton);
    bottom->addStretch();
    bottom->addWidget(m_resetButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(about);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);

    connect(m_enableHotkeysButton, &QCheckBox::clicked, this, &HotkeysSettingsViewController::enableHotkeysButtonSelected);
    connect(m_resetButton, &QPushButton::clicked, this, &HotkeysSettingsViewController::resetHotkeysSelected);

    showStoredSwitch();
    refreshHotkeyButtons();
    registerForNotifications();
}

HotkeysSettingsViewController::~HotkeysSettingsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

HotkeyManager &HotkeysSettingsViewController::manager() const
{
    return m_manager ? *m_manager : HotkeyManager::sharedManager();
}

QPushButton *HotkeysSettingsViewController::hotkeyButton(HotkeyType type) const
{
    return m_buttons[indexOf(type)];
}

void HotkeysSettingsViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(HotkeyManager::kStartedRecordingNotification),
                       [this](const Notification &) { recordingStarted(); });
    center.addObserver(this, QLatin1String(HotkeyManager::kStoppedRecordingNotification),
                       [this](const Notification &) { recordingStopped(); });
    center.addObserver(this, QLatin1String(HotkeyManager::kHotkeyTakenNotification),
                       [this](const Notification &notification) { recordingCanceled(notification); });
}

void HotkeysSettingsViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        showStoredSwitch();
}

void HotkeysSettingsViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising the window is no leaving of the pane.
    if (!event->spontaneous())
        manager().stopRecording();
}

void HotkeysSettingsViewController::showStoredSwitch()
{
    m_enableHotkeysButton->setChecked(HotkeyManager::storedHotkeysEnabled().value_or(true));
}

// The local list gives the ten in-application commands, the global list the system-wide one
// (or "ENABLE" while no grab is possible). Entries of no command, a GlobalOpen entry in the
// local list and other entries in the global list change nothing; a command listed twice
// shows its last entry; a command missing keeps the title it had.
void HotkeysSettingsViewController::refreshHotkeyButtons()
{
    HotkeyManager &hotkeys = manager();
    for (const HotkeyPtr &hotkey : hotkeys.localHotkeys()) {
        const std::optional<HotkeyType> type = hotkeyTypeFromRawValue(hotkey->type());
        if (!type || *type == HotkeyType::GlobalOpen)
            continue;
        hotkeyButton(*type)->setText(hotkey->text());
    }
    for (const HotkeyPtr &hotkey : hotkeys.globalHotkeys()) {
        if (hotkey->type() != rawValue(HotkeyType::GlobalOpen))
            continue;
        hotkeyButton(HotkeyType::GlobalOpen)
            ->setText(hotkeys.accessibilityEnabled() ? hotkey->text() : QLatin1String(kEnableTitle));
    }
}

void HotkeysSettingsViewController::recordingStarted()
{
    if (m_currentlyRecordingButton)
        m_currentlyRecordingButton->setText(QLatin1String(kTypeShortcutTitle));
    else
        manager().stopRecording();
}

void HotkeysSettingsViewController::recordingStopped()
{
    refreshHotkeyButtons();
}

void HotkeysSettingsViewController::recordingCanceled(const Notification &notification)
{
    const QVariant type = notification.userInfo.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return;
    QWidget *settingsWindow = window();
    if (!settingsWindow || !settingsWindow->isVisible())
        return;
    Alert alert;
    if (type.toString() == QLatin1String("system")) {
        alert.title = QStringLiteral("Keybind Already In Use By System");
        alert.message = QStringLiteral("The keybinding you selected is associated with a system function. Please "
                                       "choose a different combination.");
    } else {
        alert.title = QStringLiteral("Keybind Already In Use");
        alert.message = QStringLiteral("The keybinding you selected is already in use. Please change that shortcut or "
                                       "choose a different combination.");
    }
    alert.sheetWindow = settingsWindow;
    Alerts::showAsync(alert, this, [](int) {});
}

void HotkeysSettingsViewController::recordHotkey(QPushButton *sender)
{
    HotkeyManager &hotkeys = manager();
    if (sender == hotkeyButton(HotkeyType::GlobalOpen)) {
        if (!hotkeys.accessibilityEnabled()) {
            // What stands for the permission here is whether the session lets a grab in (an X
            // server that answers), which is found by trying again, not granted: a retry that
            // succeeds is the "ENABLE" step below.
            hotkeys.refreshGlobalListener();
            if (hotkeys.accessibilityEnabled()) {
                refreshHotkeyButtons();
                return;
            }
            Alert alert;
            alert.title = QStringLiteral("Authorization Required");
            alert.message = authorizationText();
            alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
            if (Alerts::show(alert) == 0)
                manager().showAccessibilityPrompt();
            return;
        }
        if (sender->text() == QLatin1String(kEnableTitle)) {
            hotkeys.refreshGlobalListener();
            refreshHotkeyButtons();
            return;
        }
    }
    m_currentlyRecordingButton = sender;
    for (HotkeyType type : kLocalHotKeyTypes) {
        if (hotkeyButton(type) == sender) {
            hotkeys.startRecording(type);
            return;
        }
    }
}

void HotkeysSettingsViewController::enableHotkeysButtonSelected(bool checked)
{
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kHotkeysEnabledKey), checked);
    manager().setHotkeysEnabled(checked);
}

// The confirmation comes in a later turn of the main loop, once the click is handled. The
// reset goes on if the pane is gone meanwhile, and is saved: the lists in memory alone would
// give way to the stored ones at the next start.
void HotkeysSettingsViewController::resetHotkeysSelected()
{
    manager().stopRecording();
    QPointer<HotkeysSettingsViewController> pane(this);
    QPointer<HotkeyManager> hotkeys(&manager());
    MainThread::post([pane, hotkeys] {
        Alert alert;
        alert.title = QStringLiteral("Reset shortcuts to defaults?");
        alert.message = QStringLiteral("This action cannot be undone.");
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Reset")};
        // Only "Reset" resets: closing the alert without a choice is no consent.
        if (Alerts::show(alert) != 1 || !hotkeys)
            return;
        hotkeys->resetHotkeys();
        hotkeys->saveHotkeys();
        if (pane)
            pane->refreshHotkeyButtons();
    });
}
