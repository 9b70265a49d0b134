/*
 * Paints a checkable button as one of two heart images, chosen from the checked state at each
 * paint.
 */
#include "views/cells/FavoriteHeartButton.h"

#include "views/controls/BundleImage.h"
#include "views/controls/ImageView.h"

#include <QPainter>

FavoriteHeartButton::FavoriteHeartButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A click on the heart leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

QImage FavoriteHeartButton::onImage()
{
    // Loaded at the first call and kept, so later paints only share the same pixels.
    static const QImage image = BundleImage::load(QStringLiteral("RowHeart-On"), kHeartSize);
    return image;
}

QImage FavoriteHeartButton::offImage()
{
    static const QImage image = BundleImage::load(QStringLiteral("RowHeart-Off"), kHeartSize);
    return image;
}

void FavoriteHeartButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In a button 30 wide and 40 high, the 20 by 20 heart starts at (5, 10).
    const QRect heart(QPoint((width() - kHeartSize.width()) / 2, (height() - kHeartSize.height()) / 2), kHeartSize);
    ImageView::drawScaled(painter, heart, isChecked() ? onImage() : offImage());
}
