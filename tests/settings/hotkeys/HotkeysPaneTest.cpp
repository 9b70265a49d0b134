// The Hotkeys pane on a real hotkey manager (fixture defaults and key names, settings in a
// temporary folder), driven by clicks and by key presses fed through Qt's input path.
#include "services/hotkeys/HotkeyFixture.h"

#include "platform/NotificationCenter.h"
#include "settings/HotkeysSettingsViewController.h"
#include "support/EventWait.h"
#include "support/HoldingKeyGrabber.h"
#include "support/QtKeyClicks.h"
#include "support/RecordingAlertPresenter.h"

#include <QCheckBox>
#include <QPushButton>
#include <QWindow>

using namespace HotkeyFixture;

namespace {

// Both texts come from the controller's own constants. On a button they tell its state: the first
// while it records, the second on the global shortcut's button while no global grab is installed.
const QString kTypeShortcut = QLatin1String(HotkeysSettingsViewController::kTypeShortcutTitle);
const QString kEnable = QLatin1String(HotkeysSettingsViewController::kEnableTitle);

// Tests call makePane() themselves, because what they store in the settings or in `grabsAllowed`
// beforehand must be there when the manager and the pane are built.
class HotkeysPaneTest : public Environment
{
protected:
    void SetUp() override
    {
        Environment::SetUp();
        registerDefaults();
    }
    void TearDown() override
    {
        // The order matters: the pane goes while the shared manager still exists, events it posted
        // are delivered next, and the shared pointer is cleared before the manager it points to is
        // destroyed.
        pane.reset();
        EventWait::drainPosted();
        HotkeyManager::setSharedManager(nullptr);
        manager.reset();
        Environment::TearDown();
    }

    // The manager (with a global monitor while `grabsAllowed` says so) and the pane, shown and
    // active so that key presses reach the manager.
    HotkeysSettingsViewController &makePane()
    {
        // The flag is read through `this` at every call of the factory, not copied once, so a test
        // can allow the grab after the pane is up and the next attempt will see it. A null result
        // means that no global monitor is available.
        manager = makeManager([this]() -> std::unique_ptr<GlobalKeyGrabber> {
            return grabsAllowed ? std::make_unique<HoldingKeyGrabber>() : nullptr;
        });
        // The pane's constructor is given no manager, so the shared one has to be in place before
        // the pane is built.
        HotkeyManager::setSharedManager(manager.get());
        pane = std::make_unique<HotkeysSettingsViewController>();
        pane->resize(640, 460);
        pane->show();
        pane->activateWindow();
        // Activation comes from the window system through the event loop, hence the wait. The
        // window handle is null until the widget is first shown, so it is tested before it is
        // used.
        EXPECT_TRUE(EventWait::until([this] { return pane->windowHandle() && pane->windowHandle()->isActive(); }));
        return *pane;
    }

    // These helpers use `pane` without a check, so makePane() has to run first.
    QString title(HotkeyType type) const { return pane->hotkeyButton(type)->text(); }
    void click(HotkeyType type) { pane->hotkeyButton(type)->click(); }
    // The key goes to the window rather than to a button. Its Qt key is given as unknown, which
    // leaves the native key code and the modifiers to identify the combination.
    bool press(quint16 keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QtKeyClicks::click(pane->windowHandle(), keyCode, Qt::Key_unknown, modifiers);
    }

