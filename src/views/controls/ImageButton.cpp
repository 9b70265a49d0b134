/*
 * Paints its image through ImageView::drawScaled(), which keeps no reduced copy, so a larger
 * picture is reduced again at every repaint.
 */
#include "views/controls/ImageButton.h"

#include "views/controls/ImageView.h"

#include <QPainter>

ImageButton::ImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ImageButton::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ImageView::drawScaled(painter, rect(), m_image);
}
