#include "support/QtMouseClicks.h"

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

void send(QWidget *widget, QPoint position, Qt::MouseButton button, QEvent::Type type)
{
    // Far apart in time, beyond any double-click interval.
    static ulong timestamp = 0;
    timestamp += 10000;
    QWidget *top = widget->window();
    const QPointF local = widget->mapTo(top, position);
    const QPointF global = widget->mapToGlobal(position);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
        top->windowHandle(), timestamp, local, global, buttons, button, type);
}

} // namespace

void QtMouseClicks::press(QWidget *widget, QPoint position, Qt::MouseButton button)
{
    send(widget, position, button, QEvent::MouseButtonPress);
}

void QtMouseClicks::release(QWidget *widget, QPoint position, Qt::MouseButton button)
{
    send(widget, position, button, QEvent::MouseButtonRelease);
}

void QtMouseClicks::click(QWidget *widget, QPoint position, Qt::MouseButton button)
{
    press(widget, position, button);
    release(widget, position, button);
}

void QtMouseClicks::click(QWidget *widget, Qt::MouseButton button)
{
    click(widget, widget->rect().center(), button);
}
