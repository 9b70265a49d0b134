#include "views/controls/VolumeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

VolumeSlider::VolumeSlider(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setFocusPolicy(Qt::NoFocus);
}

QRectF VolumeSlider::knobRect() const
{
    const int span = std::max(0, width() - kKnobThickness);
    const int x = QStyle::sliderPositionFromValue(minimum(), maximum(), value(), span);
    return QRectF(x, (height() - kKnobThickness) / 2.0, kKnobThickness, kKnobThickness);
}

void VolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Disabled (the volume is not known): a faint bar and no knob, as no value is shown.
    if (!isEnabled())
        painter.setOpacity(kDisabledBarOpacity);
    m_cell.drawBarInside(painter, QRectF(rect()), this, kKnobThickness);
    if (isEnabled())
        m_cell.drawKnob(painter, knobRect());
}

// The style's handle rectangle is not ours, so a press anywhere jumps to that value and a
// drag follows the pointer, as on the knob the cell draws.
void VolumeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    setSliderDown(true);
    setValueAt(event->position().x());
    event->accept();
}

void VolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSliderDown()) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    setValueAt(event->position().x());
    event->accept();
}

void VolumeSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    setValueAt(event->position().x());
    setSliderDown(false);
    event->accept();
}

void VolumeSlider::setValueAt(qreal x)
{
    const int span = std::max(0, width() - kKnobThickness);
    const int position = int(x - kKnobThickness / 2.0);
    setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(position, 0, span), span));
}
