#include "HotkeyFixture.h"

#include "app/LocalStoreStack.h"
#include "model/CoreDataController.h"
#include "model/Track.h"
#include "platform/ObjectContextProvider.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/QtKeyClicks.h"

#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

using namespace HotkeyFixture;

namespace {

// Only notifications named here are recorded, so one missing from this list could never show up as
// an unexpected effect.
const QStringList kWindowCommands{QStringLiteral("SelectSearchField"), QStringLiteral("SettingsButtonSelected"),
                                  QStringLiteral("GlobalHotKeySelected"), QStringLiteral("NewTrackInfoAvailable"),
                                  QStringLiteral("FavoritesUpdate")};

// A window with a text field that has the focus and a Qt shortcut Ctrl+Q of its own: what a
// key reaches when the shortcuts let it pass.
class KeyWindow
{
public:
    KeyWindow()
    {
        // Layout, field and shortcut belong to `widget` through Qt's parent links, so nothing is
        // deleted by hand.
        auto *layout = new QVBoxLayout(&widget);
        edit = new QLineEdit;
        layout->addWidget(edit);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &widget);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcutActivations; });
        widget.show();
        widget.activateWindow();
        // Only an active window gives its widgets the keyboard focus, so the wait comes before
        // setFocus().
        EventWait::until([this] { return widget.isActiveWindow(); });
        edit->setFocus();
    }

    // A widget has a window handle only once its native window exists, which show() in the
    // constructor takes care of.
    QWindow *window() const { return widget.windowHandle(); }

    QWidget widget;
    QLineEdit *edit = nullptr;
    int shortcutActivations = 0;
};

class Dispatch : public Environment
{
protected:
    void SetUp() override
    {
        // The defaults are registered before the manager is made, as it reads its lists while
        // being constructed.
        Environment::SetUp();
        registerDefaults();
        manager = makeManager();
        ASSERT_TRUE(keys.widget.isActiveWindow());
        ASSERT_TRUE(keys.edit->hasFocus());
    }

    bool press(quint16 keyCode, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString &text = QString())
    {
        // The shortcuts compare the XKB keycode, the window's own shortcut uses the Qt key and the
        // field takes the text, so the three have to describe the same key.
        return QtKeyClicks::click(keys.window(), keyCode, qtKey, modifiers, text);
    }

    KeyWindow keys;
    NotificationRecorder notifications{kWindowCommands};
    std::unique_ptr<HotkeyManager> manager;
};

// --- matching

struct MatchCase {
    const char *name;
    quint16 keyCode;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool enabled;
    bool localActive;
    // Decides what the field must show: nothing when true, `text` when false.
    bool consumed;
    QStringList effects; // commands run and notifications posted, in order
    int qtShortcut;      // activations of the window's own Ctrl+Q
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each row presses one key against the fixture's local list. Keycode 86 with the keypad bit still
// equals the entry "Keypad +", whose flags are 0, and raises the volume; F with Shift equals no
// entry and types "F". Ctrl+Q appears twice: with the switch on it terminates and the window's
// shortcut stays at 0, with the switch off it passes and that shortcut counts 1. The last row is
// consumed although no track is playing and nothing runs.
const MatchCase kMatchCases[] = {
    {"EqualEntryRunsAndIsConsumed", kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), true, true, true,
     {QStringLiteral("toggleMuteHotkey")}, 0},
    {"CapsLockMakesNoDifference", kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("F"), true, true, true,
     {QStringLiteral("toggleMuteHotkey")}, 0},
    {"KeypadKeyMatchesWithoutItsKeypadBit", kKeypadPlus, Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"), true,
     true, true, {QStringLiteral("increaseVolume")}, 0},
    {"ExtraModifierDoesNotMatch", kF, Qt::Key_F, Qt::ShiftModifier, QStringLiteral("F"), true, true, false, {}, 0},
    {"KeyOfNoEntryPasses", kG, Qt::Key_G, Qt::NoModifier, QStringLiteral("g"), true, true, false, {}, 0},
    {"SwitchOffLetsEveryKeyPass", kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), false, true, false, {}, 0},
    {"ClosedLocalGateLetsEveryKeyPass", kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), true, false, false, {}, 0},
    {"ShortcutComesBeforeTheWindowsOwn", kQ, Qt::Key_Q, Qt::ControlModifier, QString(), true, true, true,
     {QStringLiteral("terminate")}, 0},
    {"WindowsOwnShortcutActsWhenTheKeyPasses", kQ, Qt::Key_Q, Qt::ControlModifier, QString(), false, true, false, {},
     1},
    {"Play", kSpace, Qt::Key_Space, Qt::ControlModifier, QString(), true, true, true, {QStringLiteral("playPause")},
     0},
    {"PreviousTrack", kLeft, Qt::Key_Left, Qt::ControlModifier, QString(), true, true, true,
     {QStringLiteral("previousTrack")}, 0},
    {"NextTrack", kRight, Qt::Key_Right, Qt::ControlModifier, QString(), true, true, true,
     {QStringLiteral("nextTrack")}, 0},
    {"VolumeDown", kKeypadMinus, Qt::Key_Minus, Qt::KeypadModifier, QStringLiteral("-"), true, true, true,
     {QStringLiteral("decreaseVolume")}, 0},
    {"ShowSearchField", kK, Qt::Key_K, Qt::ControlModifier, QString(), true, true, true,
     {QStringLiteral("SelectSearchField")}, 0},
    {"OpenPreferences", kComma, Qt::Key_Comma, Qt::ControlModifier, QString(), true, true, true,
     {QStringLiteral("SettingsButtonSelected")}, 0},
    {"LocalGlobalOpenHidesTheApplication", kM, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier, QString(), true,
     true, true, {QStringLiteral("hide")}, 0},
    {"FavouriteWithNothingPlayingIsStillConsumed", kL, Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"), true,
     true, true, {}, 0},
};

