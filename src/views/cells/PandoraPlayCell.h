#pragma once

#include "model/PandoraItem.h"
#include "model/ReportEventLocation.h"
#include "views/cells/SearchResultCell.h"

#include <QPointer>

#include "views/controls/SearchResultServiceIcon.h"

// What the three playable Pandora rows share: the item shown (owned; never copied or
// changed, and never the base's musicItem), the Pandora icon, and the play click that both
// the row's background and the icon run:
//
//   1. no item: nothing at all, not even the click time;
//   2. the row-click guard (one per row, shared by the background and the icon, so a click
//      on either blocks both for 2.0 s);
//   3. the play request of the row's kind (playItem), then, whatever came of it, the
//      "pandora_play" report from the row's location.
//
// The icon takes its own presses, so a press on it never also reaches the row's background:
// one press, one play, one report. fill() is what the owning tables set: the name, the icon
// shown, typed Pandora and telling the row, and the item. Rows have no highlight buttons; a
// highlight changes only the fill. Main thread only.
class PandoraPlayCell : public SearchResultCell
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 32;

    PandoraItemPtr pandoraItem() const { return m_pandoraItem; }
    void setPandoraItem(const PandoraItemPtr &item) { m_pandoraItem = item; }
    SearchResultServiceIcon *pandoraIcon() const { return m_pandoraIcon; }

    void fill(const PandoraItemPtr &item);

    void serviceIconPlayButtonSelected(MusicItemSourceType source) override;
    void rowSelected() override;

protected:
    explicit PandoraPlayCell(QWidget *parent);

    // Shows the item's name in the row's label.
    virtual void setName(const QString &name) = 0;
    // The play request of the row's kind.
    virtual void playItem(const PandoraItemPtr &item) = 0;
    virtual ReportEventLocation reportLocation() const = 0;

private:
    void playClick();

    PandoraItemPtr m_pandoraItem;
    QPointer<SearchResultServiceIcon> m_pandoraIcon;
};
