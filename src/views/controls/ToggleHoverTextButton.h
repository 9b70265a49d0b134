#pragma once

#include "views/controls/HoverTextButton.h"

#include <optional>

// The four looks of a ToggleHoverTextButton, with their raw values.
enum class ToggleHoverTextButtonState {
    Disabled = 0,
    Normal = 1,
    Hovered = 2,
    Selected = 3,
};

namespace ToggleHoverTextButtonStates {
// The state of raw value `raw`, or nothing outside 0 to 3.
std::optional<ToggleHoverTextButtonState> fromRawValue(int raw);
} // namespace ToggleHoverTextButtonStates

// A HoverTextButton whose buttonState decides its fill and its title:
//
//   Disabled  white fill, black title at alpha 0.2
//   Normal    white fill, black title
//   Hovered   light blue fill (0.16, 0.67, 0.89) at alpha 0.2, black title
//   Selected  blue fill (0.16, 0.67, 0.89), white title
//
// the title bold and centred at fontSize. The fill is copied into the button's own layer, not
// blended: Hovered's alpha 0.2 is the alpha of the layer's pixels, and an unset (clear) fill
// leaves them transparent. The layer is then drawn over what lies beneath, as a layer-backed
// view is composited: Qt widgets share one backing store, and a colour copied straight into it
// would erase the parent's pixels (showing black in an opaque window) instead of letting them
// show through. Every write of buttonState (also of the
// state held) runs updateButtonColor(), then updateTextColor(). A new button is Normal with a
// clear fill and a title in the base class's style until its state is first written; a later
// write of titleText, fontSize or shouldCenter also rebuilds the title in that style, until the
// next write of buttonState.
//
// The pointer only moves the button between Normal and Hovered, and Disabled and Selected
// ignore it: an enter, or hoverForEvent(), makes it Hovered with the pointer over it and runs
// forceToggleOff() otherwise; a leave (Qt sends one only when the pointer has left the button)
// runs forceToggleOff(). forceToggleOff() writes Normal over Normal or Hovered. mouseOver
// stays false and toggleTextColor() never runs on these events. A click changes no state: the
// owner decides what a click does. Main thread only.
class ToggleHoverTextButton : public HoverTextButton
{
    Q_OBJECT

public:
    explicit ToggleHoverTextButton(QWidget *parent = nullptr);
    explicit ToggleHoverTextButton(const QRect &frame, QWidget *parent = nullptr);

    ToggleHoverTextButtonState buttonState() const { return m_buttonState; }
    void setButtonState(ToggleHoverTextButtonState state);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }

    // The fill of the current state. Repaints.
    virtual void updateButtonColor();
    // The title, as it shows now, in the current state's colour, bold and centred. Repaints.
    virtual void updateTextColor();

    void forceToggleOff() override;
    void hoverForEvent(const QSinglePointEvent &event) override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // An enter, a leave or hoverForEvent with the pointer inside or outside.
    void pointerAt(bool inside);

    QColor m_backgroundColor = Qt::transparent;
    ToggleHoverTextButtonState m_buttonState = ToggleHoverTextButtonState::Normal;
};
