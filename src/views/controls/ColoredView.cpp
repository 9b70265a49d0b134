#include "views/controls/ColoredView.h"

#include <QPaintEvent>
#include <QPainter>

ColoredView::ColoredView(QWidget *parent)
    : QWidget(parent)
{
}

void ColoredView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ColoredView::paintEvent(QPaintEvent *event)
{
    // Each paint starts from the parent's pixels, so drawing the colour over them is the
    // composited layer.
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor());
}
