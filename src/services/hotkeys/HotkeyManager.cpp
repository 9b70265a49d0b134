/*
 * Matches key presses against stored shortcuts and runs the command of the one that fits. Presses
 * arrive by two routes, the local monitor and the global grabber, and a grabbed press is passed to
 * the local handler while the application is active. The local and global lists are matched
 * against presses; the system list serves to refuse clashes during recording. The grabber knows
 * only the combinations last handed to it, so a change to the global list or its switches has to
 * be followed by updateGlobalGrabs(). Recording borrows the local route: presses then go to
 * capture(), which replaces the entry and saves.
 */
#include "services/hotkeys/HotkeyManager.h"

#include "model/CoreDataController.h"
#include "model/SettingsKeys.h"
#include "platform/ApplicationControl.h"
#include "platform/BundleResources.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "services/hotkeys/HotkeyPlaybackReceiver.h"

namespace {

// Appends the records of the entries of `array` (when it is an array), skipping malformed
// ones.
void readEntries(const QVariant &array, QList<HotkeyPtr> &list)
{
    if (array.typeId() != QMetaType::QVariantList)
        return;
    const QVariantList entries = array.toList();
    for (const QVariant &entry : entries) {
        if (HotkeyPtr hotkey = Hotkey::fromDictionary(entry))
            list.append(hotkey);
    }
}

QVariantList storedForm(const QList<HotkeyPtr> &list)
{
    QVariantList entries;
    for (const HotkeyPtr &hotkey : list)
        entries.append(hotkey->dictionary());
    return entries;
}

// The first entry equal to the press (key code and normalised flags) among those whose type
// names a command; entries of no command are passed over.
HotkeyPtr firstMatch(const QList<HotkeyPtr> &list, const KeyDown &keyDown)
{
    // The press is wrapped in a throwaway record so that operator== can be used; its empty text
    // and type 0 play no part in the comparison.
    const Hotkey pressed(QString(), keyDown.keyCode, Hotkey::normalizedFlags(keyDown.modifierFlags), 0);
    for (const HotkeyPtr &hotkey : list) {
        // The type test also lets callers cast the type of the returned record to HotkeyType
        // without checking it again.
        if (*hotkey == pressed && hotkeyTypeFromRawValue(hotkey->type()))
            return hotkey;
    }
    return nullptr;
}

void post(const char *name, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(QLatin1String(name), userInfo);
}

} // namespace

namespace {
HotkeyManager *installedManager = nullptr;
} // namespace

HotkeyManager &HotkeyManager::sharedManager()
{
    // An installed manager wins on every call, and the default one is not even created while one
    // is set. Only the pointer is kept here, so the installed object must outlive its use or be
    // replaced by null first.
    if (installedManager)
        return *installedManager;
    static HotkeyManager *const instance = new HotkeyManager;
    return *instance;
}

void HotkeyManager::setSharedManager(HotkeyManager *manager)
{
    installedManager = manager;
}

