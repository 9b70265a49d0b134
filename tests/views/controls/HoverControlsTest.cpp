// The hover mechanism of the image button, the text button and the hover view; the text
// button's title, border and arrow.

#include "support/EventWait.h"
#include "support/QtMouseClicks.h"
#include "views/controls/ControlRendering.h"
#include "views/controls/CursorButton.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverEvents.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/HoverView.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

using HoverEvents::enter;
using HoverEvents::leave;
using HoverEvents::wheelAt;

using ControlRendering::solid;

// What each control shows for its flag, as text, so that one table serves all three.
struct HoverButtonCase {
    using Control = HoverButton;
    static void prepare(HoverButton &button)
    {
        button.setOnImage(solid(Qt::green));
        button.setOffImage(solid(Qt::red));
        // Blue is neither the on nor the off colour, so a test can tell an untouched button from
        // one that has been toggled off.
        button.setImage(solid(Qt::blue)); // the owner's first image
    }
    static QString look(const HoverButton &button)
    {
        // One pixel stands for the whole picture because solid() images have a single colour; a
        // null image has no pixel to read and gets its own word.
        return button.image().isNull() ? QStringLiteral("none") : QColor(button.image().pixel(0, 0)).name();
    }
    static QString onLook() { return QColor(Qt::green).name(); }
    static QString offLook() { return QColor(Qt::red).name(); }
};

struct HoverTextButtonCase {
    using Control = HoverTextButton;
    static void prepare(HoverTextButton &button) { button.setTitleText(QStringLiteral("Show more")); }
    static QString look(const HoverTextButton &button)
    {
        // Title and border are compared together, so a hover change that reached only one of them
        // would fail. The hovered look is "#00abde/#00abde": 0.67 x 255 is about 171, ab in hex,
        // and 0.87 x 255 about 222, de.
        return button.attributedTitle().color.name() + QLatin1Char('/') + button.borderColor().name();
    }
    static QString onLook()
    {
        const QString blue = QColor::fromRgbF(0.0, 0.67, 0.87).name();
        return blue + QLatin1Char('/') + blue;
    }
    static QString offLook() { return QStringLiteral("#000000/#000000"); }
};

struct HoverViewCase {
    using Control = HoverView;
    static void prepare(HoverView &view)
    {
        // The control has not been shown yet, so this colour becomes the fill at once and the
        // first look equals the off look, unlike the image button's.
        view.setNormalColor(QColor(Qt::yellow));
        view.setHighlightColor(QColor(Qt::cyan));
    }
    static QString look(const HoverView &view) { return view.backgroundColor().name(); }
    static QString onLook() { return QColor(Qt::cyan).name(); }
    static QString offLook() { return QColor(Qt::yellow).name(); }
};

// Records each notification: the flag and the look at that moment.
class RecordingDelegate : public QObject,
                          public HoverButtonDelegate,
                          public HoverTextButtonDelegate,
                          public HoverViewDelegate
{
public:
    struct Call {
        bool mouseOver;
        QString look;
    };
    QList<Call> calls;
    // Has to be set before the first notification, since calling an empty std::function throws.
    std::function<QString()> look;

    // Flag and look are read inside the callback, which lets the tests prove the order: the flag
    // turns, the delegate hears of it, the look follows.
    void hoverButtonMouseOverStateChanged(HoverButton *button) override { calls.append({button->mouseOver(), look()}); }
    void hoverTextButtonMouseOverStateChanged(HoverTextButton *button) override
    {
        calls.append({button->mouseOver(), look()});
    }
    void hoverViewMouseOverStateChanged(HoverView *view) override { calls.append({view->mouseOver(), look()}); }
};

template <typename Case>
class HoverMechanism : public ::testing::Test
{
protected:
    using Control = typename Case::Control;

    // The control is prepared before the delegate is attached, so nothing that preparing does is
    // recorded, and the delegate's look is in place before it can be called.
    HoverMechanism()
    {
        control.resize(80, 30);
        Case::prepare(control);
        delegate.look = [this] { return Case::look(control); };
        control.setDelegate(&delegate);
    }

    Control control;
    RecordingDelegate delegate;
};

using Cases = ::testing::Types<HoverButtonCase, HoverTextButtonCase, HoverViewCase>;
// Each TYPED_TEST below runs once for each of the three cases, with TypeParam naming the case. The
// fixture's members need this-> because they sit in a base class that depends on it.
TYPED_TEST_SUITE(HoverMechanism, Cases);