    // Off unless a test turns it on, so a plain makePane() gives a manager without a global
    // monitor.
    bool grabsAllowed = false;
    RecordingAlertPresenter alerts;
    std::unique_ptr<HotkeyManager> manager;
    std::unique_ptr<HotkeysSettingsViewController> pane;
};

TEST_F(HotkeysPaneTest, EachButtonShowsItsCommandsShortcut)
{
    // Without a grab the last button would read the enable title instead of Ctrl+Alt+M.
    grabsAllowed = true;
    HotkeysSettingsViewController &hotkeys = makePane();
    // In the order of kLocalHotKeyTypes, since the loop below collects the titles in that order
    // and the lists are compared whole.
    const QStringList expected{QStringLiteral("Ctrl+Space"), QStringLiteral("Ctrl+Left"), QStringLiteral("Ctrl+Right"),
                               QStringLiteral("Keypad +"),   QStringLiteral("Keypad -"),  QStringLiteral("F"),
                               QStringLiteral("Ctrl+L"),     QStringLiteral("Ctrl+K"),    QStringLiteral("Ctrl+,"),
                               QStringLiteral("Ctrl+Q"),     QStringLiteral("Ctrl+Alt+M")};
    QStringList shown;
    for (HotkeyType type : kLocalHotKeyTypes)
        shown.append(hotkeys.hotkeyButton(type)->text());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(hotkeys.enableHotkeysButton()->isChecked()) << "a missing switch counts as on";
}

// The two lists are handed to the manager as they stand; `title` is what `button` must read
// afterwards.
struct ListCase {
    const char *name;
    QVariantList local;
    QVariantList global;
    HotkeyType button;
    QString title;
};

TEST_F(HotkeysPaneTest, UnusualListsChangeOnlyWhatTheyName)
{
    // The last argument of entry() is the command's number: 1 is Play and 11 is GlobalOpen, while
    // 0 and 12 belong to no command. In the first case both entries carry 1, so Ctrl+G is replaced
    // by Alt+G.
    const QList<ListCase> cases{
        {"TwiceListedTakesTheLaterEntry",
         {entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 1), entry(QStringLiteral("Alt+G"), kG, kAlt, 1)},
         {},
         HotkeyType::Play,
         QStringLiteral("Alt+G")},
        {"MissingKeepsTheTitle", {entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 1)}, {}, HotkeyType::Quit,
         QStringLiteral("Ctrl+Q")},
        {"GlobalOpenInTheLocalList", {entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 11)}, {}, HotkeyType::GlobalOpen,
         QStringLiteral("Ctrl+Alt+M")},
        {"OtherEntryInTheGlobalList", {}, {entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 1)}, HotkeyType::Play,
         QStringLiteral("Ctrl+Space")},
        {"NoCommand", {entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 12), entry(QStringLiteral("Ctrl+G"), kG, kCtrl, 0)},
         {},
         HotkeyType::Play,
         QStringLiteral("Ctrl+Space")},
    };
    grabsAllowed = true;
    makePane();
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one manager. Without the reset, Play would keep the Ctrl+G or Alt+G of
        // an earlier case, and the later ones that expect Ctrl+Space would fail.
        manager->resetHotkeys();
        pane->refreshHotkeyButtons();
        QList<HotkeyPtr> local, global;
        for (const QVariant &e : c.local)
            local.append(Hotkey::fromDictionary(e));
        for (const QVariant &e : c.global)
            global.append(Hotkey::fromDictionary(e));
        manager->setLocalHotkeys(local);
        manager->setGlobalHotkeys(global);
        // The setters are followed by an explicit redraw, so the titles compared below show the
        // manager's state after both lists were applied.
        pane->refreshHotkeyButtons();
        EXPECT_EQ(title(c.button), c.title);
    }
}

