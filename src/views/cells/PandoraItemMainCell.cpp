/*
 * Shows a Pandora item's name beside its icon and passes the row's play on to ResultPlayRequests.
 * The base class decides when to play and calls playItem(); the two classes here differ only in
 * the request they make.
 */
#include "views/cells/PandoraItemMainCell.h"

#include "views/cells/ResultPlayRequests.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/controls/SearchResultServiceIcon.h"

namespace {
constexpr int kMargin = 12;
} // namespace

PandoraItemMainCell::PandoraItemMainCell(QWidget *parent)
    : PandoraPlayCell(parent)
{
    m_itemName = SearchResultCellLabel::make(this, 13, false, kTitleColor);
    resize(600, kRowHeight);
}

void PandoraItemMainCell::setName(const QString &name)
{
    m_itemName->setText(name);
}

void PandoraItemMainCell::playItem(const PandoraItemPtr &item)
{
    ResultPlayRequests::current().playPandoraItem(item);
}

void PandoraItemMainCell::resizeEvent(QResizeEvent *event)
{
    PandoraPlayCell::resizeEvent(event);
    pandoraIcon()->setGeometry(kMargin, (height() - kIconSize) / 2, kIconSize, kIconSize);
    // The name starts at 54 (12 + 32 + 10), so a 600 wide row leaves it 534; a very narrow row
    // gives 0, not a negative width.
    m_itemName->setGeometry(kNameX, 0, std::max(0, width() - kMargin - kNameX), height());
}

void PandorSavedStationCell::playItem(const PandoraItemPtr &item)
{
    ResultPlayRequests::current().playPandoraStation(item);
}
