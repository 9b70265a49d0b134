// The toggle button: its states under the pointer, and the fill and title each state shows.

#include "views/controls/ControlRendering.h"
#include "views/controls/HoverEvents.h"
#include "views/controls/ToggleHoverTextButton.h"

#include <gtest/gtest.h>

namespace {

using State = ToggleHoverTextButtonState;
using HoverEvents::wheelAt;

// Gives the traces readable state names. The switch has no default, which lets the compiler warn
// when a new state is not handled; the last return serves values that are none of the enumerators.
const char *name(State state)
{
    switch (state) {
    case State::Disabled:
        return "Disabled";
    case State::Normal:
        return "Normal";
    case State::Hovered:
        return "Hovered";
    case State::Selected:
        return "Selected";
    }
    return "?";
}

// The traces print these as integers, from 0 for EnterInside to 5 for ForceToggleOff, so a new
// entry in the middle renumbers them. ForceToggleOff is a call and not a pointer event, but shares
// the table with them.
enum class Pointer { EnterInside, Leave, HoverInside, HoverOutside, HoverOnFarEdge, ForceToggleOff };

// The positions assume the 100 x 20 button of the test below: x 10 lies inside and x 150 outside.
// Enter and leave go through the HoverEvents helpers, while the hover cases hand a wheel event
// straight to hoverForEvent().
void apply(ToggleHoverTextButton &button, Pointer pointer)
{
    switch (pointer) {
    case Pointer::EnterInside:
        HoverEvents::enter(button, QPointF(10, 10));
        break;
    case Pointer::Leave:
        HoverEvents::leave(button);
        break;
    case Pointer::HoverInside:
        button.hoverForEvent(wheelAt(button, QPointF(10, 10)));
        break;
    case Pointer::HoverOutside:
        button.hoverForEvent(wheelAt(button, QPointF(150, 10)));
        break;
    case Pointer::HoverOnFarEdge:
        // A button 100 wide covers the pixels 0 to 99, so x 100 is the first position past it. The
        // table expects Hovered to fall back to Normal here.
        button.hoverForEvent(wheelAt(button, QPointF(100, 10)));
        break;
    case Pointer::ForceToggleOff:
        button.forceToggleOff();
        break;
    }
}

// Normal and Hovered change into each other, while Disabled and Selected stay as they are whatever
// happens. That holds for forceToggleOff() too: it takes Hovered back to Normal but leaves
// Selected alone.
TEST(ToggleHoverTextButton, ThePointerMovesOnlyBetweenNormalAndHovered)
{
    const struct {
        State from;
        Pointer pointer;
        State to;
    } rows[] = {
        {State::Normal, Pointer::EnterInside, State::Hovered},
        {State::Normal, Pointer::HoverInside, State::Hovered},
        {State::Normal, Pointer::Leave, State::Normal},
        {State::Normal, Pointer::HoverOutside, State::Normal},
        {State::Normal, Pointer::ForceToggleOff, State::Normal},
        {State::Hovered, Pointer::EnterInside, State::Hovered},
        {State::Hovered, Pointer::HoverInside, State::Hovered},
        {State::Hovered, Pointer::Leave, State::Normal},
        {State::Hovered, Pointer::HoverOutside, State::Normal},
        {State::Hovered, Pointer::HoverOnFarEdge, State::Normal},
        {State::Hovered, Pointer::ForceToggleOff, State::Normal},
        {State::Disabled, Pointer::EnterInside, State::Disabled},
        {State::Disabled, Pointer::HoverInside, State::Disabled},
        {State::Disabled, Pointer::Leave, State::Disabled},
        {State::Disabled, Pointer::ForceToggleOff, State::Disabled},
        {State::Selected, Pointer::EnterInside, State::Selected},
        {State::Selected, Pointer::HoverInside, State::Selected},
        {State::Selected, Pointer::Leave, State::Selected},
        {State::Selected, Pointer::HoverOutside, State::Selected},
        {State::Selected, Pointer::ForceToggleOff, State::Selected},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << name(row.from) << " event " << int(row.pointer));
        // A new button for each row, so that no state is carried over from the row before.
        ToggleHoverTextButton button(QRect(0, 0, 100, 20));
        button.setButtonState(row.from);
        apply(button, row.pointer);
        EXPECT_EQ(button.buttonState(), row.to) << name(button.buttonState());
        // mouseOver() stays false in every row, even in those that end in Hovered. Code that wants
        // to know about hovering has to read buttonState().
        EXPECT_FALSE(button.mouseOver());
    }
}

// The pixel at (x, y) of the button drawn alone (over transparency), un-premultiplied.
QColor drawnAt(ToggleHoverTextButton &button, int x, int y)
{
    // A premultiplied pixel holds its colour scaled by its alpha, so it has to be scaled back
    // before it can be compared with a fill.
    return QColor::fromRgba(qUnpremultiply(ControlRendering::render(button).pixel(x, y)));
}