TEST_F(HotkeysPaneTest, RecordingFollowsTheManager)
{
    makePane();
    click(HotkeyType::Play);
    EXPECT_EQ(title(HotkeyType::Play), kTypeShortcut);
    // The pane has to name the same button that shows the prompt, not just change its text.
    EXPECT_EQ(pane->currentlyRecordingButton(), pane->hotkeyButton(HotkeyType::Play));

    // A second button while the first records: the first gets its shortcut back.
    click(HotkeyType::NextTrack);
    EXPECT_EQ(title(HotkeyType::Play), QStringLiteral("Ctrl+Space"));
    EXPECT_EQ(title(HotkeyType::NextTrack), kTypeShortcut);
    // The Escape below only proves something if a recording is running, so the test stops here
    // otherwise.
    ASSERT_EQ(manager->recordingHotkeyType(), HotkeyType::NextTrack);

    // Escape: the old shortcut, no alert.
    EXPECT_TRUE(press(kEscape));
    EXPECT_EQ(title(HotkeyType::NextTrack), QStringLiteral("Ctrl+Right"));
    EXPECT_FALSE(manager->recording());

    // A free combination becomes the shortcut, shown and stored.
    click(HotkeyType::Play);
    EXPECT_TRUE(press(kG, Qt::ControlModifier));
    EXPECT_EQ(title(HotkeyType::Play), QStringLiteral("Ctrl+G"));
    EXPECT_EQ(alerts.count(), 0);
    // The settings hold a map under "Hotkeys", in which "Local Hotkeys" is a list of one map per
    // shortcut. The changed Play shortcut is expected at its front.
    const QVariantList stored =
        UserDefaults::standard().object(QStringLiteral("Hotkeys")).toMap().value(QStringLiteral("Local Hotkeys")).toList();
    // Calling first() on an empty list is not allowed, so this has to be a fatal check.
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.first().toMap().value(QStringLiteral("text")), QStringLiteral("Ctrl+G"));
}

// `title` and `message` belong to the alert; `oldTitle` is what the recording button must return
// to.
struct ClashCase {
    const char *name;
    HotkeyType recording;
    quint16 keyCode;
    Qt::KeyboardModifiers modifiers;
    QString title;
    QString message;
    QString oldTitle;
};

