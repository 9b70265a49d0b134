#pragma once

#include "platform/ApplicationControl.h"
#include "platform/BundleResources.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "services/hotkeys/HotkeyManager.h"
#include "services/hotkeys/HotkeyPlaybackReceiver.h"
#include "support/TemporaryXdgFolders.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace HotkeyFixture {

// XKB keycodes (US layout) and modifier bits the fixtures use.
enum KeyCode : quint16 {
    // These follow the Linux convention of evdev code plus 8, so Escape, with code 1, is 9.
    kEscape = 9,
    kTab = 23,
    kQ = 24,
    kF = 41,
    kG = 42,
    kK = 45,
    kL = 46,
    kLeftShift = 50,
    kM = 58,
    kComma = 59,
    kSpace = 65,
    kKeypadMinus = 82,
    kKeypadPlus = 86,
    kLeft = 113,
    kRight = 114,
    // Has no entry in the key table that SetUp() writes.
    kUnnamed = 200,
};
constexpr quint64 kShift = KeyModifierFlags::kShift;
constexpr quint64 kCtrl = KeyModifierFlags::kControl;
constexpr quint64 kAlt = KeyModifierFlags::kAlt;
constexpr quint64 kSuper = KeyModifierFlags::kSuper;

inline QVariantMap entry(const QString &text, qint64 keyCode, qint64 flags, qint64 type)
{
    // The same shape that Hotkey::dictionary() produces, so a fixture list can be compared
    // directly with the stored form of a manager's list.
    return {{QStringLiteral("text"), text},
            {QStringLiteral("keyCode"), keyCode},
            {QStringLiteral("flags"), flags},
            {QStringLiteral("type"), type}};
}

// The shortcut set of the fixture defaults file: one local entry per command, GlobalOpen in
// both lists, two system combinations.
inline QVariantList fixtureLocal()
{
    // The types run from 1 to 11 in order, each of them once, which is what a local list has to
    // satisfy to be accepted.
    return {
        entry(QStringLiteral("Ctrl+Space"), kSpace, kCtrl, 1),
        entry(QStringLiteral("Ctrl+Left"), kLeft, kCtrl, 2),
        entry(QStringLiteral("Ctrl+Right"), kRight, kCtrl, 3),
        entry(QStringLiteral("Keypad +"), kKeypadPlus, 0, 4),
        entry(QStringLiteral("Keypad -"), kKeypadMinus, 0, 5),
        entry(QStringLiteral("F"), kF, 0, 6),
        entry(QStringLiteral("Ctrl+L"), kL, kCtrl, 7),
        entry(QStringLiteral("Ctrl+K"), kK, kCtrl, 8),
        entry(QStringLiteral("Ctrl+,"), kComma, kCtrl, 9),
        entry(QStringLiteral("Ctrl+Q"), kQ, kCtrl, 10),
        entry(QStringLiteral("Ctrl+Alt+M"), kM, kCtrl | kAlt, 11),
    };
}
inline QVariantList fixtureGlobal()
{
    return {entry(QStringLiteral("Ctrl+Alt+M"), kM, kCtrl | kAlt, 11)};
}
inline QVariantList fixtureSystem()
{
    // Type 0 names no command, as these combinations belong to the desktop. Shift+Ctrl+Q differs
    // from the local Ctrl+Q only by Shift and so does not collide with it.
    return {entry(QStringLiteral("Alt+Tab"), kTab, kAlt, 0), entry(QStringLiteral("Shift+Ctrl+Q"), kQ, kCtrl | kShift, 0)};
}
inline QVariantMap fixtureHotkeys()
{
    return {{QStringLiteral("Local Hotkeys"), fixtureLocal()},
            {QStringLiteral("Global Hotkeys"), fixtureGlobal()},
            {QStringLiteral("System Hotkeys"), fixtureSystem()}};
}

// The stored form of a list, for comparisons.
inline QVariantList stored(const QList<HotkeyPtr> &list)
{
    QVariantList entries;
    for (const HotkeyPtr &hotkey : list)
        entries.append(hotkey->dictionary());
    return entries;
}

// What the shortcut commands did to the application.
class RecordingApplicationControl : public ApplicationControl
{
public:
    bool isActive() const override { return active; }
    void activateIgnoringOtherApps(quint32 userTime) override
    {
        calls.append(QStringLiteral("activate"));
        // Grows together with the "activate" entries in `calls`, one time for each activation.
        activationTimes.append(userTime);
    }
    void hide() override { calls.append(QStringLiteral("hide")); }
    void terminate() override { calls.append(QStringLiteral("terminate")); }

    // Set by the test alone; activating or hiding does not change it.
    bool active = false;
    QStringList calls;
    QList<quint32> activationTimes;
};

