#pragma once

#include "model/MusicItem.h"
#include "model/MusicItemDelegate.h"

#include <QBuffer>
#include <QImage>
#include <QObject>

// Counts the delegate calls of the items it is set on, and keeps what each call saw.
class CountingDelegate : public QObject, public MusicItemDelegate
{
public:
    void musicItemUpdated(MusicItem *item) override
    {
        ++calls;
        lastSources = item->sourceType();
        lastImageSize = item->image().size();
    }
    int calls = 0;
    ItemSourceType lastSources;
    QSize lastImageSize;
};

// An encoded PNG of `size`; its left half red, its right half blue, so a crop shows.
inline QByteArray pngBytes(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
