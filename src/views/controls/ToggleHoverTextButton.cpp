/*
 * Turns pointer events and owner calls into one of four states, and each state into a fill and a
 * title colour. Enter, leave and hoverForEvent() all meet in pointerAt(), which changes the state
 * through setButtonState(); that refreshes both colours, and paintEvent() draws the result.
 */
#include "views/controls/ToggleHoverTextButton.h"

#include <QPaintEvent>
#include <QPainter>

std::optional<ToggleHoverTextButtonState> ToggleHoverTextButtonStates::fromRawValue(int raw)
{
    // Casting a value outside 0 to 3 would give a state that no case of updateButtonColor()
    // handles.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return ToggleHoverTextButtonState(raw);
}

ToggleHoverTextButton::ToggleHoverTextButton(QWidget *parent)
    : HoverTextButton(parent)
{
}

ToggleHoverTextButton::ToggleHoverTextButton(const QRect &frame, QWidget *parent)
    : HoverTextButton(frame, parent)
{
}

void ToggleHoverTextButton::setButtonState(ToggleHoverTextButtonState state)
{
    // The state is stored first because both updates read it.
    m_buttonState = state;
    updateButtonColor();
    updateTextColor();
}

void ToggleHoverTextButton::updateButtonColor()
{
    switch (m_buttonState) {
    case ToggleHoverTextButtonState::Disabled:
    case ToggleHoverTextButtonState::Normal:
        m_backgroundColor = QColor::fromRgbF(1, 1, 1, 1);
        break;
    case ToggleHoverTextButtonState::Hovered:
        m_backgroundColor = QColor::fromRgbF(0.16, 0.67, 0.89, 0.2);
        break;
    case ToggleHoverTextButtonState::Selected:
        m_backgroundColor = QColor::fromRgbF(0.16, 0.67, 0.89, 1.0);
        break;
    }
    update();
}

void ToggleHoverTextButton::updateTextColor()
{
    QColor color = Qt::black;
    if (m_buttonState == ToggleHoverTextButtonState::Disabled)
        color = QColor::fromRgbF(0, 0, 0, 0.2);
    else if (m_buttonState == ToggleHoverTextButtonState::Selected)
        color = Qt::white;
    // The text is taken from the title now shown, so only its style changes.
    setAttributedTitle({attributedTitle().text, color, titleFont(true), Qt::AlignHCenter});
}

void ToggleHoverTextButton::forceToggleOff()
{
    // Disabled and Selected stay untouched; only setButtonState() leaves them.
    if (m_buttonState == ToggleHoverTextButtonState::Normal || m_buttonState == ToggleHoverTextButtonState::Hovered)
        setButtonState(ToggleHoverTextButtonState::Normal);
}

void ToggleHoverTextButton::pointerAt(bool inside)
{
    if (m_buttonState == ToggleHoverTextButtonState::Disabled || m_buttonState == ToggleHoverTextButtonState::Selected)
        return;
    if (inside)
        setButtonState(ToggleHoverTextButtonState::Hovered);
    else
        forceToggleOff();
}

void ToggleHoverTextButton::hoverForEvent(const QSinglePointEvent &event)
{
    pointerAt(HoverGeometry::contains(*this, event.globalPosition()));
}

void ToggleHoverTextButton::enterEvent(QEnterEvent *event)
{
    // The position is tested even on an enter, so the rule for the button's edges is the same as
    // in hoverForEvent().
    pointerAt(HoverGeometry::contains(*this, event->globalPosition()));
}

void ToggleHoverTextButton::leaveEvent(QEvent *)
{
    pointerAt(false);
}

void ToggleHoverTextButton::paintEvent(QPaintEvent *event)
{
    // The fill and then the title make the button's layer; drawing both over the parent's
    // pixels in turn gives the same pixels as compositing that layer over them.
    QPainter painter(this);
    // The painter blends by alpha: over white, the Hovered fill gives about (0.83, 0.93, 0.98), as
    // 0.2 x 0.16 + 0.8 x 1 = 0.832 for red. Only the exposed part is filled.
    painter.fillRect(event->rect(), m_backgroundColor);
    paintContent(painter);
}
