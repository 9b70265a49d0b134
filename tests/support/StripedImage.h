#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>

// A picture of 1-pixel vertical stripes, black and white in turn: the finest detail a picture
// can hold. Reduced by averaging it turns an even grey; reduced by picking pixels it stays
// pure black and white (moire).
inline QImage stripedImage(const QSize &size = QSize(600, 600))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = x % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

// The darkest and the lightest grey level (the mean of red, green and blue) of the opaque
// pixels of `image`, to tell a smooth reduction of stripedImage() (both near 128) from a
// picked one (0 and 255).
struct GreyRange {
    int darkest = 255;
    int lightest = 0;
};
inline GreyRange greyRange(const QImage &image)
{
    GreyRange range;
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        for (int x = 0; x < straight.width(); ++x) {
            const QRgb pixel = straight.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            const int grey = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3;
            range.darkest = std::min(range.darkest, grey);
            range.lightest = std::max(range.lightest, grey);
        }
    }
    return range;
}
