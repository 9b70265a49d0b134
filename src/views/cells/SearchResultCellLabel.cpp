/*
 * Paints one line of text over a background fill. The setters store a value and ask for a repaint,
 * and the elided form is worked out anew at each paint. Hence a change of width needs no extra
 * step, and text() keeps the full string.
 */
#include "views/cells/SearchResultCellLabel.h"

#include "views/controls/SystemFont.h"

#include <QPaintEvent>
#include <QPainter>

SearchResultCellLabel::SearchResultCellLabel(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

SearchResultCellLabel *SearchResultCellLabel::make(QWidget *row, int pixelSize, bool bold, const QColor &color)
{
    auto *label = new SearchResultCellLabel(row);
    label->setFont(SystemFont::font(pixelSize, bold));
    // The default white would cover the row's fill, and with it the highlight.
    label->setLabelBackgroundColor(Qt::transparent);
    label->setTextColor(color);
    return label;
}

void SearchResultCellLabel::setLabelBackgroundColor(const QColor &color)
{
    m_labelBackgroundColor = color;
    update();
}

void SearchResultCellLabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void SearchResultCellLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

QString SearchResultCellLabel::shownText() const
{
    // Measures with the widget's font, which paintEvent() also gives the painter, so the cut
    // matches what is drawn.
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

void SearchResultCellLabel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_labelBackgroundColor);
    painter.setPen(m_textColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
