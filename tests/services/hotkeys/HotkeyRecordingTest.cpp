/*
 * Presses keys in a window while HotkeyManager records a shortcut, and checks what the capture
 * announces, changes and saves. The fixture observes the three recording notifications and takes a
 * snapshot of the manager as each arrives, so tests can compare the order of events and the state
 * behind them. A table drives the captures made by one key press; single tests cover restarting,
 * the on/off switch, missing entries and a recording without a command. Expected lists are the
 * fixture's own with one entry swapped, and hotkeysWrites counts the saves.
 */
#include "HotkeyFixture.h"

#include "platform/NotificationCenter.h"
#include "support/EventWait.h"
#include "support/QtKeyClicks.h"

#include <QWindow>

using namespace HotkeyFixture;

namespace {

// What the manager looked like when a recording notification arrived.
struct Seen {
    QString name;
    QString takenType;    // "type" of HotkeyManagerHotkeyTaken
    QString recordedText; // recordedHotkey's text, empty when absent
    bool typeSet;         // recordingHotkeyType present
    int writesBefore;     // writes of "Hotkeys" so far
    // Compares field by field, so comparing two QList<Seen> checks the order of the notifications
    // as well as the state at each one.
    friend bool operator==(const Seen &, const Seen &) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages.
void PrintTo(const Seen &seen, std::ostream *os)
{
    *os << seen.name.toStdString() << "{" << seen.takenType.toStdString() << "," << seen.recordedText.toStdString()
        << "," << seen.typeSet << "," << seen.writesBefore << "}";
}

// These stay above kCaptureCases, whose rows copy them: globals in one file are initialised from
// top to bottom, so a table placed higher would pick up strings not yet built.
const QString kStarted = QLatin1String(HotkeyManager::kStartedRecordingNotification);
const QString kStopped = QLatin1String(HotkeyManager::kStoppedRecordingNotification);
const QString kTaken = QLatin1String(HotkeyManager::kHotkeyTakenNotification);

// The manager clears the recorded hotkey and the type before it announces the stop, so both are
// absent here. The count stays 0 even for captures that save, because the save comes after this
// notification.
Seen stopped(int writesBefore = 0)
{
    return {kStopped, QString(), QString(), false, writesBefore};
}

class Recording : public Environment
{
protected:
    void SetUp() override
    {
        Environment::SetUp();
        registerDefaults();
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        EventWait::until([this] { return window.isActive(); });
        manager = makeManager();
        for (const QString &name : {kStarted, kStopped, kTaken}) {
            // The snapshot has to be taken inside the observer: once a capture is over, the
            // manager holds neither a recorded hotkey nor a type for the test body to look at.
            NotificationCenter::defaultCenter().addObserver(&observerContext, name, [this](const Notification &n) {
                seen.append({n.name, n.userInfo.value(QStringLiteral("type")).toString(),
                             manager->recordedHotkey() ? manager->recordedHotkey()->text() : QString(),
                             manager->recordingHotkeyType().has_value(), hotkeysWrites});
            });
        }
        // Reset last, so that writes made while the manager is set up do not count towards a test.
        hotkeysWrites = 0;
    }

    // Returns whether the key was consumed. The callers here leave qtKey unknown, so a capture has
    // to be recognised from keyCode and modifiers.
    bool press(quint16 keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int qtKey = Qt::Key_unknown)
    {
        return QtKeyClicks::click(&window, keyCode, qtKey, modifiers);
    }