HotkeyManager::HotkeyManager(Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(std::move(platform))
{
    // With no usable stored value the member keeps its initial setting.
    if (const std::optional<bool> enabled = storedHotkeysEnabled())
        m_hotkeysEnabled = *enabled;

    // Has to precede setupGlobalEventListener(), which hands the loaded global list to the
    // grabber. A reset to the defaults during loading finds no grabber yet, and
    // updateGlobalGrabs() then simply returns.
    loadHotkeys();

    m_localEventMonitor = std::make_unique<LocalKeyMonitor>(
        [this](const KeyDown &keyDown, LocalKeyMonitor::Phase phase) { return handleLocalKeyDown(keyDown, phase); });
    setupGlobalEventListener();
}

HotkeyManager::HotkeyManager()
    : HotkeyManager(Platform{})
{
}

std::optional<bool> HotkeyManager::storedHotkeysEnabled()
{
    const QVariant enabled = UserDefaults::standard().object(QLatin1String(SettingsKeys::kHotkeysEnabledKey));
    switch (enabled.typeId()) {
    case QMetaType::Bool:
        return enabled.toBool();
    // Numbers count as well: 0 is off and any other value is on. Texts and the remaining types are
    // treated as no setting.
    case QMetaType::LongLong:
    case QMetaType::Double:
        return enabled.toDouble() != 0;
    default:
        return std::nullopt;
    }
}

HotkeyManager::~HotkeyManager() = default;

ApplicationControl &HotkeyManager::application() const
{
    return m_platform.application ? *m_platform.application : ApplicationControl::standard();
}

// --- switches and lists

void HotkeyManager::setHotkeysEnabled(bool enabled)
{
    m_hotkeysEnabled = enabled;
    // Ends a recording in progress whichever way the switch goes, and posts the stop notification
    // even when none was running.
    stopRecording();
    updateGlobalGrabs();
}

void HotkeyManager::setGlobalListenerActive(bool active)
{
    m_globalListenerActive = active;
    updateGlobalGrabs();
}

void HotkeyManager::setGlobalHotkeys(const QList<HotkeyPtr> &hotkeys)
{
    m_globalHotkeys = hotkeys;
    updateGlobalGrabs();
}

// --- loading, resetting and saving

void HotkeyManager::loadHotkeys()
{
    const QString keyCodesPath = BundleResources::path(QLatin1String(kKeyCodesFileName));
    // Read before the early return below, so recording can name keys even if no lists are stored.
    // An unreadable file leaves the table empty, and capture() then finds no key name.
    m_keycodes = PropertyList::readDictionaryFile(keyCodesPath).value_or(QVariantMap());

    const QVariant stored = UserDefaults::standard().object(QLatin1String(kHotkeysKey));
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap lists = stored.toMap();
    readEntries(lists.value(QLatin1String(kLocalHotkeysKey)), m_localHotkeys);
    readEntries(lists.value(QLatin1String(kGlobalHotkeysKey)), m_globalHotkeys);
    // Only a system list that is missing or not an array is filled from the defaults; a stored
    // empty array stays empty. Gaps in the other two lists are caught by the counts in
    // saveHotkeys().
    const QVariant system = lists.value(QLatin1String(kSystemHotkeysKey));
    if (system.typeId() == QMetaType::QVariantList)
        readEntries(system, m_systemHotkeys);
    else
        resetSystemHotkeys();
    // Saving doubles as validation: readEntries() skips malformed entries, which leaves a list
    // short, and saveHotkeys() then falls back to the defaults.
    saveHotkeys();
}

QVariantMap HotkeyManager::bundledHotkeyLists()
{
    const std::optional<QVariantMap> defaults =
        PropertyList::readDictionaryFile(BundleResources::path(QLatin1String(BundleResources::kDefaultsFileName)));
    if (!defaults)
        return {};
    const QVariant lists = defaults->value(QLatin1String(kHotkeysKey));
    return lists.typeId() == QMetaType::QVariantMap ? lists.toMap() : QVariantMap();
}

void HotkeyManager::resetList(const QVariantMap &lists, const char *key, QList<HotkeyPtr> &list)
{
    // Cleared first because readEntries() appends. If the defaults lack this key, the list ends up
    // empty.
    list.clear();
    readEntries(lists.value(QLatin1String(key)), list);
}

// The defaults file is read once for all three lists.
void HotkeyManager::resetHotkeys()
{
    const QVariantMap lists = bundledHotkeyLists();
    resetList(lists, kLocalHotkeysKey, m_localHotkeys);
    resetList(lists, kGlobalHotkeysKey, m_globalHotkeys);
    resetList(lists, kSystemHotkeysKey, m_systemHotkeys);
    updateGlobalGrabs();
}

void HotkeyManager::resetLocalHotkeys()
{
    // No grab update is needed, as the grabs are built from the global list alone.
    resetList(bundledHotkeyLists(), kLocalHotkeysKey, m_localHotkeys);
}

void HotkeyManager::resetGlobalHotkeys()
{
    resetList(bundledHotkeyLists(), kGlobalHotkeysKey, m_globalHotkeys);
    updateGlobalGrabs();
}

void HotkeyManager::resetSystemHotkeys()
{
    resetList(bundledHotkeyLists(), kSystemHotkeysKey, m_systemHotkeys);
}

void HotkeyManager::saveHotkeys()
{
    // Strikes out each command that has an entry. The right count with nothing left over rules out
    // duplicates standing in for gaps: a list with one command twice and another missing has the
    // right length, but the missing one remains here. The global list is checked by length only.
    QList<HotkeyType> uncovered(kLocalHotKeyTypes.begin(), kLocalHotKeyTypes.end());
    for (const HotkeyPtr &hotkey : std::as_const(m_localHotkeys))
        uncovered.removeIf([&hotkey](HotkeyType type) { return rawValue(type) == hotkey->type(); });
    if (m_localHotkeys.size() != qsizetype(kLocalHotKeyTypes.size()) || !uncovered.isEmpty()
        || m_globalHotkeys.size() != qsizetype(kGlobalHotKeyTypes.size())) {
        // Replaces all three lists in memory, the system one included, and returns without
        // writing.
        resetHotkeys();
        return;
    }
    UserDefaults::standard().setValue(QLatin1String(kHotkeysKey),
                                      QVariantMap{
                                          {QLatin1String(kLocalHotkeysKey), storedForm(m_localHotkeys)},
                                          {QLatin1String(kGlobalHotkeysKey), storedForm(m_globalHotkeys)},
                                          {QLatin1String(kSystemHotkeysKey), storedForm(m_systemHotkeys)},
                                      });
}

// --- monitors

void HotkeyManager::setupGlobalEventListener()
{
    m_globalEventMonitor = m_platform.makeGlobalMonitor ? m_platform.makeGlobalMonitor() : GlobalKeyGrabber::create();
    // Creation may yield no grabber; global shortcuts are then off, and accessibilityEnabled()
    // reports false.
    if (m_globalEventMonitor) {
        connect(m_globalEventMonitor.get(), &GlobalKeyGrabber::keyPressed, this,
                &HotkeyManager::handleGrabbedKeyDown);
    }
    // A fresh grabber has not been given any combinations by this class yet.
    updateGlobalGrabs();
}

void HotkeyManager::refreshGlobalListener()
{
    // Dropped before its successor is made, so that this manager never holds two grabbers at once.
    m_globalEventMonitor.reset();
    setupGlobalEventListener();
}

bool HotkeyManager::accessibilityEnabled() const
{
    return m_globalEventMonitor != nullptr;
}

void HotkeyManager::showAccessibilityPrompt()
{
}

// A grab keeps the key from every other program, Trovine's own text fields included, so
// the combinations are held only while the global shortcut is meant to act.
void HotkeyManager::updateGlobalGrabs()
{
    if (!m_globalEventMonitor)
        return;
    // Stays empty when either switch is off and is handed over all the same, so that combinations
    // set earlier do not linger.
    QList<GlobalKeyGrabber::Combination> combinations;
    if (m_hotkeysEnabled && m_globalListenerActive) {
        for (const HotkeyPtr &hotkey : std::as_const(m_globalHotkeys)) {
            // Entries of other types are not grabbed, since handleGlobalKeyDown() would ignore
            // them and the key would be lost to other programs for nothing.
            if (hotkey->type() == rawValue(HotkeyType::GlobalOpen))
                combinations.append({hotkey->keyCode(), Hotkey::normalizedFlags(hotkey->flags())});
        }
    }
    m_globalEventMonitor->setCombinations(combinations);
}

void HotkeyManager::handleGrabbedKeyDown(const KeyDown &keyDown)
{
    // The grab took the key from the window that had the focus; when that window is
    // Trovine's, the press is the local monitor's.
    if (application().isActive())
        handleLocalKeyDown(keyDown, LocalKeyMonitor::Phase::Deliver);
    else
        handleGlobalKeyDown(keyDown);
}

// Returns whether the press belongs to the shortcuts. Commands and captures happen only in the
// Deliver phase; in another phase the same tests give the answer without side effects.
bool HotkeyManager::handleLocalKeyDown(const KeyDown &keyDown, LocalKeyMonitor::Phase phase)
{
    if (!m_hotkeysEnabled || !m_localListenerActive)
        return false;
    const bool deliver = phase == LocalKeyMonitor::Phase::Deliver;
    // Checked before matching, so pressing an existing shortcut while recording captures it
    // instead of running its command. Every press counts as handled here, even one that capture()
    // refuses.
    if (m_recording) {
        if (deliver)
            capture(keyDown);
        return true;
    }
    const HotkeyPtr hotkey = firstMatch(m_localHotkeys, keyDown);
    if (!hotkey)
        return false;
    if (deliver)
        runLocalCommand(HotkeyType(hotkey->type()));
    return true;
}

void HotkeyManager::handleGlobalKeyDown(const KeyDown &keyDown)
{
    if (!m_hotkeysEnabled || !m_globalListenerActive)
        return;
    const HotkeyPtr hotkey = firstMatch(m_globalHotkeys, keyDown);
    if (!hotkey || hotkey->type() != rawValue(HotkeyType::GlobalOpen))
        return;
    application().activateIgnoringOtherApps(keyDown.timestamp);
    post(kGlobalHotKeySelectedNotification);
}

void HotkeyManager::runLocalCommand(HotkeyType type)
{
    // May be null. Playback commands then do nothing, although the press still counts as handled.
    HotkeyPlaybackReceiver *playback = m_playbackReceiver;
    // Without a default label, compilers can warn when a new HotkeyType has no case here.
    switch (type) {
    case HotkeyType::Play:
        if (playback)
            playback->playPause();
        break;
    case HotkeyType::PreviousTrack:
        if (playback)
            playback->previousTrack();
        break;
    case HotkeyType::NextTrack:
        if (playback)
            playback->nextTrack();
        break;
    case HotkeyType::VolumeUp:
        if (playback)
            playback->increaseVolume();
        break;
    case HotkeyType::VolumeDown:
        if (playback)
            playback->decreaseVolume();
        break;
    case HotkeyType::ToggleMute:
        if (playback)
            playback->toggleMuteHotkey();
        break;
    case HotkeyType::ToggleFavorite:
        toggleFavorite();
        break;
    case HotkeyType::ShowSearchField:
        post(kSelectSearchFieldNotification);
        break;
    case HotkeyType::OpenPreferences:
        post(kSettingsButtonSelectedNotification);
        break;
    case HotkeyType::Quit:
        application().terminate();
        break;
    case HotkeyType::GlobalOpen:
        // The counterpart of handleGlobalKeyDown(): the same command brings the application
        // forward when it is inactive and hides it when it is active.
        application().hide();
        break;
    }
}

void HotkeyManager::toggleFavorite()
{
    const std::shared_ptr<Track> track = m_playbackReceiver ? m_playbackReceiver->currentTrack() : nullptr;
    if (!track)
        return;
    // For the Hotkey location, DataReporter's favourite reports send no event.
    CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Hotkey);
    // Posted after the toggle, so that receivers reading the track do not see the earlier state.
    post(kNewTrackInfoAvailableNotification);
}

