#pragma once

#include <QPoint>
#include <QPointF>
#include <Qt>

class QWidget;

// Mouse presses and releases fed into Qt's input path at the widget's window, as a platform
// plugin feeds them (the window-system interface, delivered at once): Qt finds the widget
// under the point itself (so mouse-transparent widgets let the click through), gives the focus
// by the widgets' policies and grabs the mouse for the release. The widget must be shown.
// Presses are spaced in time, so two clicks never make a double click.
namespace QtMouseClicks {

void press(QWidget *widget, QPoint position, Qt::MouseButton button = Qt::LeftButton);
void release(QWidget *widget, QPoint position, Qt::MouseButton button = Qt::LeftButton);
void click(QWidget *widget, QPoint position, Qt::MouseButton button = Qt::LeftButton);
// At the widget's centre.
void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);
// The pointer moved to `position` with no button held: the window is entered first when the
// pointer was not over it, then Qt sends the widgets the pointer leaves and enters their leave
// and enter events, and a move to the one beneath that tracks the mouse.
void move(QWidget *widget, QPointF position);
// One notch of the wheel at `position` (down for a negative `notches`): Qt gives it to the
// widget beneath, and passes it up to the parents while a widget ignores it.
void wheel(QWidget *widget, QPointF position, int notches = -1);

} // namespace QtMouseClicks
