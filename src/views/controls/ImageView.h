#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// A view that shows one image, scaled proportionally up or down to fit its rectangle and
// centred in it; no image shows nothing. Writing the image repaints the view. Main thread
// only.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    explicit ImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);

    // Draws `image` the way the view shows it, into `rect`.
    static void drawScaled(QPainter &painter, const QRectF &rect, const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
