/*
 * Runs the play click of a Pandora row, reached alike from the icon and the row's background.
 * fill() gives the row its item; playClick() has the subclass play it through playItem() and then
 * reports it.
 */
#include "views/cells/PandoraPlayCell.h"

#include "services/reporting/DataReporter.h"
#include "views/controls/BundleImage.h"
#include "views/controls/SearchResultServiceIcon.h"

PandoraPlayCell::PandoraPlayCell(QWidget *parent)
    : SearchResultCell(parent)
{
    m_pandoraIcon = new SearchResultServiceIcon(this);
    static const QImage logo =
        BundleImage::load(QStringLiteral("SerachResultServiceButton-Pandora"), QSize(kIconSize, kIconSize));
    m_pandoraIcon->setImage(logo);
    m_pandoraIcon->hide();
}

void PandoraPlayCell::fill(const PandoraItemPtr &item)
{
    // A null item empties the name but still shows the icon; playClick() then ignores clicks.
    setName(item ? item->name() : QString());
    m_pandoraIcon->setVisible(true);
    m_pandoraIcon->setServiceType(MusicItemSourceType::Pandora);
    m_pandoraIcon->setDelegate(this);
    m_pandoraItem = item;
}

// The service passed in is not needed, since fill() types the icon as Pandora.
void PandoraPlayCell::serviceIconPlayButtonSelected(MusicItemSourceType)
{
    playClick();
}

void PandoraPlayCell::rowSelected()
{
    playClick();
}

void PandoraPlayCell::playClick()
{
    if (!m_pandoraItem)
        return;
    if (!acceptRowClick())
        return;
    // Held across the request: a fill from the play's notifications may replace the row's item.
    const PandoraItemPtr item = m_pandoraItem;
    playItem(item);
    // Reports the local copy, so the report names the item that was requested.
    DataReporter::sharedReporter().reportPandoraItemPlay(item, reportLocation());
}
