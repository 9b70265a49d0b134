/*
 * Gives a push button its pointing-hand cursor once, at construction.
 */
#include "views/controls/CursorButton.h"

CursorButton::CursorButton(QWidget *parent)
    : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}
