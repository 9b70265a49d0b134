/*
 * Lays an unpainted button over a label and paints a triangle at the right edge. A click goes from
 * the inner button's clicked signal to buttonSelected() and on to the delegate. The label's width
 * comes from the constructor or resizeToWidth(), while a resize adjusts only its height and the
 * button.
 */
#include "views/controls/TriangleButtonView.h"

#include "views/controls/SystemFont.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The click target over the whole view; the view paints everything itself.
class InvisibleButton : public QAbstractButton
{
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

TriangleButtonView::TriangleButtonView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_textField(new QLabel(this))
    , m_button(new InvisibleButton(this))
{
    setGeometry(frame);
    // A frame 100 wide and 22 high gives floor(6.6) + 0 = 6, leaving the label 94.
    m_triangleWidth = std::floor(triangleHeightPercentage * frame.height()) + triangleHorizontalPadding;

    m_textField->setFont(SystemFont::font(kLabelFontPixelSize));
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textField->setGeometry(0, 0, std::max(0, frame.width() - int(m_triangleWidth)), frame.height());

    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setGeometry(rect());
    // The button must lie above the label, or clicks on the text would miss it.
    m_button->raise();
    connect(m_button, &QAbstractButton::clicked, this, &TriangleButtonView::buttonSelected);
}

void TriangleButtonView::resizeToWidth(qreal width)
{
    // Rounded to the nearest pixel: 80.4 - 6 = 74.4 gives 74.
    m_textField->setFixedWidth(std::max(0, int(std::lround(width - triangleWidth()))));
}

void TriangleButtonView::buttonSelected()
{
    // The delegate is held weakly, so it is fetched and tested at each click.
    if (TriangleButtonViewDelegate *delegate = m_delegate.get())
        delegate->triangleButtonSelected();
}

void TriangleButtonView::resizeEvent(QResizeEvent *)
{
    m_button->setGeometry(rect());
    m_textField->setFixedHeight(height());
}

void TriangleButtonView::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    const qreal side = std::floor(0.3 * h);
    const qreal half = side * 0.5;
    // Measured from the bottom. For height 22, side is 6 and half is 3, so top is floor(14) - 1 =
    // 13; in widget coordinates the top edge lies at y = 9 and the tip at y = 15.
    const qreal top = std::floor(0.5 * h + half) - 1;
    const qreal left = std::floor(w - side);
    const qreal right = left + side;
    // Below a height of 4 the side floors to 0 and there is nothing to draw.
    if (side <= 0)
        return;

    // Drawn with the origin at the bottom left: y' = h - y.
    QPainterPath path;
    path.moveTo(left, h - top);
    path.lineTo(right, h - top);
    path.lineTo(left + half, h - (top - side));
    path.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, drawColor());
}
