#pragma once

class QWheelEvent;

// The owner of a MouseOverScrollView: brings the hover state of what it holds up to date after
// the content moved under the pointer (hoverForEvent with the same event). Held weakly
// (WeakDelegate): the implementer is a QObject. Called on the main thread.
class MouseOverScrollViewDelegate
{
public:
    virtual ~MouseOverScrollViewDelegate() = default;
    // The scroll view has just handled this wheel event.
    virtual void mouseOverScrollViewDidScroll(QWheelEvent *event) = 0;
};
