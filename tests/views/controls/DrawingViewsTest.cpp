// The small drawing views: what they paint, where, and when.

#include "support/EventWait.h"
#include "support/QtMouseClicks.h"
#include "support/StripedImage.h"
#include "views/controls/ColoredView.h"
#include "views/controls/ImageView.h"
#include "views/controls/ControlRendering.h"
#include "views/controls/TriangleButtonView.h"
#include "views/controls/TriangleView.h"

#include <QLabel>
#include <QPaintEvent>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

namespace {

using ControlRendering::inkBounds;
using ControlRendering::render;

QRgb premultiplied(const QColor &color)
{
    return qPremultiply(color.rgba());
}

// Remembers the areas it was asked to repaint.
template <typename View>
class PaintCounting : public View
{
public:
    using View::View;
    QList<QRect> paintedRects;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        paintedRects.append(event->rect());
        View::paintEvent(event);
    }
};

template <typename View>
void showAndWaitForFirstPaint(PaintCounting<View> &view)
{
    view.show();
    ASSERT_TRUE(EventWait::until([&] { return !view.paintedRects.isEmpty(); }));
    view.paintedRects.clear();
}

TEST(ImageView, ReducedArtIsAveragedAndANewPictureReplacesTheOldAtTheNextPaint)
{
    // Album art as the panel and the album tiles show it: far larger than the view.
    for (const QSize size : {QSize(176, 176), QSize(64, 64), QSize(200, 100)}) {
        SCOPED_TRACE(size.width());
        ImageView view;
        view.resize(size);
        view.setImage(stripedImage(QSize(1024, 1024)));
        const QImage drawn = render(view);
        const QRect square = inkBounds(drawn);
        EXPECT_EQ(square.size(), QSize(std::min(size.width(), size.height()), std::min(size.width(), size.height())));
        const GreyRange range = greyRange(drawn.copy(square));
        EXPECT_GE(range.darkest, 80);
        EXPECT_LE(range.lightest, 175);

        view.setImage(ControlRendering::solid(Qt::red));
        EXPECT_EQ(render(view).pixel(size.width() / 2, size.height() / 2), premultiplied(Qt::red));
    }
}

TEST(ColoredView, ANewViewIsWhiteAndATranslucentColourLetsTheParentShowThrough)
{
    ColoredView view;
    view.resize(30, 20);
    EXPECT_EQ(render(view, Qt::red).pixel(15, 10), qRgba(255, 255, 255, 255));

    const QColor translucent = QColor::fromRgbF(0.2, 0.4, 0.6, 0.5);
    view.setBackgroundColor(translucent);
    // Over an opaque parent: no hole, the parent's red mixed with the colour.
    const QImage overRed = render(view, Qt::red);
    // Over nothing: the colour's own pixels, alpha included.
    const QImage overNothing = render(view);
    for (const QPoint point : {QPoint(0, 0), QPoint(15, 10), QPoint(29, 19)}) {
        SCOPED_TRACE(point.x());
        const QRgb mixed = overRed.pixel(point);
        EXPECT_EQ(qAlpha(mixed), 255);
        EXPECT_NEAR(qRed(mixed), 0.5 * 255 + 0.5 * 0.2 * 255, 2);
        EXPECT_NEAR(qGreen(mixed), 0.5 * 0.4 * 255, 2);
        EXPECT_NEAR(qBlue(mixed), 0.5 * 0.6 * 255, 2);
        const QRgb own = overNothing.pixel(point);
        EXPECT_EQ(qAlpha(own), translucent.alpha());
        EXPECT_NEAR(qRed(own), qRed(premultiplied(translucent)), 1);
        EXPECT_NEAR(qBlue(own), qBlue(premultiplied(translucent)), 1);
    }
}

TEST(ColoredView, WritingTheColourRepaintsTheWholeViewEvenWhenItIsTheSame)
{
    PaintCounting<ColoredView> view;
    view.resize(40, 30);
    showAndWaitForFirstPaint(view);

    view.setBackgroundColor(view.backgroundColor());
    ASSERT_TRUE(EventWait::until([&] { return !view.paintedRects.isEmpty(); }));
    EXPECT_EQ(view.paintedRects.first(), view.rect());
}

// A subclass that answers its own colour is drawn in it.
class GreenView : public ColoredView
{
public:
    QColor backgroundColor() const override { return Qt::green; }
};

TEST(ColoredView, ASubclassColourIsTheOneDrawn)
{
    GreenView view;
    view.resize(10, 10);
    EXPECT_EQ(render(view).pixel(5, 5), QColor(Qt::green).rgba());
}