// The playback controller as the shortcuts see it, remembering each command.
class RecordingPlaybackReceiver : public HotkeyPlaybackReceiver
{
public:
    void playPause() override { calls.append(QStringLiteral("playPause")); }
    void previousTrack() override { calls.append(QStringLiteral("previousTrack")); }
    void nextTrack() override { calls.append(QStringLiteral("nextTrack")); }
    void increaseVolume() override { calls.append(QStringLiteral("increaseVolume")); }
    void decreaseVolume() override { calls.append(QStringLiteral("decreaseVolume")); }
    void toggleMuteHotkey() override { calls.append(QStringLiteral("toggleMuteHotkey")); }
    std::shared_ptr<Track> currentTrack() const override { return track; }

    QStringList calls;
    // Null while nothing is playing.
    std::shared_ptr<Track> track;
};

// Temporary settings and bundled files for one test: the user defaults in a temporary
// folder, "Defaults.plist" and "KeyCodes.plist" pointed at fixture files there. Counts the
// writes of the user default "Hotkeys".
class Environment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xdg.isValid());
        // Comes before the connection below, which has to attach to this test's own settings
        // object.
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
        // Counts every change of the key "Hotkeys", including a test's own store(). A test that
        // checks for writes therefore sets the counter to 0 after storing.
        QObject::connect(&UserDefaults::standard(), &UserDefaults::keyChanged, [this](const QString &key) {
            if (key == QLatin1String(HotkeyManager::kHotkeysKey))
                ++hotkeysWrites;
        });
        defaultsPath = xdg.root() + QStringLiteral("/Defaults.plist");
        keyCodesPath = xdg.root() + QStringLiteral("/KeyCodes.plist");
        BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), defaultsPath);
        BundleResources::setPath(QLatin1String(HotkeyManager::kKeyCodesFileName), keyCodesPath);
        writeDefaults(fixtureHotkeys());
        // Keys are decimal keycodes as text, so 58 is looked up as "58" and gives "m". The entry
        // for 100 holds a number where the others hold a name.
        writeKeyCodes({{QStringLiteral("9"), QStringLiteral("Escape")},
                       {QStringLiteral("24"), QStringLiteral("q")},
                       {QStringLiteral("41"), QStringLiteral("f")},
                       {QStringLiteral("42"), QStringLiteral("g")},
                       {QStringLiteral("58"), QStringLiteral("m")},
                       {QStringLiteral("23"), QStringLiteral("Tab")},
                       {QStringLiteral("86"), QStringLiteral("Keypad +")},
                       {QStringLiteral("100"), 7}});
    }

    void TearDown() override
    {
        // Left in place, these paths would point the next test at a folder that belongs to this
        // one.
        BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), QString());
        BundleResources::setPath(QLatin1String(HotkeyManager::kKeyCodesFileName), QString());
        UserDefaults::setStandard(nullptr);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // Truncating replaces the earlier contents whole, and the file is closed when the function
        // returns, so a reader that follows sees all the bytes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeDefaults(const QVariant &hotkeys)
    {
        // `hotkeys` may be anything a property list can hold, which lets a test plant a malformed
        // set such as the text "none".
        writeFile(defaultsPath, PropertyList::write(QVariantMap{{QStringLiteral("Hotkeys"), hotkeys},
                                                                {QStringLiteral("Hotkeys Enabled"), true}}));
    }
    void writeKeyCodes(const QVariantMap &names) { writeFile(keyCodesPath, PropertyList::write(names)); }
    void store(const QVariant &hotkeys) { UserDefaults::standard().setValue(QStringLiteral("Hotkeys"), hotkeys); }
    // Registers the fixture defaults file as the application does at launch.
    void registerDefaults()
    {
        ASSERT_TRUE(UserDefaults::standard().registerDefaultsFromFile(defaultsPath));
        // Starts the count afresh, so that only writes made after the registration are seen.
        hotkeysWrites = 0;
    }

    // A manager on the recording stand-ins; the global monitor from `makeGlobalMonitor`
    // (none when empty).
    std::unique_ptr<HotkeyManager> makeManager(
        std::function<std::unique_ptr<GlobalKeyGrabber>()> makeGlobalMonitor = [] { return nullptr; })
    {
        // The manager gets a plain pointer to `application`, so it must not outlive the fixture.
        // Its lists are loaded inside this constructor; a set stored later is not part of that
        // load.
        auto manager = std::make_unique<HotkeyManager>(HotkeyManager::Platform{&application, std::move(makeGlobalMonitor)});
        manager->setPlaybackReceiver(&playback);
        return manager;
    }

    // The first member, hence destroyed last: the folder outlasts the other members.
    TemporaryXdgFolders xdg;
    QString defaultsPath;
    QString keyCodesPath;
    int hotkeysWrites = 0;
    RecordingApplicationControl application;
    RecordingPlaybackReceiver playback;
};

} // namespace HotkeyFixture
