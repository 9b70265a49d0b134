// The search fields, the click-through label and the vertically centring text cell.

#include "support/EventWait.h"
#include "support/QtKeyClicks.h"
#include "support/QtMouseClicks.h"
#include "services/hotkeys/HotkeyFixture.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ClickThroughView.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/VCTextFieldCell.h"
#include "views/controls/ControlRendering.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

using namespace HotkeyFixture;

// A shown, active window for the fields; the shortcut switch on a manager of the test's own.
class Fields : public Environment
{
protected:
    // Makes the manager before it is installed, because installManager() is given a bare pointer
    // while the fixture keeps the ownership in `manager`. The window is only sized here; a test
    // that needs it shown adds its widgets first and then calls showWindow().
    void SetUp() override
    {
        Environment::SetUp();
        manager = makeManager();
        ShortcutFocusRule::installManager(manager.get());
        window.resize(300, 120);
    }
    void TearDown() override
    {
        // Takes the pointer back before `manager` is destroyed. The members die with the fixture,
        // after TearDown() has run, so without this line the rule would be left holding a dead
        // manager.
        ShortcutFocusRule::installManager(nullptr);
        Environment::TearDown();
    }
    // Waits for the activation, which the window system may deliver some time after the request.
    // ASSERT_TRUE returns from this helper only: if the window never becomes active the failure is
    // recorded, but the calling test goes on.
    void showWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(EventWait::until([this] { return QApplication::activeWindow() == &window; }));
    }

    // Declared before `window`, so it is destroyed after the window and the child fields that the
    // window deletes.
    std::unique_ptr<HotkeyManager> manager;
    QWidget window;
};

// Two clicks on one field, first while it is empty and then with text in it.
TEST_F(Fields, AClickIntoTheSearchFieldSelectsAllOfANonEmptyTextAndNothingOfAnEmptyOne)
{
    auto *field = new SearchField(&window);
    field->setGeometry(10, 10, 200, 24);
    showWindow();

    QtMouseClicks::click(field);
    EXPECT_FALSE(field->hasSelectedText());

    field->setText(QStringLiteral("Radiohead"));
    // Leaves the cursor inside the text with nothing selected, so that the full selection expected
    // below can only come from the click.
    field->setCursorPosition(3);
    field->deselect();
    QtMouseClicks::click(field);
    EXPECT_EQ(field->selectedText(), QStringLiteral("Radiohead"));
}