TEST(TriangleView, FillsTheUpwardTriangleAcrossItsBoundsAndNothingElse)
{
    TriangleView view;
    view.resize(40, 10);
    const QColor fill(10, 120, 200);
    view.setBackgroundColor(fill);
    const QImage image = render(view);

    // Image rows count from the top: the base is row 9, the tip at the middle of row 0.
    for (const QPoint inside : {QPoint(20, 5), QPoint(20, 2), QPoint(5, 9), QPoint(34, 9), QPoint(12, 7)}) {
        SCOPED_TRACE(QStringLiteral("inside %1,%2").arg(inside.x()).arg(inside.y()).toStdString());
        EXPECT_EQ(image.pixel(inside), fill.rgba());
    }
    for (const QPoint outside : {QPoint(0, 0), QPoint(39, 0), QPoint(8, 2), QPoint(31, 2), QPoint(2, 6)}) {
        SCOPED_TRACE(QStringLiteral("outside %1,%2").arg(outside.x()).arg(outside.y()).toStdString());
        EXPECT_EQ(qAlpha(image.pixel(outside)), 0);
    }
}

TEST(TriangleView, IsWhiteUntilAColourIsWrittenAndDrawsNothingAtZeroWidth)
{
    TriangleView view;
    view.resize(40, 10);
    EXPECT_EQ(render(view).pixel(20, 5), qRgba(255, 255, 255, 255));
    view.resize(0, 10);
    QImage image(1, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(inkBounds(image).isEmpty());
}

TEST(TriangleButtonView, DrawsItsTriangleAtTheRightEdgeCentredVertically)
{
    // 100 x 20: side 6, top edge at 12 and tip at (97, 6) counted from the bottom, so rows 8
    // to 13 from the top, columns 94 to 99.
    TriangleButtonView view(QRect(0, 0, 100, 20));
    const QImage image = render(view);
    EXPECT_EQ(inkBounds(image), QRect(QPoint(94, 8), QPoint(99, 13)));
    EXPECT_EQ(image.pixel(97, 9), view.drawColor().rgba());
    EXPECT_EQ(image.pixel(96, 8), view.drawColor().rgba());
    EXPECT_EQ(qAlpha(image.pixel(94, 12)), 0); // beside the tip
    EXPECT_EQ(view.drawColor(), QColor::fromRgbF(0.4, 0.4, 0.4));
}

TEST(TriangleButtonView, ATriangleOfNoSideDrawsNothing)
{
    TriangleButtonView view(QRect(0, 0, 100, 3));
    EXPECT_TRUE(inkBounds(render(view)).isEmpty());
}

TEST(TriangleButtonView, TheLabelGetsTheWidthLessTheTrianglesRoomFixedAtCreation)
{
    const struct {
        int createdHeight;
        qreal width;
        int labelWidth;
    } rows[] = {
        {0, 80, 80},  // no room kept for a triangle
        {20, 80, 74}, // floor(0.3 x 20)
        {21, 80, 74},
        {20, 3, 0}, // a width cannot go below 0
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.createdHeight);
        TriangleButtonView view(QRect(0, 0, 120, row.createdHeight));
        view.resize(120, 40); // later sizes leave the room as it was computed
        view.resizeToWidth(row.width);
        EXPECT_EQ(view.textField()->width(), row.labelWidth);
    }
}

TEST(TriangleButtonView, AWrittenTriangleWidthIsTheOneTheLabelLeavesFree)
{
    TriangleButtonView view(QRect(0, 0, 120, 20));
    view.setTriangleWidth(30);
    view.resizeToWidth(100);
    EXPECT_EQ(view.textField()->width(), 70);
}

TEST(TriangleButtonView, ANewDrawColourShowsOnlyAtTheNextRepaint)
{
    PaintCounting<TriangleButtonView> view(QRect(0, 0, 100, 20));
    showAndWaitForFirstPaint(view);
    // What the showing still has queued (a second expose of the window comes late under load)
    // is let through before the change.
    QWindowSystemInterface::flushWindowSystemEvents();
    EventWait::drainPosted();
    view.paintedRects.clear();

    view.setDrawColor(Qt::red);
    QWindowSystemInterface::flushWindowSystemEvents();
    EventWait::drainPosted();
    EXPECT_TRUE(view.paintedRects.isEmpty());

    EXPECT_EQ(render(view).pixel(97, 9), QColor(Qt::red).rgba());
}

// Counts the presses it hears of.
class RecordingDelegate : public QObject, public TriangleButtonViewDelegate
{
public:
    int selections = 0;
    void triangleButtonSelected() override { ++selections; }
};

TEST(TriangleButtonView, AClickAnywhereOnItTellsTheDelegateWhileThereIsOne)
{
    TriangleButtonView view(QRect(0, 0, 140, 20));
    view.textField()->setText(QStringLiteral("Kitchen"));
    view.show();
    ASSERT_TRUE(EventWait::until([&] { return view.isVisible(); }));

    QtMouseClicks::click(&view, QPoint(5, 10)); // no delegate: nothing happens

    auto delegate = std::make_unique<RecordingDelegate>();
    view.setDelegate(delegate.get());
    QtMouseClicks::click(&view, QPoint(5, 10));  // on the label
    QtMouseClicks::click(&view, QPoint(135, 10)); // on the triangle
    EXPECT_EQ(delegate->selections, 2);

    delegate.reset();
    EXPECT_EQ(view.delegate(), nullptr);
    QtMouseClicks::click(&view, QPoint(5, 10));
}

} // namespace
