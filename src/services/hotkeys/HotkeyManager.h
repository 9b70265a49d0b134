#pragma once

// Services: the global and local shortcuts (hotkeys/), scrobbling to Last.fm (lastfm/) and the
// usage reports (reporting/). Shortcuts: this manager.

#include "platform/LocalKeyMonitor.h"
#include "services/hotkeys/Hotkey.h"
#include "services/hotkeys/HotkeyType.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ApplicationControl;
class GlobalKeyGrabber;
class HotkeyPlaybackReceiver;

// The keyboard shortcuts: three lists of shortcuts, the key monitors that run their commands,
// and the recording of a new shortcut for the hotkeys settings pane.
//
// Lists. The local list (eleven entries, one per HotkeyType, GlobalOpen included) acts while
// a Trovine window has the focus; the global list (one entry, GlobalOpen) acts from every
// program; the system list holds the desktop's own combinations, which no shortcut may take.
// They are loaded from the user default "Hotkeys" at creation and written back by
// saveHotkeys(), only as a set that passes its test (exactly one local entry per command,
// exactly one global entry); a set that fails is replaced, all three lists, by the bundled
// "Defaults.plist" (BundleResources), in memory only. Entries keep the order read or set.
// The key names of the recorded shortcuts come from the bundled "KeyCodes.plist" (key code
// in decimal -> name), read once at creation. Stored form: Hotkey.
//
// Monitors. The local monitor (LocalKeyMonitor) sees every key press of Trovine's windows; a
// press equal to a local entry (key code and normalised flags) runs the first such entry's
// command and is consumed, whatever the command then does; any other press reaches the
// window. The global monitor (GlobalKeyGrabber, X11 sessions only) holds the global list's
// GlobalOpen combinations while hotkeysEnabled and globalListenerActive are both true, and
// follows every change of the list and of the two switches; a grabbed press made while a
// Trovine window has the focus goes to the local handler, as the window would have had it.
// Entries whose type names no command are passed over by both.
//
// Commands: playback through the HotkeyPlaybackReceiver; the favourite through
// CoreDataController with the location Hotkey, then "NewTrackInfoAvailable"; the window
// commands as notifications the application shell carries out ("SelectSearchField",
// "SettingsButtonSelected", and "GlobalHotKeySelected" after the activation for GlobalOpen
// from another program); Quit and the local GlobalOpen (hide) through ApplicationControl.
//
// Recording. startRecording(type) arms the capture of the next key press of a Trovine
// window. Escape ends it; a key without a name ends it; a combination of the system list
// posts "HotkeyManagerHotkeyTaken" {"type": "system"}, one another command has {"type":
// "application"}, and the recording ends with the lists unchanged; otherwise the new record
// replaces its command's entry (GlobalOpen's in both lists), the recording ends and the
// lists are saved. Every end posts "HotkeyManagerStoppedRecording", after the lists changed
// and before they are saved, with recordedHotkey and recordingHotkeyType already cleared.
//
// Everything happens on the main thread, and every notification is posted there, with no
// object, on the default centre.
class HotkeyManager : public QObject
{
    Q_OBJECT

public:
    static constexpr char kHotkeysKey[] = "Hotkeys";
    static constexpr char kLocalHotkeysKey[] = "Local Hotkeys";
    static constexpr char kGlobalHotkeysKey[] = "Global Hotkeys";
    static constexpr char kSystemHotkeysKey[] = "System Hotkeys";
    static constexpr char kKeyCodesFileName[] = "KeyCodes.plist";

    static constexpr char kStartedRecordingNotification[] = "HotkeyManagerStartedRecording";
    static constexpr char kStoppedRecordingNotification[] = "HotkeyManagerStoppedRecording";
    static constexpr char kHotkeyTakenNotification[] = "HotkeyManagerHotkeyTaken";
    static constexpr char kNewTrackInfoAvailableNotification[] = "NewTrackInfoAvailable";
    static constexpr char kSelectSearchFieldNotification[] = "SelectSearchField";
    static constexpr char kSettingsButtonSelectedNotification[] = "SettingsButtonSelected";
    static constexpr char kGlobalHotKeySelectedNotification[] = "GlobalHotKeySelected";

    // Escape ends a recording whatever its modifiers.
    static constexpr quint16 kEscapeKeyCode = 9;

    // What the manager works through. Empty members: the running application's.
    struct Platform {
        ApplicationControl *application = nullptr;
        // Installs the global monitor; may give null (no global shortcut in this session).
        std::function<std::unique_ptr<GlobalKeyGrabber>()> makeGlobalMonitor;
    };

    // The single manager, created on first use and kept for the whole run; or the one a test
    // installed.
    static HotkeyManager &sharedManager();
    // Makes `manager` (not owned) the one sharedManager() answers with; nullptr goes back to
    // the run's own. For tests, so that the settings panes work on a manager of theirs.
    static void setSharedManager(HotkeyManager *manager);

    // Reads "Hotkeys Enabled" (a Boolean or a number; anything else leaves the switch on),
    // loads the key names and the lists and saves them, installs the local monitor, then the
    // global one.
    explicit HotkeyManager(Platform platform, QObject *parent = nullptr);
    // On the running application's platform.
    HotkeyManager();
    // Removes both monitors (releasing the global grabs).
    ~HotkeyManager() override;

    // Where the playback commands go (not owned; null: nowhere).
    HotkeyPlaybackReceiver *playbackReceiver() const { return m_playbackReceiver; }
    void setPlaybackReceiver(HotkeyPlaybackReceiver *receiver) { m_playbackReceiver = receiver; }

