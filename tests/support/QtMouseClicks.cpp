/*
 * Feeds mouse input to a widget through its top-level window, as a platform plugin would, so Qt
 * itself picks the receiver from the position. Presses, releases and moves share one helper and
 * one running timestamp; the wheel goes its own way through the event queue. The widget's window
 * needs a native window handle beforehand.
 */
#include "support/QtMouseClicks.h"

#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

void send(QWidget *widget, QPointF position, Qt::MouseButton button, QEvent::Type type)
{
    // Far apart in time, beyond any double-click interval.
    static ulong timestamp = 0;
    // In milliseconds and shared by all widgets: two clicks in a row have their presses 20000
    // apart, so they never join into a double click.
    timestamp += 10000;
    QWidget *top = widget->window();
    const QPointF local = widget->mapTo(top, position);
    const QPointF global = widget->mapToGlobal(position);
    // The buttons held once the event has happened: the pressed one for a press, none for a
    // release. A move reports none either, even between press() and release().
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

void QtMouseClicks::move(QWidget *widget, QPointF position)
{
    // As a window system does, the pointer first enters the window it moves over.
    static QPointer<QWindow> windowUnderPointer;
    QWidget *top = widget->window();
    // The last window is kept across calls, so moves within one window send a single enter event.
    // The guarded pointer turns null when that window is destroyed, so a new window at the same
    // address still gets its enter.
    if (windowUnderPointer != top->windowHandle()) {
        windowUnderPointer = top->windowHandle();
        QWindowSystemInterface::handleEnterEvent<QWindowSystemInterface::SynchronousDelivery>(
            top->windowHandle(), widget->mapTo(top, position), widget->mapToGlobal(position));
    }
    send(widget, position, Qt::NoButton, QEvent::MouseMove);
}

void QtMouseClicks::wheel(QWidget *widget, QPointF position, int notches)
{
    QWidget *top = widget->window();
    // Wheel events have no synchronous form: the queued one is delivered at once.
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), widget->mapTo(top, position),
                                             widget->mapToGlobal(position), QPoint(),
                                             QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep));
    // One notch is 120 units of angle, so notches of -2 send -240, a scroll towards the user.
    // Flushing delivers whatever else is queued as well.
    QWindowSystemInterface::flushWindowSystemEvents();
}
