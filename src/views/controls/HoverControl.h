#pragma once

#include <QEnterEvent>
#include <QPointF>
#include <QSinglePointEvent>
#include <QWidget>

namespace HoverGeometry {

// Whether the pointer at `globalPosition` lies over `widget`'s rectangle, the near edges
// counted in and the far ones out: 0 <= x < width and 0 <= y < height. (QRectF::contains
// would count the far edges in, so a pointer on the boundary would hover two neighbours.)
inline bool contains(const QWidget &widget, const QPointF &globalPosition)
{
    const QPointF local = widget.mapFromGlobal(globalPosition);
    return local.x() >= 0 && local.x() < widget.width() && local.y() >= 0 && local.y() < widget.height();
}

} // namespace HoverGeometry

// The hover mechanism of the hover-aware controls, built on any widget class `Base`.
//
// The control keeps a mouseOver flag, set when the pointer enters and cleared when it leaves
// (Qt's enter and leave events; mouse tracking is on, so they come in inactive windows too, and
// they follow the widget's current geometry, so a resize needs nothing rebuilt). Every
// assignment of the flag, also of the value it already holds, tells the control's delegate
// (mouseOverAssigned) before the look changes (updateHoverLook). Two enters in a row therefore
// tell the delegate twice.
//
// Owners drive the flag from outside: forceToggleOff() clears it (and does nothing at all when
// it is clear), and hoverForEvent() re-tests it against the pointer position an event carries,
// for content that scrolled under a still pointer and so had no enter or leave. Main thread
// only.
template <typename Base>
class HoverControl : public Base
{
public:
    explicit HoverControl(QWidget *parent = nullptr)
        : Base(parent)
    {
        this->setMouseTracking(true);
    }

    bool mouseOver() const { return m_mouseOver; }
    // Stores the flag, then tells the delegate. The look is not changed here.
    virtual void setMouseOver(bool mouseOver)
    {
        m_mouseOver = mouseOver;
        mouseOverAssigned();
    }

    // Clears the flag and updates the look while it is set; otherwise nothing.
    virtual void forceToggleOff()
    {
        if (!mouseOver())
            return;
        setMouseOver(false);
        updateHoverLook();
    }

    // Sets the flag (and the look) when the event's pointer lies over the control and the
    // flag is clear; clears it through forceToggleOff() when the pointer lies outside; a
    // pointer inside a hovered control changes nothing.
    virtual void hoverForEvent(const QSinglePointEvent &event)
    {
        if (!HoverGeometry::contains(*this, event.globalPosition())) {
            forceToggleOff();
            return;
        }
        if (mouseOver())
            return;
        setMouseOver(true);
        updateHoverLook();
    }

protected:
    void enterEvent(QEnterEvent *) override
    {
        setMouseOver(true);
        updateHoverLook();
    }
    void leaveEvent(QEvent *) override
    {
        setMouseOver(false);
        updateHoverLook();
    }

    // Tells the delegate, when there is one, that the flag was assigned.
    virtual void mouseOverAssigned() = 0;
    // Shows the look of the current flag.
    virtual void updateHoverLook() = 0;

private:
    bool m_mouseOver = false;
};