TYPED_TEST(HoverMechanism, EveryEnterAndLeaveNotifiesWithTheNewFlagBeforeTheLookChanges)
{
    const QString firstLook = TypeParam::look(this->control);
    enter(this->control);
    // A second enter without a leave still notifies: the flag already being on does not hold it
    // back, unlike in hoverForEvent().
    enter(this->control);
    ASSERT_EQ(this->delegate.calls.size(), 2);
    EXPECT_TRUE(this->delegate.calls[0].mouseOver);
    EXPECT_EQ(this->delegate.calls[0].look, firstLook); // the old look still shows
    EXPECT_TRUE(this->delegate.calls[1].mouseOver);
    EXPECT_EQ(TypeParam::look(this->control), TypeParam::onLook());

    leave(this->control);
    leave(this->control);
    ASSERT_EQ(this->delegate.calls.size(), 4);
    EXPECT_FALSE(this->delegate.calls[2].mouseOver);
    EXPECT_EQ(this->delegate.calls[2].look, TypeParam::onLook());
    EXPECT_FALSE(this->delegate.calls[3].mouseOver);
    EXPECT_EQ(TypeParam::look(this->control), TypeParam::offLook());
}

TYPED_TEST(HoverMechanism, ForceToggleOffActsOnlyOnAHoveredControl)
{
    const QString firstLook = TypeParam::look(this->control);
    // With no hover to end, the call leaves delegate and look alone. The image button keeps its
    // blue first image instead of changing to the red off image.
    this->control.forceToggleOff();
    EXPECT_TRUE(this->delegate.calls.isEmpty());
    EXPECT_EQ(TypeParam::look(this->control), firstLook); // the look is not touched

    enter(this->control);
    this->control.forceToggleOff();
    ASSERT_EQ(this->delegate.calls.size(), 2);
    EXPECT_FALSE(this->delegate.calls[1].mouseOver);
    EXPECT_EQ(this->delegate.calls[1].look, TypeParam::onLook());
    EXPECT_FALSE(this->control.mouseOver());
    EXPECT_EQ(TypeParam::look(this->control), TypeParam::offLook());
}

TYPED_TEST(HoverMechanism, HoverForEventTestsThePointerWithTheFarEdgesOutside)
{
    // The control is 80 x 30.
    const struct {
        const char *name;
        bool hoveredBefore;
        QPointF point;
        int notifications;
        bool hoveredAfter;
    } rows[] = {
        {"inside, not hovered", false, {5, 5}, 1, true},
        {"inside, hovered", true, {5, 5}, 0, true},
        {"near corner, hovered", true, {0, 0}, 0, true},
        {"just short of the far corner", true, {79.5, 29.5}, 0, true},
        {"far x edge", true, {80, 5}, 1, false},
        {"far y edge", true, {5, 30}, 1, false},
        {"left of it", true, {-0.5, 5}, 1, false},
        {"outside, not hovered", false, {90, 5}, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins unhovered whatever the last one left behind; the calls made while
        // setting up are cleared below so that only hoverForEvent() is counted.
        this->control.forceToggleOff();
        if (row.hoveredBefore)
            enter(this->control);
        this->delegate.calls.clear();

        // The control covers x from 0 up to but not including 80, and y likewise up to 30: 79.5
        // and 29.5 are inside, 80 and 30 outside. A notification is expected only where the flag
        // changes.
        this->control.hoverForEvent(wheelAt(this->control, row.point));
        EXPECT_EQ(this->delegate.calls.size(), row.notifications);
        EXPECT_EQ(this->control.mouseOver(), row.hoveredAfter);
        // The last row relies on the ones before it. A control that is not hovered keeps its look,
        // so an image button that had never been toggled would show blue here, not the red off
        // image.
        EXPECT_EQ(TypeParam::look(this->control), row.hoveredAfter ? TypeParam::onLook() : TypeParam::offLook());
    }
}

TYPED_TEST(HoverMechanism, AfterAResizeEnterAndLeaveFollowTheNewSize)
{
    // Declared before the guard, so the guard runs first at the end of the scope and the window is
    // destroyed without the control as its child.
    QWidget window;
    window.resize(300, 200);
    this->control.setParent(&window);
    // The fixture owns the control: the window must not delete it.
    const auto release = qScopeGuard([this] { this->control.setParent(nullptr); });
    this->control.setGeometry(10, 10, 40, 20);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return window.isVisible() && window.windowHandle(); }));

    QtMouseClicks::move(&window, QPointF(200, 150));
    // With its corner at (10, 10) the control ended at x 50 and y 30; now it reaches x 130 and y
    // 90. So (100, 70) and (129, 60) lie inside only since the resize, and x 140 is past the edge.
    this->control.resize(120, 80);
    QtMouseClicks::move(&window, QPointF(100, 70)); // inside only at the new size
    EXPECT_TRUE(this->control.mouseOver());
    QtMouseClicks::move(&window, QPointF(129, 60));
    EXPECT_TRUE(this->control.mouseOver());
    QtMouseClicks::move(&window, QPointF(140, 60)); // beyond the new far edge
    EXPECT_FALSE(this->control.mouseOver());
}

