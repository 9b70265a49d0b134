#pragma once

#include <QPoint>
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

} // namespace QtMouseClicks
