#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSize>

// Album-art fixtures for the colour scheme.
namespace SchemeFixtures {

inline const QColor kNavy(0x1a, 0x23, 0x4e);
inline const QColor kYellow(0xf2, 0xc9, 0x1b);
inline const QColor kRed(0xd0, 0x20, 0x20);
inline const QColor kWhite(0xff, 0xff, 0xff);

// Art of `size` in `ground`, with a centred square of `figure` covering the middle half.
inline QImage art(const QColor &ground, const QColor &figure, int size = 600)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    painter.fillRect(size / 4, size / 4, size / 2, size / 2, figure);
    return image;
}

// Art of one colour.
inline QImage plain(const QColor &color, int size = 600)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace SchemeFixtures
