/*
 * Keeps three sort buttons lined up with the song columns beneath and relays their clicks. The
 * constructor builds the buttons and connects each to its own slot, which passes the click to the
 * delegate. Each resize asks WindowSongCell for the columns at the new width and gives one to each
 * button through placeSortButton(). The header must therefore be as wide as the rows for the
 * titles to stand over their columns.
 */
#include "views/cells/SearchHeaderCell.h"

#include "views/cells/WindowSongCell.h"
#include "views/controls/HoverTextButton.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The gap between a sort button's title and its arrow, which the button draws at its right
// edge: the button ends this far past the title plus the arrow's width, so the arrow sits
// beside its label whatever the column's width.
constexpr int kArrowGap = 4;
} // namespace

SearchHeaderCell::SearchHeaderCell(QWidget *parent)
    : QWidget(parent)
{
    m_nameButton = makeSortButton(this, tr("Title"));
    m_artistButton = makeSortButton(this, tr("Artist"));
    m_albumButton = makeSortButton(this, tr("Album"));
    connect(m_nameButton, &QAbstractButton::clicked, this, &SearchHeaderCell::nameButtonSelected);
    connect(m_artistButton, &QAbstractButton::clicked, this, &SearchHeaderCell::artistButtonSelected);
    connect(m_albumButton, &QAbstractButton::clicked, this, &SearchHeaderCell::albumButtonSelected);
    // On a widget not yet shown, Qt holds the resize event back until it is shown, so the buttons
    // get their places then and not here.
    resize(600, kHeight);
}

HoverTextButton *SearchHeaderCell::makeSortButton(QWidget *header, const QString &title)
{
    auto *button = new HoverTextButton(header);
    button->setHasBorder(false);
    button->setShouldCenter(false);
    button->setFontSize(12);
    button->setTitleText(title);
    return button;
}

void SearchHeaderCell::placeSortButton(HoverTextButton *button, int x, int maxWidth, int height)
{
    // The title is measured in the button's own title font, not the header's. A later change of
    // title or font needs another call, since the width is worked out only here.
    const HoverTextButton::AttributedTitle &title = button->attributedTitle();
    const int titleWidth = QFontMetrics(title.font).horizontalAdvance(title.text);
    const int arrowWidth = int(std::floor(HoverTextButton::triangleHeightPercentage * height));
    // With a title 30 wide and an arrow 9 wide the button gets 30 + 4 + 9 = 43. In a column of 35
    // it is cut to 35.
    const int width = std::min(maxWidth, titleWidth + kArrowGap + arrowWidth);
    // A very narrow header could yield a negative column width, which becomes 0 here.
    button->setGeometry(x, 0, std::max(0, width), height);
}

void SearchHeaderCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void SearchHeaderCell::nameButtonSelected()
{
    // The delegate is looked up at each click, so a click with none set does nothing.
    if (SearchHeaderCellDelegate *delegate = m_delegate.get())
        delegate->searchHeaderNameSelected();
}

void SearchHeaderCell::artistButtonSelected()
{
    if (SearchHeaderCellDelegate *delegate = m_delegate.get())
        delegate->searchHeaderArtistSelected();
}

void SearchHeaderCell::albumButtonSelected()
{
    if (SearchHeaderCellDelegate *delegate = m_delegate.get())
        delegate->searchHeaderAlbumSelected();
}

void SearchHeaderCell::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor);
}

void SearchHeaderCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const WindowSongCell::Columns at = WindowSongCell::columns(width());
    placeSortButton(m_nameButton, at.titleX, at.titleWidth, height());
    placeSortButton(m_artistButton, at.artistX, at.artistWidth, height());
    placeSortButton(m_albumButton, at.albumX, at.albumWidth, height());
}
