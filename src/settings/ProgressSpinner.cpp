/*
 * Draws a ring of fading spokes that a repeating timer turns one step per tick. The timer is also
 * the on/off state: paintEvent draws only while it runs. A stop keeps the step, so a restart goes
 * on from there.
 */
#include "settings/ProgressSpinner.h"

#include <QPainter>

ProgressSpinner::ProgressSpinner(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressSpinner::startAnimation()
{
    if (!m_timer.isActive())
        m_timer.start();
    update();
}

void ProgressSpinner::stopAnimation()
{
    m_timer.stop();
    // Without this repaint the last frame would stay on screen.
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    if (!isAnimating())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidthF(side / 10.0);
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke of the current step is the darkest; the ones behind it fade out.
        QColor color = pen.color();
        // Adding kSpokes keeps the remainder from going negative. At step 0, spoke 0 gets alpha
        // 1.0, spoke 11 about 0.92 and spoke 1, the furthest behind, 0.15.
        color.setAlphaF(1.0 - 0.85 * ((m_step - spoke + kSpokes) % kSpokes) / qreal(kSpokes - 1));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * spoke / kSpokes);
        painter.drawLine(QPointF(0, -side / 4.0), QPointF(0, -side / 2.0 + pen.widthF()));
        painter.restore();
    }
}