TEST_F(Fields, TheCancelButtonEmptiesTheFieldThenCancelsTheSearch)
{
    auto *field = new SearchField(&window);
    field->setGeometry(10, 10, 200, 24);
    QStringList textsWhenCancelled;
    // The handler records the text it sees when it is called. The list expected below holds one
    // empty string, which proves two things at once: the field was emptied before the call, and
    // the call came exactly once.
    field->setCancelSearch([&] { textsWhenCancelled.append(field->text()); });
    showWindow();

    // The cancel action follows the text: hidden while the field is empty, visible with
    // "Radiohead" in it, hidden again after the click.
    EXPECT_FALSE(field->cancelAction()->isVisible());
    field->setText(QStringLiteral("Radiohead"));
    ASSERT_TRUE(field->cancelAction()->isVisible());

    // The button the field shows for the action, clicked as a user would.
    QToolButton *button = nullptr;
    // An action is associated with the widgets it was added to, not just with the button, so the
    // cast picks out the QToolButton. If there is none, the pointer stays null and the assertion
    // below ends the test before it is used.
    for (QObject *object : field->cancelAction()->associatedObjects()) {
        if (auto *candidate = qobject_cast<QToolButton *>(object))
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(EventWait::until([button] { return button->isVisible(); }));
    QtMouseClicks::click(button);

    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(textsWhenCancelled, QStringList{QString()});
    EXPECT_FALSE(field->cancelAction()->isVisible());
}

// This field has no parent, no handler and is never shown. clearSearchField() is called directly
// and has to cope with having nothing to call back.
TEST_F(Fields, WithoutACancelHandlerTheCancelButtonOnlyEmptiesTheField)
{
    SearchField field;
    field.setText(QStringLiteral("Björk"));
    field.clearSearchField();
    EXPECT_EQ(field.text(), QString());
}

TEST_F(Fields, TheFocusHolderNeverKeepsACharacterNorAnnouncesAChange)
{
    auto *field = new HackSearchField(&window);
    field->setGeometry(10, 10, 200, 24);
    showWindow();
    field->setFocus();
    // The keys below are sent to the window, which hands them to its focus widget. Without the
    // focus the field would stay empty for the wrong reason.
    ASSERT_TRUE(field->hasFocus());
    int changes = 0;
    // textChanged also reports changes made by code, textEdited only those made by the user. Both
    // feed one counter, so zero means that neither was sent.
    QObject::connect(field, &QLineEdit::textChanged, [&] { ++changes; });
    QObject::connect(field, &QLineEdit::textEdited, [&] { ++changes; });

    QtKeyClicks::click(window.windowHandle(), 38, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QtKeyClicks::click(window.windowHandle(), 56, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
    // insert() brings in text without a key event, so filtering key presses alone would not be
    // enough to pass.
    field->insert(QStringLiteral("pasted"));

    EXPECT_EQ(field->text(), QString());
    // Stricter than the empty text above: a field that took a character and then cleared itself
    // would also end up empty, but would have announced changes on the way.
    EXPECT_EQ(changes, 0);
}

// A focused editable field blinks its cursor: a timer that repaints it twice a second for as
// long as the window is active. The focus holder's cursor is one invisible pixel, so nothing
// of it may tick.
TEST_F(Fields, TheFocusHolderRunsNoTimerWhileItHoldsTheFocus)
{
    auto *field = new HackSearchField(&window);
    field->setGeometry(10, 10, 200, 24);
    showWindow();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Lets events already posted by the focus change run first, so that a timer started from one
    // of them is registered before the check.
    EventWait::drainPosted();

    // findChildren() searches the whole tree below the field but leaves out the field itself,
    // which is therefore appended.
    QList<QObject *> objects = field->findChildren<QObject *>();
    objects.append(field);
    for (QObject *object : std::as_const(objects)) {
        EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty())
            << object->metaObject()->className();
    }
}

// Counts the presses that reach it.
class PressTarget : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Accepting the event ends its journey here, so it does not travel on to the parent window.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// Siblings created later lie on top, so the label and the view both cover part of `beneath`, which
// fills the window. The press count goes to 1 with the click on the label and stays at 1 with the
// click on the view.
TEST_F(Fields, AClickOnTheLabelReachesTheWidgetBeneathWhileAClickThroughViewTakesItsOwn)
{
    auto *beneath = new PressTarget(&window);
    beneath->setGeometry(0, 0, 300, 120);
    auto *label = new ClickThroughTextField(&window);
    label->setGeometry(10, 10, 120, 20);
    label->setText(QStringLiteral("Now Playing"));
    auto *view = new ClickThroughView(&window);
    view->setGeometry(150, 10, 120, 20);
    showWindow();

    QtMouseClicks::click(label);
    EXPECT_EQ(beneath->presses, 1);
    // childAt() passes over widgets that are transparent for mouse events, so at the label's
    // centre it finds the widget below.
    EXPECT_EQ(window.childAt(label->geometry().center()), beneath);

    QtMouseClicks::click(view);
    EXPECT_EQ(beneath->presses, 1);
    EXPECT_EQ(window.childAt(view->geometry().center()), view);
}

TEST_F(Fields, ACopyOfTheLabelTakesTheListedSettingsOnly)
{
    // Runs with every switch both ways. A setting that was not copied could match its default in
    // one pass, but not in both: a new widget is enabled, for example, which only the pass with
    // `on` true would expose.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        QWidget parent;
        ClickThroughTextField source(&parent);
        source.setGeometry(on ? QRect(3, 4, 50, 16) : QRect(7, 9, 80, 30));
        source.setText(on ? QStringLiteral("Album") : QStringLiteral("Artist"));
        source.setTextColor(on ? Qt::red : Qt::blue);
        source.setBackgroundColor(on ? Qt::yellow : Qt::green);
        source.setBordered(on);
        source.setEnabled(!on);
        source.setHidden(on);
        source.setSelectable(on);
        source.setDrawsBackground(on);
        QFont font = source.font();
        font.setPixelSize(31);
        source.setFont(font);
        source.setAlignment(Qt::AlignRight | Qt::AlignBottom);

        // Declared after `parent`, so the copy is deleted first and is gone before the parent
        // deletes its remaining children.
        std::unique_ptr<ClickThroughTextField> copy(source.copyThis(&parent));

        EXPECT_EQ(copy->geometry(), source.geometry());
        EXPECT_EQ(copy->text(), source.text());
        EXPECT_EQ(copy->textColor(), source.textColor());
        EXPECT_EQ(copy->backgroundColor(), source.backgroundColor());
        EXPECT_EQ(copy->isBordered(), on);
        EXPECT_EQ(copy->isEnabled(), !on);
        EXPECT_EQ(copy->isHidden(), on);
        EXPECT_EQ(copy->isSelectable(), on);
        EXPECT_EQ(copy->drawsBackground(), on);
        EXPECT_TRUE(copy->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Font and alignment are not among the copied settings. The source was given 31 px and a
        // bottom right alignment, and the copy must show neither; its alignment is that of a newly
        // made label.
        EXPECT_NE(copy->font().pixelSize(), 31);
        EXPECT_EQ(copy->alignment(), ClickThroughTextField().alignment());
    }
}

// The inset is half the room left, rounded down to a whole number, and is taken off at both ends.
// For a 31 high frame and a 16 high line, 15 are left, the half is 7.5, the inset 7 and the height
// 31 - 14 = 17. A frame of 10 gives (10 - 16) / 2 = -3, so the text rectangle grows past the frame
// to 16.
TEST(VCTextFieldCell, TheTextRectIsInsetByHalfTheRoomLeftByOneLine)
{
    const struct {
        qreal frameHeight;
        qreal inset;
        qreal textHeight;
    } rows[] = {{30, 7, 16}, {31, 7, 17}, {10, -3, 16}, {16, 0, 16}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.frameHeight);
        const QRectF frame(5, 100, 60, row.frameHeight);
        const QRectF text = VCTextFieldCell::adjustFrame(frame, 16);
        EXPECT_EQ(text, QRectF(5, 100 + row.inset, 60, row.textHeight));
    }
}

TEST(VCTextFieldCell, TheLineIsTheFontsAscentPlusDescent)
{
    QFont font;
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    const VCTextFieldCell cell(font);
    EXPECT_EQ(VCTextFieldCell::lineHeight(font), metrics.ascent() + metrics.descent());
    const QRectF frame(0, 0, 100, 50);
    // The member function uses the line height of the cell's own font, so it must agree with the
    // static one given that height.
    EXPECT_EQ(cell.adjustFrameToVerticallyCenterText(frame),
              VCTextFieldCell::adjustFrame(frame, metrics.ascent() + metrics.descent()));
}

TEST(VCTextFieldCell, EditingAndSelectingHappenOverTheCentredLine)
{
    QFont font;
    font.setPixelSize(13);
    const VCTextFieldCell cell(font);
    QWidget view;
    QLineEdit editor(&view);
    editor.setText(QStringLiteral("Kid A"));
    const QRectF frame(10, 20, 150, 40);

    // Start 1 and length 3 in "Kid A" skip the K and take "id " with its space.
    cell.selectWithFrame(frame, &editor, 1, 3);

    // The exact comparison works because the inset is a whole number: a whole frame gives a whole
    // rectangle, which fits the integer geometry of a widget.
    EXPECT_EQ(QRectF(editor.geometry()), cell.adjustFrameToVerticallyCenterText(frame));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("id "));
}

TEST(VCTextFieldCell, DrawnTextStaysWithinTheCentredLine)
{
    QFont font;
    font.setPixelSize(13);
    const VCTextFieldCell cell(font);
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF frame(0, 0, 200, 60);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        cell.drawInteriorWithFrame(painter, frame, QStringLiteral("Jigsaw Falling Into Place"), Qt::black);
    }
    const QRect ink = ControlRendering::inkBounds(image);
    // Without ink the two bounds checks below would say nothing about the drawing.
    ASSERT_FALSE(ink.isEmpty());
    const QRectF line = cell.adjustFrameToVerticallyCenterText(frame);
    // One pixel of slack on each side allows for soft glyph edges. QRect::bottom() names the last
    // row of pixels, while QRectF::bottom() is the edge itself.
    EXPECT_GE(ink.top(), line.top() - 1);
    EXPECT_LE(ink.bottom(), line.bottom() + 1);
}

} // namespace
