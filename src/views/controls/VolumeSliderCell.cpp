/*
 * Paints a volume slider's bar and knob from two images, which start as the default scheme's and
 * can be replaced through the setters.
 */
#include "views/controls/VolumeSliderCell.h"

#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

VolumeSliderCell::VolumeSliderCell()
    : m_knobImage(BackgroundSchemeController::kDefaultSliderKnobImage())
    , m_barImage(BackgroundSchemeController::kDefaultSliderBarImage())
{
}

void VolumeSliderCell::drawKnob(QPainter &painter, const QRectF &knobRect) const
{
    painter.drawImage(QRectF(knobRect.topLeft() + kKnobOriginOffset, kKnobSize), m_knobImage);
}

void VolumeSliderCell::drawBarInside(QPainter &painter, const QRectF &rect, const QWidget *controlView,
                                     qreal knobThickness) const
{
    if (!controlView)
        return;
    // The bar shrinks by the gap between knob image and handle: with a 25-wide image, a handle of
    // 20 and a slider of 200, it is 195 wide.
    const qreal width = controlView->width() - std::abs(m_knobImage.deviceIndependentSize().width() - knobThickness);
    painter.drawImage(QRectF(rect.x() + kBarOriginOffset.x(), kBarOriginOffset.y(), width, kBarHeight), m_barImage);
}