    // The user default "Hotkeys Enabled" when it holds a Boolean or a number (zero is false,
    // any other number true); nothing when it is missing or holds another type.
    static std::optional<bool> storedHotkeysEnabled();

    // The master switch of both monitors. Every assignment, also of the current value, ends
    // a running recording (stopRecording) and then takes or releases the global grabs.
    bool hotkeysEnabled() const { return m_hotkeysEnabled; }
    void setHotkeysEnabled(bool enabled);
    // Second gates of the local and the global monitor, true from creation; nothing in the
    // program changes them. The global gate also takes or releases the grabs.
    bool localListenerActive() const { return m_localListenerActive; }
    void setLocalListenerActive(bool active) { m_localListenerActive = active; }
    bool globalListenerActive() const { return m_globalListenerActive; }
    void setGlobalListenerActive(bool active);

    // The lists. Setting one replaces it as given (no test; saveHotkeys tests).
    const QList<HotkeyPtr> &globalHotkeys() const { return m_globalHotkeys; }
    void setGlobalHotkeys(const QList<HotkeyPtr> &hotkeys);
    const QList<HotkeyPtr> &localHotkeys() const { return m_localHotkeys; }
    void setLocalHotkeys(const QList<HotkeyPtr> &hotkeys) { m_localHotkeys = hotkeys; }
    const QList<HotkeyPtr> &systemHotkeys() const { return m_systemHotkeys; }
    void setSystemHotkeys(const QList<HotkeyPtr> &hotkeys) { m_systemHotkeys = hotkeys; }

    // Key code in decimal text -> key name, as read from "KeyCodes.plist" at creation.
    const QVariantMap &keycodes() const { return m_keycodes; }

    // Recording state; plain values (assigning them changes nothing else).
    bool recording() const { return m_recording; }
    void setRecording(bool recording) { m_recording = recording; }
    std::optional<HotkeyType> recordingHotkeyType() const { return m_recordingHotkeyType; }
    void setRecordingHotkeyType(std::optional<HotkeyType> type) { m_recordingHotkeyType = type; }
    HotkeyPtr recordedHotkey() const { return m_recordedHotkey; }
    void setRecordedHotkey(const HotkeyPtr &hotkey) { m_recordedHotkey = hotkey; }

    // The installed monitors; null when none is installed (the global one: none in this
    // session, or removed).
    LocalKeyMonitor *localEventMonitor() const { return m_localEventMonitor.get(); }
    GlobalKeyGrabber *globalEventMonitor() const { return m_globalEventMonitor.get(); }

    // Arms the capture of a new shortcut for `type` (ending a running recording first), then
    // posts "HotkeyManagerStartedRecording". Does not look at hotkeysEnabled: while that is
    // off no key press reaches the capture.
    void startRecording(HotkeyType type);
    // Clears the recording state and posts "HotkeyManagerStoppedRecording", every time.
    void stopRecording();

    // Replace the lists by the bundled defaults (a missing or unreadable file, or a missing
    // list in it, leaves the list empty). resetHotkeys resets all three, local, global,
    // system, and writes nothing: after a confirmed reset, call saveHotkeys() as well, or
    // the stored lists come back at the next start.
    void resetHotkeys();
    void resetLocalHotkeys();
    void resetGlobalHotkeys();
    void resetSystemHotkeys();
    // Writes the lists as the user default "Hotkeys" when they pass the test; else
    // resetHotkeys() and nothing is written.
    void saveHotkeys();

    // Removes the global monitor and installs it anew (a new connection to the X server).
    void refreshGlobalListener();
    // Installs a global monitor in place of the present one.
    void setupGlobalEventListener();
    // Whether a global shortcut works in this session: a global monitor is installed (an X11
    // session whose server answered).
    bool accessibilityEnabled() const;
    // No permission stands between Trovine and the global shortcut on Linux: nothing to open.
    void showAccessibilityPrompt();

private:
    bool handleLocalKeyDown(const KeyDown &keyDown, LocalKeyMonitor::Phase phase);
    void handleGlobalKeyDown(const KeyDown &keyDown);
    void handleGrabbedKeyDown(const KeyDown &keyDown);
    void runLocalCommand(HotkeyType type);
    void toggleFavorite();
    void capture(const KeyDown &keyDown);
    void updateGlobalGrabs();
    void loadHotkeys();
    // The "Hotkeys" dictionary of the bundled defaults; empty when the file or the entry is
    // missing or unreadable.
    static QVariantMap bundledHotkeyLists();
    static void resetList(const QVariantMap &lists, const char *key, QList<HotkeyPtr> &list);
    ApplicationControl &application() const;

    bool m_hotkeysEnabled = true;
    bool m_localListenerActive = true;
    bool m_globalListenerActive = true;
    QList<HotkeyPtr> m_globalHotkeys;
    QList<HotkeyPtr> m_localHotkeys;
    QList<HotkeyPtr> m_systemHotkeys;
    QVariantMap m_keycodes;
    bool m_recording = false;
    std::optional<HotkeyType> m_recordingHotkeyType;
    HotkeyPtr m_recordedHotkey;
    std::unique_ptr<LocalKeyMonitor> m_localEventMonitor;
    std::unique_ptr<GlobalKeyGrabber> m_globalEventMonitor;

    Platform m_platform;
    HotkeyPlaybackReceiver *m_playbackReceiver = nullptr;
};
