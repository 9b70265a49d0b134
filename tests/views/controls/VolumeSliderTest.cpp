// The volume slider's painting.

#include "views/controls/VolumeSlider.h"

#include "support/EventWait.h"
#include "views/controls/ControlRendering.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// An image of `size` logical pixels at high density, all `color`.
QImage picture(const QSizeF &size, const QColor &color)
{
    // A logical size of 25 x 25 becomes 50 x 50 pixels, and the ratio of 2 set below makes it
    // count as 25 x 25 again when drawn.
    QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    image.setDevicePixelRatio(2);
    return image;
}

// Draws with the cell onto a transparent 200 x 40 canvas.
QImage canvas()
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels. Clearing it makes sure that whatever is found
    // later was drawn by the cell.
    image.fill(Qt::transparent);
    return image;
}

// Only the position of the rectangle counts. QRectF(100, 4, 0, 0) still gives a full knob,
// starting at x 97 and y 2.5.
TEST(VolumeSliderCell, TheKnobIsDrawn25By25AtItsOffsetWhateverTheRectangle)
{
    for (const QRectF &knobRect : {QRectF(40, 10, 21, 21), QRectF(40, 10, 5, 60), QRectF(100, 4, 0, 0)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(knobRect.width()).arg(knobRect.height()).toStdString());
        VolumeSliderCell cell;
        // The picture is 8 x 8, so the 25 x 25 measured below can only come from scaling.
        cell.setKnobImage(picture({8, 8}, Qt::red));
        QImage image = canvas();
        QPainter painter(&image);
        cell.drawKnob(painter, knobRect);
        // The painter is still in scope, so it is ended by hand before the image is read.
        painter.end();
        // The origin falls between pixels (y - 1.5): within a pixel of the rectangle.
        const QRect ink = ControlRendering::inkBounds(image);
        EXPECT_NEAR(ink.left(), knobRect.x() - 3.0, 1.0);
        EXPECT_NEAR(ink.top(), knobRect.y() - 1.5, 1.0);
        EXPECT_NEAR(ink.width(), 25, 1);
        EXPECT_NEAR(ink.height(), 25, 1);
    }
}

// The bar is as wide as the slider less the difference between knob width and thickness, whichever
// is larger: 180 - (25 - 21) = 176, and 180 - (21 - 15) = 174. Of the rectangle only x matters;
// its y of 7, 0 or 30 changes nothing.
TEST(VolumeSliderCell, TheBarIsDrawnAtYMinus2And21HighShortenedByTheKnobWidthDifference)
{
    const struct {
        const char *name;
        qreal knobWidth;
        QRectF rect;
        int expectedWidth;
    } rows[] = {
        {"25 against 21", 25, QRectF(0, 7, 180, 3), 176},
        {"a narrower knob also shortens it", 15, QRectF(0, 0, 10, 40), 174},
        {"as wide as the thickness", 21, QRectF(4, 30, 1, 1), 180},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QWidget slider;
        slider.resize(180, 21);
        VolumeSliderCell cell;
        cell.setKnobImage(picture({row.knobWidth, 25}, Qt::red));
        cell.setBarImage(picture({50, 21}, Qt::blue));
        // Drawn 10 px lower, so the part above the slider's top shows.
        QImage image = canvas();
        QPainter painter(&image);
        painter.translate(0, 10);
        cell.drawBarInside(painter, row.rect, &slider, 21);
        painter.end();
        const QRect ink = ControlRendering::inkBounds(image);
        // The bar starts 1 px right of the rectangle's x. The shift by 10 puts its top, at -2, on
        // row 8 of the canvas.
        EXPECT_EQ(ink, QRect(int(row.rect.x() + 1), 10 - 2, row.expectedWidth, 21));
    }

    VolumeSliderCell cell;
    QImage image = canvas();
    QPainter painter(&image);
    cell.drawBarInside(painter, QRectF(0, 0, 100, 20), nullptr, 21);
    painter.end();
    EXPECT_TRUE(ControlRendering::inkBounds(image).isEmpty()) << "no slider, no bar";
}

TEST(VolumeSliderCell, StartsWithTheBundleImages)
{
    VolumeSliderCell cell;
    EXPECT_EQ(cell.knobImage().deviceIndependentSize(), QSizeF(25, 25));
    EXPECT_EQ(cell.barImage().deviceIndependentSize().height(), 21);
}

// Counts the paint events and passes them on, so the slider still paints itself.
class CountingSlider : public VolumeSlider
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        VolumeSlider::paintEvent(event);
    }
};

TEST(VolumeSlider, PaintsTheBarThenTheKnobAtTheValueAndNewImagesOnlyAtTheNextRepaint)
{
    CountingSlider slider;
    slider.resize(121, 21);
    slider.setValue(50);
    slider.cell().setBarImage(picture({10, 21}, Qt::blue));
    slider.cell().setKnobImage(picture({25, 25}, Qt::red));
    slider.show();
    EventWait::drainPosted();
    const QImage before = ControlRendering::render(slider);
    // The knob rectangle at 50 of 0..100 on a 100 px span: x 50, centred: y 0.
    EXPECT_EQ(slider.knobRect(), QRectF(50, 0, 21, 21));
    // The knob starts 3 px left of its rectangle and is 25 wide, so it covers about x 47 to 72.
    // Red at x 60 shows that it was painted after the bar, and x 10 lies well clear of it.
    EXPECT_EQ(before.pixelColor(60, 10), QColor(Qt::red)) << "the knob over the bar";
    EXPECT_EQ(before.pixelColor(10, 10), QColor(Qt::blue));

    // Read after render(), so that painting done for the picture is not taken for a reaction to
    // the new image.
    const int paints = slider.paints;
    slider.cell().setKnobImage(picture({25, 25}, Qt::green));
    // Gives a repaint, had one been asked for, the chance to arrive before the count is compared.
    EventWait::drainPosted();
    EXPECT_EQ(slider.paints, paints) << "writing an image asks for no repaint";
    slider.update();
    EventWait::until([&] { return slider.paints > paints; });
    EXPECT_EQ(ControlRendering::render(slider).pixelColor(60, 10), QColor(Qt::green));
}

} // namespace
