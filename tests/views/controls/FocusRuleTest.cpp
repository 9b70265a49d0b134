// The shortcut focus rule as the controls apply it: fields switch the shortcuts off when the
// user moves into them, a background click restores them from "Hotkeys Enabled".

#include "services/hotkeys/HotkeyFixture.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/QtKeyClicks.h"
#include "support/QtMouseClicks.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/MouseDownView.h"
#include "views/controls/SearchField.h"
#include "views/controls/SecureTextField.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/TextField.h"

#include <QApplication>

namespace {

using namespace HotkeyFixture;

constexpr quint32 kTabScanCode = 23;
constexpr quint32 kXScanCode = 53;
const QString kHotkeysEnabled = QStringLiteral("Hotkeys Enabled");
const QString kStoppedRecording = QStringLiteral("HotkeyManagerStoppedRecording");

// A window as the panel and the settings panes are built: text fields in tab order on a
// background view, the invisible focus holder last.
class FocusRule : public Environment
{
protected:
    void SetUp() override
    {
        Environment::SetUp();
        // The stored switch is on when each test begins, so a background click turns the shortcuts
        // on unless the test rewrites or removes this key first.
        UserDefaults::standard().setValue(kHotkeysEnabled, true);
        manager = makeManager();
        ShortcutFocusRule::installManager(manager.get());

        window.resize(400, 200);
        background = new MouseDownView(&window);
        background->setGeometry(window.rect());
        // Qt builds the default tab order from the order in which the widgets are created, so
        // creating the fields in another order would break the tests that press Tab.
        textField = new TextField(background);
        textField->setGeometry(10, 10, 200, 24);
        secureField = new SecureTextField(background);
        secureField->setGeometry(10, 40, 200, 24);
        searchField = new SearchField(background);
        searchField->setGeometry(10, 70, 200, 24);
        hackField = new HackSearchField(background);
        hackField->setGeometry(10, 100, 200, 24);
        window.show();
        window.activateWindow();
        // A widget reports hasFocus() only in the active window. If the wait fails, the fatal
        // assertion skips the test body, while TearDown still runs.
        ASSERT_TRUE(EventWait::until([this] { return QApplication::activeWindow() == &window; }));
    }

    void TearDown() override
    {
        // Done while the manager still lives: the unique_ptr releases it only with the fixture,
        // after TearDown.
        ShortcutFocusRule::installManager(nullptr);
        Environment::TearDown();
    }

