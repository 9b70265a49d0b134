#pragma once

#include "views/cells/PandoraPlayCell.h"

#include "views/cells/SearchResultCellLabel.h"

// The Pandora row of the main window: the Pandora icon at the left and the item's name
// beside it, a click-through label (a click on the name reaches the row), elided with "…"
// when long. PandoraItemMainCell shows a Pandora search result and plays it with
// playPandoraItem; PandorSavedStationCell (spelt so) shows one of the user's saved stations
// and plays it with playPandoraStation. Both report from the window.
class PandoraItemMainCell : public PandoraPlayCell
{
    Q_OBJECT

public:
    // Where the name starts: after the margin, the icon and the gap after it. The header's
    // sort button stands there too.
    static constexpr int kNameX = 12 + kIconSize + 10;

    explicit PandoraItemMainCell(QWidget *parent = nullptr);

    SearchResultCellLabel *itemName() const { return m_itemName; }

protected:
    void setName(const QString &name) override;
    void playItem(const PandoraItemPtr &item) override;
    ReportEventLocation reportLocation() const override { return ReportEventLocation::Window; }
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<SearchResultCellLabel> m_itemName;
};

class PandorSavedStationCell : public PandoraItemMainCell
{
    Q_OBJECT

public:
    using PandoraItemMainCell::PandoraItemMainCell;

protected:
    void playItem(const PandoraItemPtr &item) override;
};
