/*
 * Builds the header's single sort button and passes its clicks to the delegate.
 */
#include "views/cells/PandoraItemMainHeaderCell.h"

#include "views/cells/PandoraItemMainCell.h"
#include "views/cells/SearchHeaderCell.h"
#include "views/controls/HoverTextButton.h"

PandoraItemMainHeaderCell::PandoraItemMainHeaderCell(QWidget *parent)
    : SearchResultCell(parent)
{
    m_nameButton = SearchHeaderCell::makeSortButton(this, tr("Name"));
    connect(m_nameButton, &QAbstractButton::clicked, this, &PandoraItemMainHeaderCell::nameButtonSelected);
    resize(600, kHeight);
}

void PandoraItemMainHeaderCell::nameButtonSelected()
{
    // The delegate is fetched anew at each click, and without one the click does nothing.
    if (PandoraHeaderCellDelegate *delegate = m_delegate.get())
        delegate->pandoraHeaderNameSelected();
}

void PandoraItemMainHeaderCell::resizeEvent(QResizeEvent *event)
{
    SearchResultCell::resizeEvent(event);
    // Sharing the row's kNameX keeps the button above the names: at width 600 it gets x 54 and a
    // width of 534.
    const int x = PandoraItemMainCell::kNameX;
    SearchHeaderCell::placeSortButton(m_nameButton, x, std::max(0, width() - x - 12), height());
}