TEST(HoverButton, ShowsTheOwnersImageUntilTheFirstHoverChangeAndNothingForAnAbsentImage)
{
    HoverButton button(QRect(0, 0, 20, 20));
    button.setImage(solid(Qt::blue));
    button.setOnImage(solid(Qt::green));
    EXPECT_EQ(QColor(button.image().pixel(0, 0)), QColor(Qt::blue)); // writing onImage shows nothing yet
    EXPECT_EQ(ControlRendering::render(button).pixel(10, 10), QColor(Qt::blue).rgba());

    enter(button);
    EXPECT_EQ(ControlRendering::render(button).pixel(10, 10), QColor(Qt::green).rgba());
    // The owner's blue image does not come back: a leave shows the off image, and an unset one
    // shows as nothing.
    leave(button); // no off image
    EXPECT_TRUE(button.image().isNull());
    EXPECT_TRUE(ControlRendering::inkBounds(ControlRendering::render(button)).isEmpty());
}

TEST(HoverButton, AReleasedDelegateIsSkipped)
{
    HoverButton button;
    auto delegate = std::make_unique<RecordingDelegate>();
    delegate->look = [] { return QString(); };
    button.setDelegate(delegate.get());
    // The delegate is destroyed while still set on the button; the enter must then reach no
    // delegate and yet turn the flag.
    delegate.reset();
    enter(button);
    EXPECT_TRUE(button.mouseOver());
}

TEST(CursorButton, ShowsThePointingHandOverItselfAtAnySize)
{
    CursorButton button;
    button.resize(40, 20);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    button.resize(200, 60);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(HoverTextButton, ANewButtonShowsAnEmptyTitleThenTitleTextInTheColourOfItsHoverState)
{
    HoverTextButton button(QRect(0, 0, 100, 20));
    EXPECT_TRUE(button.attributedTitle().text.isEmpty());
    EXPECT_TRUE(button.text().isEmpty());

    const struct {
        bool hovered;
        QColor color;
    } rows[] = {{false, button.offColor()}, {true, button.onColor()}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.hovered);
        // Nothing leaves the button again, so the row without hover has to come first.
        if (row.hovered)
            enter(button);
        button.setTitleText(QStringLiteral("Back"));
        EXPECT_EQ(button.attributedTitle().text, QStringLiteral("Back"));
        EXPECT_EQ(button.attributedTitle().color, row.color);
        EXPECT_FALSE(button.attributedTitle().font.bold());
        EXPECT_EQ(button.attributedTitle().font.pixelSize(), 15);
    }
    EXPECT_EQ(button.onColor(), QColor::fromRgbF(0.0, 0.67, 0.87));
    EXPECT_EQ(button.offColor(), QColor(Qt::black));
}

TEST(HoverTextButton, ColoursWrittenShowAtTheNextToggleAndShouldCenterPicksTheAlignment)
{
    HoverTextButton button(QRect(0, 0, 100, 20));
    button.setTitleText(QStringLiteral("Name"));
    button.setOffColor(Qt::darkGreen);
    EXPECT_EQ(button.attributedTitle().color, QColor(Qt::black));
    // Choosing the alignment builds the title anew, and that picks up the off colour written
    // before.
    button.setShouldCenter(false);
    EXPECT_EQ(button.attributedTitle().color, QColor(Qt::darkGreen));
    EXPECT_EQ(button.attributedTitle().alignment, Qt::AlignLeft);
    button.setShouldCenter(true);
    EXPECT_EQ(button.attributedTitle().alignment, Qt::AlignHCenter);
}