TEST(ToggleHoverTextButton, EachStateCopiesItsFillAndStylesTheTitle)
{
    const struct {
        State state;
        QColor fill;
        QColor title;
    } rows[] = {
        {State::Disabled, QColor::fromRgbF(1, 1, 1, 1), QColor::fromRgbF(0, 0, 0, 0.2)},
        {State::Normal, QColor::fromRgbF(1, 1, 1, 1), QColor(Qt::black)},
        {State::Hovered, QColor::fromRgbF(0.16, 0.67, 0.89, 0.2), QColor(Qt::black)},
        {State::Selected, QColor::fromRgbF(0.16, 0.67, 0.89, 1.0), QColor(Qt::white)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(name(row.state));
        ToggleHoverTextButton button(QRect(0, 0, 100, 20));
        // The fill is sampled one pixel in from the corner, where a border could colour the
        // result.
        button.setHasBorder(false);
        button.setTitleText(QStringLiteral("Albums"));
        // Comes after the title, because writing the state is what styles it; a title written
        // later would be back in the base style.
        button.setButtonState(row.state);

        // A corner far from the title: the fill, copied with its own alpha.
        const QColor pixel = drawnAt(button, 1, 1);
        EXPECT_EQ(pixel.alpha(), row.fill.alpha());
        // The tolerance covers the rounding of premultiplied colours. The blue of Hovered is 0.89
        // * 255, about 227; at alpha 51 it is stored as 45 and scales back to 225.
        EXPECT_NEAR(pixel.red(), row.fill.red(), 3);
        EXPECT_NEAR(pixel.green(), row.fill.green(), 3);
        EXPECT_NEAR(pixel.blue(), row.fill.blue(), 3);

        EXPECT_EQ(button.attributedTitle().text, QStringLiteral("Albums"));
        EXPECT_EQ(button.attributedTitle().color, row.title);
        EXPECT_TRUE(button.attributedTitle().font.bold());
        EXPECT_EQ(button.attributedTitle().alignment, Qt::AlignHCenter);
    }
}

// A new button reports Normal but does not yet look like it: the fill and the bold title arrive
// with the first setButtonState(), even if that writes Normal.
TEST(ToggleHoverTextButton, ANeverWrittenStateShowsNoFillAndATitleInTheBaseStyle)
{
    ToggleHoverTextButton button(QRect(0, 0, 100, 20));
    button.setHasBorder(false);
    button.setTitleText(QStringLiteral("Songs"));
    EXPECT_EQ(button.buttonState(), State::Normal);
    EXPECT_EQ(qAlpha(ControlRendering::render(button).pixel(1, 1)), 0);
    EXPECT_FALSE(button.attributedTitle().font.bold());

    // A later title write goes back to the base style until the next state write.
    button.setButtonState(State::Selected);
    button.setTitleText(QStringLiteral("Songs and more"));
    EXPECT_FALSE(button.attributedTitle().font.bold());
    EXPECT_EQ(button.attributedTitle().color, QColor(Qt::black));
    // Writes the same state a second time, and the title must be styled again. setButtonState()
    // therefore cannot return early when the value is unchanged.
    button.setButtonState(State::Selected);
    EXPECT_TRUE(button.attributedTitle().font.bold());
    EXPECT_EQ(button.attributedTitle().color, QColor(Qt::white));
    EXPECT_EQ(button.attributedTitle().text, QStringLiteral("Songs and more"));
}

// The fill is blended with the parent's colour and does not replace it.
TEST(ToggleHoverTextButton, ItsLayerIsDrawnOverWhatLiesBeneath)
{
    ToggleHoverTextButton button(QRect(0, 0, 100, 20));
    button.setHasBorder(false);
    const QRgb red = QColor(Qt::red).rgba();
    EXPECT_EQ(ControlRendering::render(button, Qt::red).pixel(1, 1), red); // no fill: the parent shows

    button.setButtonState(State::Hovered);
    const QColor tinted = QColor(ControlRendering::render(button, Qt::red).pixel(1, 1));
    // Over an opaque parent the result is opaque, although the fill's own alpha is only 0.2.
    EXPECT_EQ(tinted.alpha(), 255);
    // Source-over blending keeps 0.8 of the red parent and adds 0.2 of the fill: 204 + 8.16 gives
    // 212. The parent has no blue, so all of it comes from the fill: 0.89 * 255 * 0.2 gives 45.
    EXPECT_NEAR(tinted.red(), qRound(255 * 0.8 + 0.16 * 255 * 0.2), 2);
    EXPECT_NEAR(tinted.blue(), qRound(0.89 * 255 * 0.2), 2);
}

// Checks the last valid value and the first invalid one at both ends. The result is an optional,
// so a caller has to deal with the empty case.
TEST(ToggleHoverTextButton, RawValuesOutsideZeroToThreeNameNoState)
{
    EXPECT_EQ(ToggleHoverTextButtonStates::fromRawValue(0), State::Disabled);
    EXPECT_EQ(ToggleHoverTextButtonStates::fromRawValue(3), State::Selected);
    EXPECT_EQ(ToggleHoverTextButtonStates::fromRawValue(-1), std::nullopt);
    EXPECT_EQ(ToggleHoverTextButtonStates::fromRawValue(4), std::nullopt);
}

} // namespace
