/*
 * Paints a white strip with a title label on it. A new leading gap and a resize both end in
 * placeLabel(), which gives the label the width that remains.
 */
#include "views/cells/TrackListHeaderCell.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

TrackListHeaderCell::TrackListHeaderCell(QWidget *parent)
    : QWidget(parent)
{
    m_nameLabel = new QLabel(tr("Title"), this);
    QFont font = m_nameLabel->font();
    font.setPixelSize(12);
    m_nameLabel->setFont(font);
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(600, kHeight);
}

void TrackListHeaderCell::setNameLabelLeadingConstraint(qreal leading)
{
    m_nameLabelLeading = leading;
    placeLabel();
}

void TrackListHeaderCell::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

void TrackListHeaderCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void TrackListHeaderCell::placeLabel()
{
    // The gap is rounded to whole pixels and the width stops at 0: in a header 600 wide, a gap of
    // 84.4 gives x 84 and width 516.
    const int x = qRound(m_nameLabelLeading);
    m_nameLabel->setGeometry(x, 0, std::max(0, width() - x), height());
}
