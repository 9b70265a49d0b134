/*
 * Draws an empty panel body with its pointer triangle and keeps the triangle in step with the
 * panel's placement. An observer stores the offset and the opening direction from each
 * notification and asks for a repaint; paintEvent then builds the shape from those two fields and
 * takes the tip's x from tipX. The observer's lambda captures this, so the destructor has to
 * remove it.
 */
#include "app/PanelPlaceholderView.h"

#include "app/PanelPlacement.h"
#include "platform/NotificationCenter.h"

#include <QPainter>
#include <QPainterPath>

PanelPlaceholderView::PanelPlaceholderView(QWidget *parent)
    : QWidget(parent)
{
    m_observer = NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(PanelPlacement::kUpdateTriangleConstraintNotification), [this](const Notification &notification) {
            m_offset = notification.userInfo.value(QStringLiteral("offset")).toDouble();
            m_opensUpward = notification.userInfo.value(QStringLiteral("opensUpward")).toBool();
            update();
        });
}

PanelPlaceholderView::~PanelPlaceholderView()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

qreal PanelPlaceholderView::tipX() const
{
    // Half the triangle plus the 6 point corner radius, 22 / 2 + 6 = 17, keeps the triangle's base
    // off the rounded corners. The inner max keeps the clamp's bounds in order when the widget is
    // narrower than 34.
    const qreal half = kTriangleWidth / 2.0 + 6;
    return std::clamp(PanelPlacement::kPanelTriangleOffset + m_offset, half, std::max(half, width() - half));
}

void PanelPlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = m_opensUpward ? 0 : kTriangleHeight;
    const qreal bottom = m_opensUpward ? height() - kTriangleHeight : height();
    QPainterPath body;
    body.addRoundedRect(QRectF(0.5, top + 0.5, width() - 1, bottom - top - 1), 6, 6);
    const qreal tip = tipX();
    QPainterPath triangle;
    if (m_opensUpward) {
        triangle.moveTo(tip - kTriangleWidth / 2.0, bottom - 1);
        triangle.lineTo(tip, height());
        triangle.lineTo(tip + kTriangleWidth / 2.0, bottom - 1);
    } else {
        triangle.moveTo(tip - kTriangleWidth / 2.0, top + 1);
        triangle.lineTo(tip, 0);
        triangle.lineTo(tip + kTriangleWidth / 2.0, top + 1);
    }
    triangle.closeSubpath();
    // United, so that the outline does not run across the triangle's base, which reaches 1 point
    // into the body to overlap it.
    const QPainterPath shape = body.united(triangle);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawPath(shape);
}
