/*
 * Supplies the name label, the play call and the layout for a Pandora row whose icon comes from
 * the base class. The base reaches them through the overridden setName(), playItem() and
 * reportLocation().
 */
#include "views/cells/SearchResultPandoraCell.h"

#include "views/cells/ResultPlayRequests.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/controls/SearchResultServiceIcon.h"

namespace {
constexpr int kMargin = 12;
constexpr int kIconGap = 8;
} // namespace

SearchResultPandoraCell::SearchResultPandoraCell(QWidget *parent)
    : PandoraPlayCell(parent)
{
    m_titleLabel = SearchResultCellLabel::make(this, 13, false, kTitleColor);
    resize(320, kRowHeight);
}

void SearchResultPandoraCell::setName(const QString &name)
{
    m_titleLabel->setText(name);
}

void SearchResultPandoraCell::playItem(const PandoraItemPtr &item)
{
    ResultPlayRequests::current().playPandoraItem(item);
}

void SearchResultPandoraCell::resizeEvent(QResizeEvent *event)
{
    PandoraPlayCell::resizeEvent(event);
    const int iconX = width() - kMargin - kIconSize;
    pandoraIcon()->setGeometry(iconX, (height() - kIconSize) / 2, kIconSize, kIconSize);
    // The title takes what the icon leaves: with iconX at 276 it is 276 - 8 - 12 = 256 wide and
    // ends at 268, 8 before the icon.
    m_titleLabel->setGeometry(kMargin, 0, std::max(0, iconX - kIconGap - kMargin), height());
}
