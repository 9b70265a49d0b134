#include "views/controls/NonScrollableScrollView.h"

#include <QCoreApplication>
#include <QWheelEvent>

NonScrollableScrollView::NonScrollableScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    hideScrollBars();
}

void NonScrollableScrollView::hideScrollBars()
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void NonScrollableScrollView::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (!m_scrollingSuperview)
        return;
    // A scroll area handles the wheel in its viewport: the event goes there, at the same
    // place on the screen.
    QWidget *target = m_scrollingSuperview->viewport();
    QWheelEvent handedOver(target->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                           event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                           event->phase(), event->inverted(), event->source(), event->pointingDevice());
    QCoreApplication::sendEvent(target, &handedOver);
}