    bool enabled() const { return manager->hotkeysEnabled(); }
    void pressTab(Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt reports Shift+Tab as Key_Backtab, so the key changes along with the modifier while
        // the scan code stays that of the same physical key.
        QtKeyClicks::click(window.windowHandle(), kTabScanCode,
                           modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    }
    // A point of the background outside every field.
    void clickBackground() { QtMouseClicks::click(background, QPoint(300, 180)); }

    // Declared before the window, so it is destroyed after it and outlives the window's widgets.
    std::unique_ptr<HotkeyManager> manager;
    QWidget window;
    MouseDownView *background = nullptr;
    TextField *textField = nullptr;
    SecureTextField *secureField = nullptr;
    SearchField *searchField = nullptr;
    HackSearchField *hackField = nullptr;
};

TEST_F(FocusRule, ClickingAnyOfTheTextFieldsSwitchesTheShortcutsOff)
{
    const QList<QPair<const char *, QLineEdit *>> fields{
        {"TextField", textField}, {"SecureTextField", secureField}, {"SearchField", searchField}};
    for (const auto &[name, field] : fields) {
        SCOPED_TRACE(name);
        // The round before left the shortcuts off. In the first round the field already holds the
        // focus from the activation, so the press itself has to switch them off, with no focus
        // change to help.
        manager->setHotkeysEnabled(true);
        QtMouseClicks::click(field);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_FALSE(enabled());
    }
}

TEST_F(FocusRule, AClickInAFieldThatHasTheFocusSwitchesOffAgain)
{
    QtMouseClicks::click(textField);
    manager->setHotkeysEnabled(true); // something else turned them on meanwhile
    // In a field the right button counts too, unlike on the background, where only the left one
    // acts.
    QtMouseClicks::click(textField, Qt::RightButton);
    EXPECT_FALSE(enabled());
}

TEST_F(FocusRule, TabbingIntoAFieldSwitchesOffButTheFocusAWindowGivesOnActivationDoesNot)
{
    // The activation put the focus into the first field of the tab order.
    ASSERT_TRUE(textField->hasFocus());
    EXPECT_TRUE(enabled());

    pressTab();
    ASSERT_TRUE(secureField->hasFocus());
    EXPECT_FALSE(enabled());

    manager->setHotkeysEnabled(true);
    pressTab();
    ASSERT_TRUE(searchField->hasFocus());
    EXPECT_FALSE(enabled());

    // The invisible focus holder leaves the switch as it is.
    manager->setHotkeysEnabled(true);
    pressTab();
    ASSERT_TRUE(hackField->hasFocus());
    EXPECT_TRUE(enabled());

    pressTab(Qt::ShiftModifier);
    ASSERT_TRUE(searchField->hasFocus());
    EXPECT_FALSE(enabled());
}

TEST_F(FocusRule, OnlyTheUsersOwnWaysIntoAFieldSwitchOff)
{
    const struct {
        Qt::FocusReason reason;
        bool enabledAfter;
    } rows[] = {
        {Qt::TabFocusReason, false},         {Qt::BacktabFocusReason, false}, {Qt::ShortcutFocusReason, false},
        {Qt::ActiveWindowFocusReason, true}, {Qt::PopupFocusReason, true},    {Qt::OtherFocusReason, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.reason);
        // Setting the focus on a widget that already has it sends no focus event, so each row
        // first moves it away; without this the later rows would test nothing.
        window.setFocus();
        manager->setHotkeysEnabled(true);
        searchField->setFocus(row.reason);
        ASSERT_TRUE(searchField->hasFocus());
        EXPECT_EQ(enabled(), row.enabledAfter);
    }
}

TEST_F(FocusRule, TheSearchFieldAskedForTheFocusByCodeSwitchesOff)
{
    window.setFocus();
    EXPECT_TRUE(searchField->becomeFirstResponder());
    EXPECT_TRUE(searchField->hasFocus());
    EXPECT_FALSE(enabled());

    // Asking is enough: a disabled field refuses the focus and answers false, yet the shortcuts go
    // off. They are turned on in between so that the change can only come from this second call.
    searchField->setEnabled(false);
    manager->setHotkeysEnabled(true);
    EXPECT_FALSE(searchField->becomeFirstResponder());
    EXPECT_FALSE(enabled());
}

TEST_F(FocusRule, ClicksIntoTheFocusHolderLeaveTheSwitchAsItIs)
{
    QtMouseClicks::click(hackField);
    EXPECT_TRUE(hackField->hasFocus());
    EXPECT_TRUE(enabled());
}

TEST_F(FocusRule, ABackgroundClickRestoresTheStoredSwitchAndEndsTheEditing)
{
    // Rows with a boolean or a number start from the opposite state, so the restoring is visible.
    // Numbers are on unless zero, so 0.5 gives on. A missing value keeps either state, and the
    // text "YES" does not turn the shortcuts on.
    const struct {
        const char *name;
        QVariant stored; // invalid: missing
        bool before;
        bool after;
    } rows[] = {
        {"true", true, false, true},
        {"false", false, true, false},
        {"missing, off", QVariant(), false, false},
        {"missing, on", QVariant(), true, true},
        {"text", QStringLiteral("YES"), false, false},
        {"number 1", 1, false, true},
        {"number 0", 0, true, false},
        {"real 0.5", 0.5, false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QtMouseClicks::click(textField);
        ASSERT_TRUE(textField->hasFocus());
        // The typed character gives the field an edit to finish. The signal is counted only after
        // it, so the count of 1 belongs to the background click.
        QtKeyClicks::click(window.windowHandle(), kXScanCode, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        UserDefaults::standard().setValue(kHotkeysEnabled, row.stored);
        // Written after the click into the field, which itself switches the shortcuts off and
        // would undo a starting state of on.
        manager->setHotkeysEnabled(row.before);
        int editingFinished = 0;
        const QMetaObject::Connection counting =
            QObject::connect(textField, &QLineEdit::editingFinished, [&] { ++editingFinished; });

        clickBackground();

        EXPECT_EQ(enabled(), row.after);
        EXPECT_FALSE(textField->hasFocus());
        // The background's container, the window here, holds the keyboard now; the typed
        // text was handed on as edited.
        EXPECT_TRUE(window.hasFocus());
        EXPECT_EQ(editingFinished, 1);
        // The lambda holds a reference to this round's counter while the field lives on into the
        // next round, so the connection has to end here.
        QObject::disconnect(counting);
    }
}

TEST_F(FocusRule, AfterAFieldWithNoStoredSwitchTheShortcutsStayOff)
{
    // Removes what SetUp stored: the click into the field switches off and the background click
    // then finds nothing to restore.
    UserDefaults::standard().removeObject(kHotkeysEnabled);
    QtMouseClicks::click(searchField);
    clickBackground();
    EXPECT_FALSE(enabled());
}

TEST_F(FocusRule, ABackgroundClickEndsARunningRecording)
{
    NotificationRecorder recorder({kStoppedRecording});
    manager->startRecording(HotkeyType::Play);
    ASSERT_TRUE(manager->recording());

    clickBackground();

    EXPECT_FALSE(manager->recording());
    EXPECT_EQ(recorder.count(kStoppedRecording), 1);
}

TEST_F(FocusRule, ABackgroundWithoutAParentTakesTheFocusForItsWindow)
{
    MouseDownView topLevel;
    auto *field = new TextField(&topLevel);
    field->setGeometry(10, 10, 100, 24);
    topLevel.resize(200, 100);
    topLevel.show();
    topLevel.activateWindow();
    ASSERT_TRUE(EventWait::until([&] { return QApplication::activeWindow() == &topLevel; }));
    QtMouseClicks::click(field);
    ASSERT_TRUE(field->hasFocus());

    QtMouseClicks::click(&topLevel, QPoint(150, 80));

    EXPECT_FALSE(field->hasFocus());
    // The focus is dropped, not passed on to another widget in the window.
    EXPECT_EQ(topLevel.focusWidget(), nullptr);
    EXPECT_TRUE(enabled());
}

TEST_F(FocusRule, OnlyTheLeftButtonOnTheBackgroundRestores)
{
    QtMouseClicks::click(textField);
    QtMouseClicks::click(background, QPoint(300, 180), Qt::RightButton);
    // The stored switch is on, so a restore would show here as enabled.
    EXPECT_FALSE(enabled());
    EXPECT_TRUE(textField->hasFocus());
}

} // namespace
