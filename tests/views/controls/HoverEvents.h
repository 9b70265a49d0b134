#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QWheelEvent>
#include <QWidget>

// Enter and leave events sent straight to a widget, and the wheel event an owner passes on
// to hoverForEvent after a scroll, for a pointer at a point in the widget's coordinates.
namespace HoverEvents {

inline void enter(QWidget &widget, QPointF local = QPointF(1, 1))
{
    QEnterEvent event(local, local, widget.mapToGlobal(local));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget &widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

inline QWheelEvent wheelAt(const QWidget &widget, QPointF local)
{
    return QWheelEvent(local, widget.mapToGlobal(local), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

} // namespace HoverEvents
