/*
 * Sends key events through widgets to check what a LocalKeyMonitor reports and holds back. The
 * first test converts hand-made events alone; the others click keys on a window whose text field
 * has focus, so the field's text tells whether a key got past the monitor. The monitor asks its
 * handler twice for a press, first to claim and then to deliver, and works for as long as the
 * object lives.
 */
#include "platform/LocalKeyMonitor.h"
#include "support/EventWait.h"
#include "support/QtKeyClicks.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(LocalKeyMonitor, TurnsAKeyEventIntoThePhysicalKeyAndTheProgramsModifierBits)
{
    // The scan code becomes the key code, and 0 stands for no key-down: modifier and lock keys
    // alone, a missing scan code, and 0x10000, one more than 16 bits hold.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        quint16 keyCode;
        quint64 flags;
    } cases[] = {
        {"plain key", Qt::Key_F, Qt::NoModifier, 41, 41, 0},
        {"every modifier", Qt::Key_F, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 41,
         41,
         KeyModifierFlags::kShift | KeyModifierFlags::kControl | KeyModifierFlags::kAlt | KeyModifierFlags::kSuper},
        {"keypad", Qt::Key_7, Qt::KeypadModifier, 79, 79, KeyModifierFlags::kNumericPad},
        {"layout switch does not count", Qt::Key_F, Qt::GroupSwitchModifier, 41, 41, 0},
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, 50, 0, 0},
        {"Super alone", Qt::Key_Meta, Qt::MetaModifier, 133, 0, 0},
        {"AltGr alone", Qt::Key_AltGr, Qt::NoModifier, 108, 0, 0},
        {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, 66, 0, 0},
        {"Num Lock", Qt::Key_NumLock, Qt::NoModifier, 77, 0, 0},
        {"no physical key", Qt::Key_A, Qt::NoModifier, 0, 0, 0},
        {"code beyond 16 bits", Qt::Key_A, Qt::NoModifier, 0x10000, 0, 0},
    };
    for (const auto &c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.scanCode, 0, 0);
        const KeyDown keyDown = LocalKeyMonitor::keyDownFromEvent(event);
        EXPECT_EQ(keyDown.keyCode, c.keyCode) << c.name;
        EXPECT_EQ(keyDown.modifierFlags, c.keyCode ? c.flags : 0) << c.name;
    }
}

// A text field nested in two containers: a key it ignores travels up through both.
class NestedWindow
{
public:
    NestedWindow()
    {
        auto *outer = new QVBoxLayout(&top);
        auto *middle = new QWidget;
        outer->addWidget(middle);
        auto *inner = new QVBoxLayout(middle);
        edit = new QLineEdit;
        inner->addWidget(edit);
        top.show();
        top.activateWindow();
        // A widget has focus only in the active window, so activation is awaited first. The result
        // isn't checked here; the first test that uses the window asserts the focus.
        EventWait::until([this] { return top.isActiveWindow(); });
        edit->setFocus();
    }

    QWidget top;
    QLineEdit *edit = nullptr;
};

TEST(LocalKeyMonitor, AsksToClaimThenToDeliverEachPressOnceAndConsumesWhatTheHandlerTakes)
{
    NestedWindow window;
    ASSERT_TRUE(window.edit->hasFocus());
    QList<std::pair<LocalKeyMonitor::Phase, quint16>> asked;
    // Read by the handler through a reference, so changing it later changes the answer of the
    // monitor already installed.
    bool take = false;
    LocalKeyMonitor monitor([&](const KeyDown &keyDown, LocalKeyMonitor::Phase phase) {
        asked.append({phase, keyDown.keyCode});
        return take;
    });

    // F1 is ignored by the text field and travels up to the window: still one question each.
    QtKeyClicks::click(window.top.windowHandle(), 67, Qt::Key_F1);
    const QList<std::pair<LocalKeyMonitor::Phase, quint16>> once{{LocalKeyMonitor::Phase::Claim, 67},
                                                                 {LocalKeyMonitor::Phase::Deliver, 67}};
    EXPECT_EQ(asked, once);

    asked.clear();
    QtKeyClicks::click(window.top.windowHandle(), 41, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(window.edit->text(), QStringLiteral("f"));
    EXPECT_EQ(asked.size(), 2);

    take = true;
    asked.clear();
    EXPECT_TRUE(QtKeyClicks::click(window.top.windowHandle(), 41, Qt::Key_F, Qt::NoModifier, QStringLiteral("f")));
    // Still one "f", the letter from the click before; a second one would mean that the key got
    // through.
    EXPECT_EQ(window.edit->text(), QStringLiteral("f")) << "a consumed key never reaches the field";
    EXPECT_EQ(asked.size(), 2);

    asked.clear();
    QtKeyClicks::click(window.top.windowHandle(), 50, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(asked.isEmpty()) << "a modifier key alone is no key-down";
}

TEST(LocalKeyMonitor, SeesNothingOnceRemoved)
{
    NestedWindow window;
    int asked = 0;
    {
        // The handler would take the key, so a monitor that outlived its scope would show twice:
        // in the count and in a field left empty.
        LocalKeyMonitor monitor([&](const KeyDown &, LocalKeyMonitor::Phase) {
            ++asked;
            return true;
        });
    }
    QtKeyClicks::click(window.top.windowHandle(), 41, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(window.edit->text(), QStringLiteral("f"));
}

} // namespace
