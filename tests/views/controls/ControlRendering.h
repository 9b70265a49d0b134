#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

namespace ControlRendering {

// `widget` (and its children) drawn into an image of its size, ARGB32 premultiplied, over
// `backdrop` (transparent by default); no window background is painted.
inline QImage render(QWidget &widget, const QColor &backdrop = Qt::transparent)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A small image of one colour, as a fixture for what a control shows.
inline QImage solid(const QColor &color)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The smallest rectangle holding every pixel that is not fully transparent; empty when none.
inline QRect inkBounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace ControlRendering
