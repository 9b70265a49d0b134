/*
 * Rasterises a bundled SVG, found by name, into a high-density image.
 */
#include "views/controls/BundleImage.h"

#include "platform/BundleResources.h"

#include <QPainter>
#include <QSvgRenderer>

QImage BundleImage::load(const QString &name, const QSize &size)
{
    // Must come before the renderer opens a path under ":/images/".
    BundleResources::registerResources();
    QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
    if (!renderer.isValid())
        return QImage();
    QImage image(size * kImageScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // A size of 20 by 20 has 40 by 40 pixels, which this ratio lays out as 20 by 20 again.
    image.setDevicePixelRatio(kImageScale);
    return image;
}