TEST(HoverTextButton, TheBorderFollowsHasBorderAndTheHeightAtThatMoment)
{
    HoverTextButton button(QRect(0, 0, 100, 20));
    EXPECT_EQ(button.borderWidth(), 1);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 3);

    // The radius is worked out when the border is switched on, and 0.15 of the height fits both
    // cases: 3 at height 20, 6 at height 40. The resize alone leaves 3 in place until
    // setHasBorder(true).
    button.resize(100, 40);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 3); // a resize keeps the radius
    button.setHasBorder(false);
    EXPECT_EQ(button.borderWidth(), 0);
    EXPECT_EQ(button.cornerRadius(), 0);
    button.setHasBorder(true);
    EXPECT_EQ(button.borderWidth(), 1);
    EXPECT_DOUBLE_EQ(button.cornerRadius(), 6);

    // The border is drawn in the hover colour.
    const QImage image = ControlRendering::render(button);
    EXPECT_EQ(image.pixel(50, 0), QColor(Qt::black).rgba());
    enter(button);
    EXPECT_EQ(ControlRendering::render(button).pixel(50, 0), button.onColor().rgba());
}

TEST(HoverTextButton, DrawsTheArrowAtTheRightEdge)
{
    // 100 x 20: side 6; down (94, 8), (100, 8), (97, 14); up (94, 14), (100, 14), (97, 8).
    const struct {
        const char *name;
        HoverTextButtonArrowType type;
        QList<QPoint> inside;
        QList<QPoint> outside;
    } rows[] = {
        {"down",
         HoverTextButtonArrowType::Down,
         {{97, 9}, {96, 9}, {98, 9}, {97, 11}},
         {{97, 7}, {97, 14}, {94, 12}, {99, 12}, {93, 8}}},
        {"up",
         HoverTextButtonArrowType::Up,
         {{97, 12}, {96, 12}, {98, 12}, {97, 10}},
         {{97, 14}, {97, 7}, {94, 9}, {99, 9}, {93, 13}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        HoverTextButton button(QRect(0, 0, 100, 20));
        // The border would put ink all round the button, so the left edge of 94 and the empty
        // picture without an arrow could not be checked.
        button.setHasBorder(false);
        button.setArrowType(row.type);
        const QImage image = ControlRendering::render(button);
        // These pixels are covered completely, so they show the plain colour. For the down arrow
        // in row 11, the triangle has narrowed by y 12 from 6 to 2 wide, x 96 to 98, which still
        // holds pixel 97.
        for (const QPoint point : row.inside)
            EXPECT_EQ(image.pixel(point), QColor(Qt::black).rgba()) << point.x() << "," << point.y();
        for (const QPoint point : row.outside)
            EXPECT_EQ(qAlpha(image.pixel(point)), 0) << point.x() << "," << point.y();
        EXPECT_EQ(ControlRendering::inkBounds(image).left(), 94);

        button.setArrowType(HoverTextButtonArrowType::None);
        EXPECT_TRUE(ControlRendering::inkBounds(ControlRendering::render(button)).isEmpty());
    }
}

TEST(HoverView, ColoursWrittenBeforeTheFirstShowingAreItsFillLaterOnesWaitForAHoverChange)
{
    QWidget window;
    auto *view = new HoverView(&window);
    window.resize(200, 200);
    view->setGeometry(100, 100, 30, 20);
    view->setNormalColor(Qt::yellow);
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::yellow));
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return view->isVisible(); }));

    // Once the view has been shown, a new normal colour is only stored; the fill takes it at the
    // next leave, as the last check proves.
    view->setNormalColor(Qt::gray);
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::yellow));
    EXPECT_EQ(ControlRendering::render(*view).pixel(5, 5), QColor(Qt::yellow).rgba());
    enter(*view);
    EXPECT_EQ(ControlRendering::render(*view).pixel(5, 5), QColor(Qt::white).rgba()); // default highlight
    leave(*view);
    EXPECT_EQ(ControlRendering::render(*view).pixel(5, 5), QColor(Qt::gray).rgba());
}

} // namespace
