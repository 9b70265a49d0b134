#include "views/controls/TriangleView.h"

#include <QPainter>
#include <QPainterPath>

TriangleView::TriangleView(QWidget *parent)
    : MouseDownView(parent)
{
}

void TriangleView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void TriangleView::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    // (0, 0), (w/2, h), (w, 0) with the origin at the bottom left: y' = h - y.
    QPainterPath path;
    path.moveTo(0, h);
    path.lineTo(w * 0.5, 0);
    path.lineTo(w, h);
    path.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, backgroundColor());
}
