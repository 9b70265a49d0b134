#include "views/controls/ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget *parent)
    : QWidget(parent)
{
}

void ImageView::setImage(const QImage &image)
{
    m_image = image;
    m_reduced = QImage();
    update();
}

namespace {

QRectF fittedRect(const QRectF &rect, const QImage &image)
{
    const QSizeF size = image.deviceIndependentSize().scaled(rect.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    return target;
}

// The device pixels `target` covers on `painter`'s device.
QSize devicePixels(const QPainter &painter, const QRectF &target)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return (target.size() * ratio).toSize();
}

} // namespace

QImage ImageView::reducedTo(const QImage &image, const QSize &pixels)
{
    // A painter's smooth transform is bilinear: it reads four source pixels per target pixel,
    // which is right for enlarging but drops most of a picture reduced to a third (album art
    // in a tile or the panel). Reducing averages every pixel a target pixel covers.
    if (pixels.isEmpty() || (image.width() <= pixels.width() && image.height() <= pixels.height()))
        return image;
    QImage reduced = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced.setDevicePixelRatio(1.0);
    return reduced;
}

void ImageView::drawScaled(QPainter &painter, const QRectF &rect, const QImage &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QRectF target = fittedRect(rect, image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, reducedTo(image, devicePixels(painter, target)));
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_image.isNull() || rect().isEmpty())
        return;
    // Reduced once per picture and size, not at every repaint.
    const QRectF target = fittedRect(rect(), m_image);
    const QSize pixels = devicePixels(painter, target);
    if (m_reduced.isNull() || m_reducedKey != m_image.cacheKey() || m_reducedPixels != pixels) {
        m_reduced = reducedTo(m_image, pixels);
        m_reducedKey = m_image.cacheKey();
        m_reducedPixels = pixels;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_reduced);
}
