#include "views/controls/VCTextFieldCell.h"

#include <QColor>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {

// The room kept between the frame's sides and the text, the same as a frameless line edit
// keeps, so drawn and edited text stand in one place.
constexpr qreal kHorizontalTextPadding = 2;

} // namespace

VCTextFieldCell::VCTextFieldCell(const QFont &font)
    : m_font(font)
{
}

qreal VCTextFieldCell::lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent();
}

QRectF VCTextFieldCell::adjustFrame(const QRectF &rect, qreal lineHeight)
{
    const qreal inset = std::floor((rect.height() - lineHeight) * 0.5);
    return rect.adjusted(0, inset, 0, -inset);
}

QRectF VCTextFieldCell::adjustFrameToVerticallyCenterText(const QRectF &rect) const
{
    return adjustFrame(rect, lineHeight(m_font));
}

void VCTextFieldCell::editWithFrame(const QRectF &rect, QLineEdit *editor) const
{
    editor->setFont(m_font);
    // A bare editor: its own frame and margins would move the text off the centred line.
    editor->setFrame(false);
    editor->setTextMargins(0, 0, 0, 0);
    editor->setGeometry(adjustFrameToVerticallyCenterText(rect).toAlignedRect());
}

void VCTextFieldCell::selectWithFrame(const QRectF &rect, QLineEdit *editor, int start, int length) const
{
    editWithFrame(rect, editor);
    editor->setSelection(start, length);
}

void VCTextFieldCell::drawInteriorWithFrame(QPainter &painter, const QRectF &rect, const QString &text,
                                            const QColor &color, Qt::Alignment alignment) const
{
    const QRectF textRect =
        adjustFrameToVerticallyCenterText(rect).adjusted(kHorizontalTextPadding, 0, -kHorizontalTextPadding, 0);
    const QString shown = QFontMetricsF(m_font).elidedText(text, Qt::ElideRight, textRect.width());
    painter.save();
    painter.setFont(m_font);
    painter.setPen(color);
    painter.drawText(textRect, int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                     shown);
    painter.restore();
}
