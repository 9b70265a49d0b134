#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QWidget;

// The painting of the volume sliders: one bar image along the whole track and a knob image
// over it, in place of the style's look. Rectangles are in the slider's coordinates (origin
// top left, y down).
//
// - The knob is drawn kKnobSize (25 x 25) at the knob rectangle's origin + kKnobOriginOffset,
//   whatever the rectangle's size.
// - The bar is drawn at x = the bar rectangle's x + kBarOriginOffset.x, y = kBarOriginOffset.y,
//   kBarHeight high, as wide as the slider less |knob image width - knob thickness| (the
//   slider's handle length); the rest of the bar rectangle plays no part.
//
// Both images are drawn whole, source-over, fully opaque. Writing an image does not repaint
// the slider: the writer asks for the repaint. Main thread only.
class VolumeSliderCell
{
public:
    static constexpr QPointF kKnobOriginOffset{-3.0, -1.5};
    static constexpr QSizeF kKnobSize{25.0, 25.0};
    static constexpr QPointF kBarOriginOffset{1.0, -2.0};
    static constexpr qreal kBarHeight = 21.0;

    // With the bundle images "PanelVolumeSliderKnob" and "PanelVolumeSliderBar".
    VolumeSliderCell();

    QImage knobImage() const { return m_knobImage; }
    void setKnobImage(const QImage &image) { m_knobImage = image; }
    QImage barImage() const { return m_barImage; }
    void setBarImage(const QImage &image) { m_barImage = image; }

    void drawKnob(QPainter &painter, const QRectF &knobRect) const;
    // `controlView` is the slider; without one nothing is drawn. `knobThickness` is the
    // slider's handle length.
    void drawBarInside(QPainter &painter, const QRectF &rect, const QWidget *controlView, qreal knobThickness) const;

private:
    QImage m_knobImage;
    QImage m_barImage;
};