class Matching : public Dispatch, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(Matching, RunsTheFirstEqualEntrysCommandAndConsumesTheKeyOrLetsItPass)
{
    const MatchCase &c = GetParam();
    manager->setHotkeysEnabled(c.enabled);
    manager->setLocalListenerActive(c.localActive);
    // Drops whatever the two setters may have posted, so that only the key press is judged.
    notifications.clear();

    press(c.keyCode, c.qtKey, c.modifiers, c.text);

    // Effects are joined by source, playback first, then application, then notifications. The
    // order therefore says nothing across sources, which is enough for cases with at most one
    // effect.
    QStringList effects = playback.calls + application.calls;
    for (const Notification &notification : notifications.notifications())
        effects.append(notification.name);
    EXPECT_EQ(effects, c.effects);
    EXPECT_EQ(keys.edit->text(), c.consumed ? QString() : c.text) << "what the text field received";
    EXPECT_EQ(keys.shortcutActivations, c.qtShortcut);
}

INSTANTIATE_TEST_SUITE_P(KeyPresses, Matching, ::testing::ValuesIn(kMatchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Dispatch, OnlyTheFirstOfTwoEqualEntriesRunsAndEntriesOfNoCommandArePassedOver)
{
    // Builds entries that all equal a plain F and differ only in the command, so the list order
    // alone decides.
    const auto local = [](std::initializer_list<qint64> types) {
        QList<HotkeyPtr> list;
        for (const qint64 type : types)
            list.append(std::make_shared<const Hotkey>(QStringLiteral("F"), kF, 0, type));
        return list;
    };

    // Types 2 and 3 are previous and next track; the second must not run as well.
    manager->setLocalHotkeys(local({2, 3}));
    press(kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("previousTrack")});

    playback.calls.clear();
    // Types 0 and 99 name no command, so the search goes on to the third entry and the key is
    // consumed there.
    manager->setLocalHotkeys(local({0, 99, 3}));
    press(kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("nextTrack")});
    EXPECT_EQ(keys.edit->text(), QString());

    playback.calls.clear();
    // With no entry left that names a command the key counts as unmatched and is typed.
    manager->setLocalHotkeys(local({99}));
    press(kF, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_TRUE(playback.calls.isEmpty());
    EXPECT_EQ(keys.edit->text(), QStringLiteral("f"));
}

TEST_F(Dispatch, PlaybackKeysAreConsumedEvenBeforeTheApplicationNamedAReceiver)
{
    manager->setPlaybackReceiver(nullptr);
    // The press carries a text only so that a key let through would show in the field.
    press(kSpace, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    EXPECT_EQ(keys.edit->text(), QString());
    EXPECT_TRUE(playback.calls.isEmpty());
}

TEST_F(Dispatch, AModifierKeyAloneIsNoKeyDown)
{
    // This entry would equal the press if a modifier counted as a key, and would then toggle mute.
    manager->setLocalHotkeys({std::make_shared<const Hotkey>(QStringLiteral("SHIFT"), kLeftShift, kShift, 6)});
    press(kLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(playback.calls.isEmpty());

    NotificationRecorder recording{{QLatin1String(HotkeyManager::kStoppedRecordingNotification)}};
    manager->startRecording(HotkeyType::Play);
    press(kLeftShift, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(manager->recording()) << "Shift alone is not captured, so Shift+X can be";
    EXPECT_EQ(recording.count(QLatin1String(HotkeyManager::kStoppedRecordingNotification)), 0);
}

// --- the favourite, on a real store

class Favourite : public Dispatch
{
protected:
    void SetUp() override
    {
        Dispatch::SetUp();
        stack = std::make_unique<LocalStoreStack>();
        // The favourite command reaches its store through this provider, so it is set before a
        // test presses a key.
        ObjectContextProvider::setApplication(stack.get());
    }
    void TearDown() override
    {
        // Let the discovery refresh started by the save finish while the store stands.
        EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
        EventWait::drainPosted();
        // The provider lets go of the stack before the stack is destroyed, so no later lookup can
        // reach a dead store.
        ObjectContextProvider::setApplication(nullptr);
        stack.reset();
        Dispatch::TearDown();
    }

    std::unique_ptr<LocalStoreStack> stack;
};

TEST_F(Favourite, TogglesThePlayingTrackThenAnnouncesNewTrackInfo)
{
    playback.track = Track::UnknownTrack(QStringLiteral("id-1"), QStringLiteral("Song"), QStringLiteral("Album"),
                                         QStringLiteral("Artist"), 200, false, 1);
    notifications.clear();

    press(kL, Qt::Key_L, Qt::ControlModifier);

    EXPECT_TRUE(CoreDataController::sharedController().checkIfTrackExists(*playback.track));
    // Exactly two, in this order: the store's change is announced before the track information is
    // refreshed.
    ASSERT_EQ(notifications.notifications().size(), 2);
    EXPECT_EQ(notifications.notifications().at(0).name, QStringLiteral("FavoritesUpdate"));
    EXPECT_EQ(notifications.notifications().at(1).name, QStringLiteral("NewTrackInfoAvailable"));

    press(kL, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(CoreDataController::sharedController().checkIfTrackExists(*playback.track));
    // The recorder was not cleared after the first press, so 2 means one announcement for adding
    // and one for removing.
    EXPECT_EQ(notifications.count(QStringLiteral("NewTrackInfoAvailable")), 2);
}

} // namespace
