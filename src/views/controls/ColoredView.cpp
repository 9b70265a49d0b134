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
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), backgroundColor());
}