TEST_F(HotkeysPaneTest, ATakenCombinationShowsTheMatchingSheet)
{
    // Ctrl+Shift+Q counts as taken by the system, while Ctrl+Q is the application's own Quit
    // shortcut. Both are refused, but each has its own texts.
    const QList<ClashCase> cases{
        {"System", HotkeyType::Play, kQ, Qt::ControlModifier | Qt::ShiftModifier,
         QStringLiteral("Keybind Already In Use By System"),
         QStringLiteral("The keybinding you selected is associated with a system function. Please choose a different "
                        "combination."),
         QStringLiteral("Ctrl+Space")},
        {"Application", HotkeyType::VolumeUp, kQ, Qt::ControlModifier, QStringLiteral("Keybind Already In Use"),
         QStringLiteral("The keybinding you selected is already in use. Please change that shortcut or choose a "
                        "different combination."),
         QStringLiteral("Keypad +")},
    };
    makePane();
    for (const ClashCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from zero lets the wait for a count of 1 refer to this case alone.
        alerts.clear();
        click(c.recording);
        // A refused combination is still consumed by the recording, so the press reports true here
        // as well.
        EXPECT_TRUE(press(c.keyCode, c.modifiers));
        // The sheet does not open within the key press but later from the event loop, so its count
        // cannot be checked at once.
        EXPECT_TRUE(EventWait::until([this] { return alerts.count() == 1; }));
        EXPECT_EQ(alerts.last().title, c.title);
        EXPECT_EQ(alerts.last().message, c.message);
        EXPECT_EQ(alerts.last().buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(alerts.last().sheetWindow, pane->window()) << "a sheet on the settings window";
        // The refused combination is not taken over: the button goes back to the shortcut it had.
        EXPECT_EQ(title(c.recording), c.oldTitle);
    }
}

TEST_F(HotkeysPaneTest, TheClashTypeDecidesTheTextsAndAnUnusableOneShowsNothing)
{
    struct Case {
        QVariantMap userInfo;
        QString title; // empty: no alert
    };
    // The notification is posted by hand to reach types that no real clash sends. The comparison
    // is exact: "System" with a capital and "other" both get the general text. A number or a
    // missing type gives no alert at all.
    const QList<Case> cases{
        {{{QStringLiteral("type"), QStringLiteral("application")}}, QStringLiteral("Keybind Already In Use")},
        {{{QStringLiteral("type"), QStringLiteral("other")}}, QStringLiteral("Keybind Already In Use")},
        {{{QStringLiteral("type"), QStringLiteral("System")}}, QStringLiteral("Keybind Already In Use")},
        {{{QStringLiteral("type"), 1}}, QString()},
        {{}, QString()},
    };
    makePane();
    for (const Case &c : cases) {
        alerts.clear();
        NotificationCenter::defaultCenter().post(QLatin1String(HotkeyManager::kHotkeyTakenNotification), c.userInfo);
        // The alert is opened from a posted event. Draining first makes a count of 0 mean that
        // none is on its way, not that it is merely late.
        EventWait::drainPosted();
        EXPECT_EQ(alerts.count(), c.title.isEmpty() ? 0 : 1) << c.userInfo.value(QStringLiteral("type")).toString().toStdString();
        if (!c.title.isEmpty()) {
            EXPECT_EQ(alerts.last().title, c.title);
        }
    }
    // A pane in no shown window shows nothing.
    pane->hide();
    alerts.clear();
    // The type is a usable one, so only the hidden pane can be the reason for the missing alert.
    NotificationCenter::defaultCenter().post(QLatin1String(HotkeyManager::kHotkeyTakenNotification),
                                             {{QStringLiteral("type"), QStringLiteral("system")}});
    EventWait::drainPosted();
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(HotkeysPaneTest, HidingThePaneEndsTheRecording)
{
    makePane();
    click(HotkeyType::Quit);
    ASSERT_TRUE(manager->recording());
    pane->hide();
    // Checked with no turn of the event loop in between: the recording has to end within hide()
    // itself.
    EXPECT_FALSE(manager->recording());
    pane->show();
    EXPECT_EQ(title(HotkeyType::Quit), QStringLiteral("Ctrl+Q"));
}

TEST_F(HotkeysPaneTest, TheCheckboxShowsAndWritesTheSwitch)
{
    // Stored before makePane(), so that the manager and the pane both start from a switch that is
    // off.
    UserDefaults::standard().setBool(QStringLiteral("Hotkeys Enabled"), false);
    makePane();
    EXPECT_FALSE(pane->enableHotkeysButton()->isChecked());
    EXPECT_FALSE(manager->hotkeysEnabled());

    pane->enableHotkeysButton()->click();
    // One click has to change two things, the stored value and the running manager, so both are
    // checked after each click.
    EXPECT_EQ(UserDefaults::standard().object(QStringLiteral("Hotkeys Enabled")), QVariant(true));
    EXPECT_TRUE(manager->hotkeysEnabled());

    pane->enableHotkeysButton()->click();
    EXPECT_EQ(UserDefaults::standard().object(QStringLiteral("Hotkeys Enabled")), QVariant(false));
    EXPECT_FALSE(manager->hotkeysEnabled());
    // Off: a button still reads "Type shortcut", but no key is captured.
    click(HotkeyType::Play);
    EXPECT_EQ(title(HotkeyType::Play), kTypeShortcut);
    // The result is not checked; what counts is that the recording still runs and the prompt
    // stays.
    press(kG, Qt::ControlModifier);
    EXPECT_TRUE(manager->recording());
    EXPECT_EQ(title(HotkeyType::Play), kTypeShortcut);
}

TEST_F(HotkeysPaneTest, ResetIsConfirmedLaterAndSurvivesARestart)
{
    makePane();
    click(HotkeyType::Play);
    ASSERT_TRUE(press(kG, Qt::ControlModifier));
    ASSERT_EQ(title(HotkeyType::Play), QStringLiteral("Ctrl+G"));

    // "Cancel": no shortcut changes, but the running recording ends at once.
    alerts.setAnswer(0);
    // Starts a recording on another button, so that the reset click has one to end before any
    // question is asked.
    click(HotkeyType::NextTrack);
    pane->resetHotkeysButton()->click();
    EXPECT_FALSE(manager->recording());
    EXPECT_EQ(alerts.count(), 0) << "the confirmation comes after the click";
    EXPECT_TRUE(EventWait::until([this] { return alerts.count() == 1; }));
    EXPECT_EQ(alerts.last().title, QStringLiteral("Reset shortcuts to defaults?"));
    EXPECT_EQ(alerts.last().message, QStringLiteral("This action cannot be undone."));
    // setAnswer() takes an index into this list: 0 is "Cancel" and 1 is "Reset".
    EXPECT_EQ(alerts.last().buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Reset")}));
    EXPECT_EQ(title(HotkeyType::Play), QStringLiteral("Ctrl+G"));

    // "Reset": the bundled shortcuts, shown, and still there for a new manager.
    alerts.setAnswer(1);
    pane->resetHotkeysButton()->click();
    EXPECT_TRUE(EventWait::until([this] { return alerts.count() == 2; }));
    EXPECT_EQ(title(HotkeyType::Play), QStringLiteral("Ctrl+Space"));
    // Stands in for a restart: the pane, the shared pointer and the old manager all go, so the new
    // manager can know the shortcuts only from the settings.
    pane.reset();
    HotkeyManager::setSharedManager(nullptr);
    manager = makeManager();
    // The whole list is compared, so a reset that restored Play alone would not pass.
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
}

TEST_F(HotkeysPaneTest, ResetGoesOnWhenThePaneIsGone)
{
    makePane();
    click(HotkeyType::Play);
    ASSERT_TRUE(press(kG, Qt::ControlModifier));
    alerts.setAnswer(1);
    pane->resetHotkeysButton()->click();
    // The pane is destroyed between the click and the confirmation, which comes later. The
    // question and the reset after it must therefore not depend on the pane; the manager is still
    // alive.
    pane.reset();
    EXPECT_TRUE(EventWait::until([this] { return alerts.count() == 1; }));
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
}

TEST_F(HotkeysPaneTest, EnableAsksWithoutAGrabThenInstallsTheGrabThenRecords)
{
    makePane();
    EXPECT_EQ(title(HotkeyType::GlobalOpen), kEnable);

    // Here 1 is "Cancel" and 0 is "OK". Neither answer changes anything while the session allows
    // no grab.
    for (int answer : {1, 0}) {
        alerts.setAnswer(answer);
        click(HotkeyType::GlobalOpen);
        // Unlike the clash and reset alerts, this one is already there when click() returns, so no
        // wait is needed.
        EXPECT_EQ(alerts.last().title, QStringLiteral("Authorization Required"));
        EXPECT_EQ(alerts.last().buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        EXPECT_TRUE(alerts.last().message.contains(QLatin1String("X11"))) << alerts.last().message.toStdString();
        EXPECT_FALSE(manager->recording());
        EXPECT_EQ(title(HotkeyType::GlobalOpen), kEnable);
    }
    EXPECT_EQ(alerts.count(), 2);

    // The session allows a grab now: the first click installs it and shows the shortcut.
    grabsAllowed = true;
    click(HotkeyType::GlobalOpen);
    EXPECT_EQ(alerts.count(), 2);
    EXPECT_FALSE(manager->recording());
    // Fatal, because the next line goes through this pointer.
    ASSERT_NE(manager->globalEventMonitor(), nullptr);
    // Only the one global shortcut is grabbed from the system; the local ones are not held.
    EXPECT_EQ(manager->globalEventMonitor()->heldCombinations().size(), 1);
    EXPECT_EQ(title(HotkeyType::GlobalOpen), QStringLiteral("Ctrl+Alt+M"));

    // The second click records.
    click(HotkeyType::GlobalOpen);
    EXPECT_EQ(manager->recordingHotkeyType(), HotkeyType::GlobalOpen);
    EXPECT_EQ(title(HotkeyType::GlobalOpen), kTypeShortcut);
}

} // namespace