    QWindow window;
    QObject observerContext;
    QList<Seen> seen;
    // Declared last and so destroyed first, while seen and observerContext, which the observers
    // use, still exist.
    std::unique_ptr<HotkeyManager> manager;
};

// --- the capture, one key press after startRecording

struct CaptureCase {
    const char *name;
    HotkeyType recording;
    quint16 keyCode;
    Qt::KeyboardModifiers modifiers;
    QList<Seen> seen; // after "HotkeyManagerStartedRecording"
    QVariantList local; // the lists afterwards (empty: as before)
    QVariantList global;
    int writes;
};

void PrintTo(const CaptureCase &c, std::ostream *os)
{
    *os << c.name;
}

// The index is the entry's place in the fixture's list. In the rows below, the last number passed
// to entry is one higher: index 9 goes with 10 for Quit, index 0 with 1 for Play.
QVariantList localWith(int index, const QVariantMap &replacement)
{
    QVariantList list = fixtureLocal();
    list[index] = replacement;
    return list;
}

// A taken combination is announced while the recording is still on, with its type set, and the
// stop follows. Quit may be given Ctrl+Q again because it is its own shortcut, while Play is told
// "application" for the same keys. Names list modifiers as Shift, Ctrl, Alt, Super whatever the
// order of the flags: Meta, Alt and Shift with F give "Shift+Alt+Super+F".
const CaptureCase kCaptureCases[] = {
    {"EscapeEndsTheRecording", HotkeyType::Play, kEscape, Qt::NoModifier, {stopped()}, {}, {}, 0},
    {"EscapeWithModifiersEndsItToo", HotkeyType::Play, kEscape, Qt::ControlModifier | Qt::ShiftModifier, {stopped()},
     {}, {}, 0},
    {"KeyWithoutANameEndsIt", HotkeyType::Play, kUnnamed, Qt::ControlModifier, {stopped()}, {}, {}, 0},
    {"KeyWhoseNameIsNoTextEndsIt", HotkeyType::Play, 100, Qt::ControlModifier, {stopped()}, {}, {}, 0},
    {"SystemCombination", HotkeyType::Play, kTab, Qt::AltModifier,
     {{kTaken, QStringLiteral("system"), QStringLiteral("Alt+Tab"), true, 0}, stopped()}, {}, {}, 0},
    {"SystemCombinationWhateverTheCommand", HotkeyType::Quit, kQ, Qt::ControlModifier | Qt::ShiftModifier,
     {{kTaken, QStringLiteral("system"), QStringLiteral("Shift+Ctrl+Q"), true, 0}, stopped()}, {}, {}, 0},
    {"AnotherCommandsShortcut", HotkeyType::Play, kQ, Qt::ControlModifier,
     {{kTaken, QStringLiteral("application"), QStringLiteral("Ctrl+Q"), true, 0}, stopped()}, {}, {}, 0},
    {"GlobalOpensShortcutForAnotherCommand", HotkeyType::Play, kM, Qt::ControlModifier | Qt::AltModifier,
     {{kTaken, QStringLiteral("application"), QStringLiteral("Ctrl+Alt+M"), true, 0}, stopped()}, {}, {}, 0},
    {"ACommandsOwnShortcutAgainIsSaved", HotkeyType::Quit, kQ, Qt::ControlModifier, {stopped()},
     localWith(9, entry(QStringLiteral("Ctrl+Q"), kQ, kCtrl, 10)), {}, 1},
    {"ABareKey", HotkeyType::Play, kG, Qt::NoModifier, {stopped()}, localWith(0, entry(QStringLiteral("G"), kG, 0, 1)),
     {}, 1},
    {"ModifiersInTheirOrder", HotkeyType::Play, kF, Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier,
     {stopped()}, localWith(0, entry(QStringLiteral("Shift+Alt+Super+F"), kF, kShift | kAlt | kSuper, 1)), {}, 1},
    {"KeypadKeyStoredWithoutItsKeypadBit", HotkeyType::VolumeUp, kKeypadPlus, Qt::KeypadModifier | Qt::ControlModifier,
     {stopped()}, localWith(3, entry(QStringLiteral("Ctrl+Keypad +"), kKeypadPlus, kCtrl, 4)), {}, 1},
    {"GlobalOpenIsReplacedInBothListsAndSavedOnce", HotkeyType::GlobalOpen, kG, Qt::ControlModifier | Qt::ShiftModifier,
     {stopped()}, localWith(10, entry(QStringLiteral("Shift+Ctrl+G"), kG, kCtrl | kShift, 11)),
     {entry(QStringLiteral("Shift+Ctrl+G"), kG, kCtrl | kShift, 11)}, 1},
};

class Capture : public Recording, public ::testing::WithParamInterface<CaptureCase>
{
};

TEST_P(Capture, EndsTheRecordingWithTheRightNotificationsAndChanges)
{
    const CaptureCase &c = GetParam();
    manager->startRecording(c.recording);
    ASSERT_TRUE(manager->recording());

    EXPECT_TRUE(press(c.keyCode, c.modifiers)) << "the captured key is consumed";

    // The start is announced with the type already set and nothing recorded yet; the row supplies
    // what follows.
    QList<Seen> expected{{kStarted, QString(), QString(), true, 0}};
    expected += c.seen;
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(manager->recording());
    EXPECT_FALSE(manager->recordedHotkey());
    EXPECT_FALSE(manager->recordingHotkeyType());
    // An empty list in a row stands for the unchanged fixture list, so a row cannot expect a list
    // that ended up empty.
    const QVariantList local = c.local.isEmpty() ? fixtureLocal() : c.local;
    const QVariantList global = c.global.isEmpty() ? fixtureGlobal() : c.global;
    EXPECT_EQ(stored(manager->localHotkeys()), local);
    EXPECT_EQ(stored(manager->globalHotkeys()), global);
    EXPECT_EQ(hotkeysWrites, c.writes);
    // Reads the persisted value, not the manager's list, to show that the save holds the same
    // entries.
    if (c.writes > 0) {
        EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")).toMap().value(
                      QStringLiteral("Local Hotkeys")),
                  QVariant(local));
    }
}

