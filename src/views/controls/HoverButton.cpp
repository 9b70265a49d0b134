/*
 * Draws one current image and swaps it on hover. HoverControl stores the flag, mouseOverAssigned()
 * tells the delegate, and toggleImages() then picks the image and schedules a repaint.
 */
#include "views/controls/HoverButton.h"

#include "views/controls/ImageView.h"

#include <QPainter>

HoverButton::HoverButton(QWidget *parent)
    : HoverControl<QAbstractButton>(parent)
{
}

HoverButton::HoverButton(const QRect &frame, QWidget *parent)
    : HoverButton(parent)
{
    setGeometry(frame);
}

void HoverButton::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void HoverButton::toggleImages()
{
    setImage(mouseOver() ? m_onImage : m_offImage);
}

void HoverButton::mouseOverAssigned()
{
    // On a hover change toggleImages() runs after this call, so an image the delegate sets here is
    // replaced at once.
    if (HoverButtonDelegate *delegate = m_delegate.get())
        delegate->hoverButtonMouseOverStateChanged(this);
}

void HoverButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ImageView::drawScaled(painter, rect(), m_image);
}
