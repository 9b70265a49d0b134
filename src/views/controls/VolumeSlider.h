#pragma once

#include "views/controls/VolumeSliderCell.h"

#include <QSlider>

// The horizontal volume slider of the panel and the main window: a QSlider whose look is its
// VolumeSliderCell's, the bar first, then the knob. The knob rectangle is kKnobThickness
// square, vertically centred, moved along the track by the value; the bar rectangle is the
// whole slider. Range, value and the change signal are QSlider's. Disabled, it shows no value:
// the bar faint (kDisabledBarOpacity), no knob. Main thread only.
class VolumeSlider : public QSlider
{
    Q_OBJECT

public:
    // The handle length: the knob rectangle's side, and the thickness the bar's width rule
    // subtracts the knob image's width from.
    static constexpr int kKnobThickness = 21;
    static constexpr qreal kDisabledBarOpacity = 0.35;

    explicit VolumeSlider(QWidget *parent = nullptr);

    // The images are written here; repaint() or update() shows them.
    VolumeSliderCell &cell() { return m_cell; }
    const VolumeSliderCell &cell() const { return m_cell; }

    // The knob rectangle for the current value.
    QRectF knobRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setValueAt(qreal x);

    VolumeSliderCell m_cell;
};
