/*
 * Paints one of two images by the checked state, falling back to the normal one while no alternate
 * is set.
 */
#include "app/StateImageButton.h"

#include "views/controls/ImageView.h"

#include <QPainter>

StateImageButton::StateImageButton(QWidget *parent)
    : ImageButton(parent)
{
    // On a button that isn't checkable, setChecked() has no effect.
    setCheckable(true);
}

void StateImageButton::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    update();
}

void StateImageButton::setState(bool on)
{
    setChecked(on);
    update();
}

void StateImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage &shown = isChecked() && !m_alternateImage.isNull() ? m_alternateImage : image();
    ImageView::drawScaled(painter, rect(), shown);
}
