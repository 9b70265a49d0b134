#pragma once

#include "views/cells/PandoraPlayCell.h"

#include "views/cells/SearchResultCellLabel.h"

// The Pandora row of the drop-down panel's search results: the item's name, and the Pandora
// icon at the right with 8 before it. Plays with playPandoraItem and reports from the panel.
class SearchResultPandoraCell : public PandoraPlayCell
{
    Q_OBJECT

public:
    explicit SearchResultPandoraCell(QWidget *parent = nullptr);

    SearchResultCellLabel *titleLabel() const { return m_titleLabel; }

protected:
    void setName(const QString &name) override;
    void playItem(const PandoraItemPtr &item) override;
    ReportEventLocation reportLocation() const override { return ReportEventLocation::Panel; }
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<SearchResultCellLabel> m_titleLabel;
};
