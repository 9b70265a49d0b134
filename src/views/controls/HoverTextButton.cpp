/*
 * Draws a text button from stored title, border and arrow state. Most setters store a value and
 * then run toggleTextColor(), which picks the colour and rebuilds the title, or updateBorder(),
 * which sets width and radius; both end in a repaint, and painting only reads what they left
 * behind. sizeHint() measures the same stored title, which is why setAttributedTitle() also tells
 * the layout that the size may have changed.
 */
#include "views/controls/HoverTextButton.h"

#include "views/controls/SystemFont.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBorderRadiusPercentage = 0.15;
constexpr int kTitlePadding = 10;

} // namespace

// The system font at fontSize, rounded to whole pixels.
QFont HoverTextButton::titleFont(bool bold) const
{
    // A size of 12.5 becomes 13, while 0.4 rounds to 0 and is raised to 1, so the font is never
    // requested at zero or negative pixels.
    return SystemFont::font(std::max(1, int(std::lround(m_fontSize))), bold);
}

HoverTextButton::HoverTextButton(QWidget *parent)
    : HoverControl<QAbstractButton>(parent)
{
    m_borderWidth = 1;
    m_cornerRadius = kBorderRadiusPercentage * height();
    // What loading from a layout does next: the title shown is titleText's.
    setText(QString());
    // During construction this virtual call reaches this class's own version, so a subclass's
    // override does not run here.
    toggleTextColor();
}

HoverTextButton::HoverTextButton(const QRect &frame, QWidget *parent)
    : HoverTextButton(parent)
{
    setGeometry(frame);
    // The delegated constructor took the radius from the widget's default height, so it is taken
    // again from the frame: a height of 40 gives 6.
    m_cornerRadius = kBorderRadiusPercentage * frame.height();
}

void HoverTextButton::setArrowType(HoverTextButtonArrowType type)
{
    m_arrowType = type;
    update();
}

void HoverTextButton::setTitleText(const QString &text)
{
    m_titleText = text;
    toggleTextColor();
}

void HoverTextButton::setHasBorder(bool hasBorder)
{
    m_hasBorder = hasBorder;
    updateBorder();
}

void HoverTextButton::setFontSize(qreal size)
{
    m_fontSize = size;
    toggleTextColor();
}

void HoverTextButton::setShouldCenter(bool center)
{
    m_shouldCenter = center;
    toggleTextColor();
}

void HoverTextButton::updateBorder()
{
    if (m_hasBorder) {
        m_borderWidth = 1;
        m_cornerRadius = kBorderRadiusPercentage * height();
    } else {
        // Width 0 is what makes paintContent() skip the border; a QPen of width 0 would still draw
        // a one-pixel line.
        m_borderWidth = 0;
        m_cornerRadius = 0;
    }
    update();
}

void HoverTextButton::toggleTextColor()
{
    m_drawColor = mouseOver() ? m_onColor : m_offColor;
    // The border and the title get their own copies of the colour, while paintContent() fills the
    // arrow from m_drawColor directly.
    m_borderColor = m_drawColor;
    setAttributedTitle({m_titleText, m_drawColor, titleFont(false),
                        m_shouldCenter ? Qt::AlignHCenter : Qt::AlignLeft});
}

void HoverTextButton::setAttributedTitle(const AttributedTitle &title)
{
    m_attributedTitle = title;
    updateGeometry();
    update();
}

QSize HoverTextButton::sizeHint() const
{
    const QFontMetrics metrics(m_attributedTitle.font);
    // Text 60 wide and 18 high gives 80 by 28, which is 10 spare at each side but 5 above and
    // below. The arrow is not counted.
    return QSize(metrics.horizontalAdvance(m_attributedTitle.text) + 2 * kTitlePadding,
                 metrics.height() + kTitlePadding);
}

void HoverTextButton::mouseOverAssigned()
{
    if (HoverTextButtonDelegate *delegate = m_delegate.get())
        delegate->hoverTextButtonMouseOverStateChanged(this);
}

void HoverTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintContent(painter);
}

void HoverTextButton::paintContent(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();

    if (m_arrowType != HoverTextButtonArrowType::None) {
        // At 100 by 40 the side is floor(12.6) = 12 and left is 88, so the arrow ends flush with
        // the right edge.
        const qreal side = std::floor(triangleHeightPercentage * h);
        const qreal left = std::floor(w - side);
        QPainterPath path;
        if (m_arrowType == HoverTextButtonArrowType::Down) {
            // At height 40 this is floor(3.3 + 14) = 17 with the tip at 29, since y grows
            // downwards.
            const qreal top = std::floor(triangleYDownOffsetPercentage * h + (0.5 * h - 0.5 * side));
            path.moveTo(left, top);
            path.lineTo(left + side, top);
            path.lineTo(left + 0.5 * side, top + side);
        } else {
            // At height 40 the base is floor(3.6 + 26) = 29 and the tip 17, the same span as the
            // down arrow.
            const qreal base = std::floor(triangleYUpOffsetPercentage * h + (0.5 * h + 0.5 * side));
            path.moveTo(left, base);
            path.lineTo(left + side, base);
            path.lineTo(left + 0.5 * side, base - side);
        }
        path.closeSubpath();
        painter.fillPath(path, m_drawColor);
    }

    if (!m_attributedTitle.text.isEmpty()) {
        painter.setFont(m_attributedTitle.font);
        painter.setPen(m_attributedTitle.color);
        painter.drawText(rect(), int(m_attributedTitle.alignment | Qt::AlignVCenter),
                         m_attributedTitle.text);
    }

    if (m_borderWidth > 0) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the rectangle shrinks by half the width, 0.5 for
        // width 1, to keep the whole line inside the widget.
        const qreal half = m_borderWidth / 2;
        const QRectF border = QRectF(rect()).adjusted(half, half, -half, -half);
        painter.drawRoundedRect(border, m_cornerRadius, m_cornerRadius);
    }
}
