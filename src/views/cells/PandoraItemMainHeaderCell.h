#pragma once

#include "model/WeakDelegate.h"
#include "views/cells/SearchResultCell.h"

#include <QPointer>

#include "views/controls/HoverTextButton.h"

// What the owner of a Pandora table hears of its header: a click on the name's sort button.
class PandoraHeaderCellDelegate
{
public:
    virtual ~PandoraHeaderCellDelegate() = default;
    virtual void pandoraHeaderNameSelected() = 0;
};

// The header row above the Pandora tables of the search results and of the Pandora stations
// view: one sort button, "Name", over the names of the rows below. A click tells the
// delegate, if any; no guard, no report, no arrow set by the header itself. Main thread only.
class PandoraItemMainHeaderCell : public SearchResultCell
{
    Q_OBJECT

public:
    static constexpr int kHeight = 30;

    explicit PandoraItemMainHeaderCell(QWidget *parent = nullptr);

    HoverTextButton *nameButton() const { return m_nameButton; }
    PandoraHeaderCellDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }
    void clearDelegate() { m_delegate.clear(); }

    void nameButtonSelected();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<HoverTextButton> m_nameButton;
    WeakDelegate<PandoraHeaderCellDelegate> m_delegate;
};

// Rows that add nothing to the result row base; no table makes them.
class PandoraSearchHeaderCell : public SearchResultCell
{
    Q_OBJECT

public:
    using SearchResultCell::SearchResultCell;
};

class PandoraItemPanelCell : public SearchResultCell
{
    Q_OBJECT

public:
    using SearchResultCell::SearchResultCell;
};