// The row's name becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(KeyPresses, Capture, ::testing::ValuesIn(kCaptureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the recording state

TEST_F(Recording, StartingDuringARecordingStopsTheFirstOne)
{
    manager->startRecording(HotkeyType::Play);
    manager->startRecording(HotkeyType::Quit);

    // The first recording is closed in full, with its type cleared, before the second one is
    // announced.
    EXPECT_EQ(seen, (QList<Seen>{{kStarted, QString(), QString(), true, 0}, stopped(),
                                 {kStarted, QString(), QString(), true, 0}}));
    EXPECT_EQ(manager->recordingHotkeyType(), HotkeyType::Quit);
}

TEST_F(Recording, EveryAssignmentOfTheSwitchEndsARecordingEvenOfItsOwnValue)
{
    // The second true and the second false assign the value already there; the first false changes
    // it. The last round also starts its recording while the switch is already off.
    for (const bool value : {true, true, false, false}) {
        manager->startRecording(HotkeyType::Play);
        seen.clear();
        manager->setHotkeysEnabled(value);
        EXPECT_EQ(seen, QList<Seen>{stopped()}) << value;
        EXPECT_FALSE(manager->recording());
        EXPECT_EQ(manager->hotkeysEnabled(), value);
    }
    seen.clear();
    manager->stopRecording();
    EXPECT_EQ(seen, QList<Seen>{stopped()}) << "stopping when nothing records still announces it";
}

// The switch gates the key presses, not startRecording: the press goes through unconsumed and the
// recording stays open.
TEST_F(Recording, WithTheSwitchOffARecordingCapturesNothing)
{
    manager->setHotkeysEnabled(false);
    manager->startRecording(HotkeyType::Play);
    seen.clear();

    EXPECT_FALSE(press(kG, Qt::ControlModifier));

    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(manager->recording());
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
}

// A capture is saved only if each list that has to change holds an entry for the command. Play
// needs one in the local list, GlobalOpen one in both.
TEST_F(Recording, ACommandWithoutAnEntryEndsTheRecordingWithoutSaving)
{
    QList<HotkeyPtr> local = manager->localHotkeys();
    local.removeAt(0); // no Play
    manager->setLocalHotkeys(local);
    manager->startRecording(HotkeyType::Play);
    press(kG, Qt::ControlModifier);
    EXPECT_EQ(seen.last(), stopped());
    EXPECT_EQ(manager->localHotkeys(), local);
    EXPECT_EQ(hotkeysWrites, 0);

    // GlobalOpen missing from the global list: the local entry changes in memory only.
    manager->setGlobalHotkeys({std::make_shared<const Hotkey>(QStringLiteral("Ctrl+Alt+M"), kM, kCtrl | kAlt, 3)});
    // Brings back the fixture's local list, whose last entry is GlobalOpen's, so that the change
    // can be seen there. Neither this call nor the two list assignments count as a write.
    manager->resetLocalHotkeys();
    manager->startRecording(HotkeyType::GlobalOpen);
    press(kG, Qt::ControlModifier);
    EXPECT_EQ(manager->localHotkeys().last()->text(), QStringLiteral("Ctrl+G"));
    EXPECT_EQ(manager->globalHotkeys().first()->text(), QStringLiteral("Ctrl+Alt+M"));
    EXPECT_EQ(hotkeysWrites, 0);
}

// The type can be cleared while the recording goes on. The next press still closes it, but without
// a command there is no entry to replace.
TEST_F(Recording, WithoutACommandTheCaptureChangesNothing)
{
    manager->startRecording(HotkeyType::Play);
    manager->setRecordingHotkeyType(std::nullopt);
    seen.clear();
    press(kG, Qt::ControlModifier);
    EXPECT_EQ(seen, QList<Seen>{stopped()});
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
    EXPECT_EQ(hotkeysWrites, 0);
}

} // namespace