// --- recording

void HotkeyManager::startRecording(HotkeyType type)
{
    // Closes the running recording first, so listeners get its stop notification before the new
    // start.
    if (m_recording)
        stopRecording();
    m_recordingHotkeyType = type;
    m_recordedHotkey.reset();
    m_recording = true;
    post(kStartedRecordingNotification);
}

void HotkeyManager::stopRecording()
{
    m_recording = false;
    m_recordedHotkey.reset();
    m_recordingHotkeyType.reset();
    // Posted once the state is cleared, so a receiver that starts a new recording in response does
    // not have it wiped by the lines above.
    post(kStoppedRecordingNotification);
}

void HotkeyManager::capture(const KeyDown &keyDown)
{
    // Tested ahead of everything else and without regard to modifiers, so Escape always cancels
    // and cannot be recorded.
    if (keyDown.keyCode == kEscapeKeyCode) {
        stopRecording();
        return;
    }
    const quint64 flags = Hotkey::normalizedFlags(keyDown.modifierFlags);
    const QVariant keyName = m_keycodes.value(QString::number(keyDown.keyCode));
    // A key without a name in the table cannot be given a label, so the recording ends with the
    // old shortcut kept.
    if (keyName.typeId() != QMetaType::QString || !m_recordingHotkeyType) {
        stopRecording();
        return;
    }
    // Copied out because stopRecording() clears the member, while the type is needed throughout
    // the checks below.
    const qint64 type = rawValue(*m_recordingHotkeyType);
    const HotkeyPtr recorded =
        std::make_shared<const Hotkey>(Hotkey::displayText(flags, keyName.toString()), keyDown.keyCode, flags, type);
    m_recordedHotkey = recorded;

    for (const HotkeyPtr &hotkey : std::as_const(m_systemHotkeys)) {
        // A system combination is refused whatever command it belongs to, unlike the application's
        // own lists below.
        if (*hotkey == *recorded) {
            post(kHotkeyTakenNotification, {{QStringLiteral("type"), QStringLiteral("system")}});
            stopRecording();
            return;
        }
    }
    for (const QList<HotkeyPtr> *list : {&m_localHotkeys, &m_globalHotkeys}) {
        for (const HotkeyPtr &hotkey : *list) {
            // Equal combinations clash only between different commands. Recording a command's
            // present combination again is therefore allowed, and GlobalOpen may have the same
            // keys in both lists.
            if (*hotkey == *recorded && hotkey->type() != type) {
                post(kHotkeyTakenNotification, {{QStringLiteral("type"), QStringLiteral("application")}});
                stopRecording();
                return;
            }
        }
    }

    const bool globalOpen = type == rawValue(HotkeyType::GlobalOpen);
    // No list has been touched before this point, so a refused combination leaves the old
    // shortcuts whole.
    for (HotkeyPtr &hotkey : m_localHotkeys) {
        if (hotkey->type() != type)
            continue;
        // Swaps the pointer rather than editing the record, which is const and may be shared;
        // other holders keep the old one.
        hotkey = recorded;
        // GlobalOpen goes on to the global list as well, so that the keys which open the
        // application also hide it. Other commands are finished at their first entry.
        if (!globalOpen) {
            stopRecording();
            saveHotkeys();
            return;
        }
    }
    for (HotkeyPtr &hotkey : m_globalHotkeys) {
        if (hotkey->type() != type)
            continue;
        hotkey = recorded;
        updateGlobalGrabs();
        // The lists and grabs are already up to date when the stop notification goes out; storing
        // them follows.
        stopRecording();
        saveHotkeys();
        return;
    }
    // Reached when no global entry has this type. Recording has to end here too, or later presses
    // would go on being captured.
    stopRecording();
}
