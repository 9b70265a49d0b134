#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// A view that shows one image, scaled proportionally up or down to fit its rectangle and
// centred in it, smoothly either way; no image shows nothing. Writing the image repaints the
// view. Main thread only.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // Draws `image` the way the view shows it, into `rect`.
    static void drawScaled(QPainter &painter, const QRectF &rect, const QImage &image);
    // `image` smoothly reduced to `pixels` when it is larger in either direction (each new
    // pixel the mean of those it covers), else `image` itself.
    static QImage reducedTo(const QImage &image, const QSize &pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    // m_image as last drawn: reduced to m_reducedPixels device pixels.
    QImage m_reduced;
    qint64 m_reducedKey = 0;
    QSize m_reducedPixels;
};
