/*
 * Passes each wheel event to the delegate once QScrollArea has handled it, so the delegate can
 * read the new scroll position.
 */
#include "views/controls/MouseOverScrollView.h"

#include <QWheelEvent>

MouseOverScrollView::MouseOverScrollView(QWidget *parent)
    : QScrollArea(parent)
{
}

void MouseOverScrollView::wheelEvent(QWheelEvent *event)
{
    QScrollArea::wheelEvent(event);
    if (MouseOverScrollViewDelegate *delegate = m_delegate.get())
        delegate->mouseOverScrollViewDidScroll(event);
}
