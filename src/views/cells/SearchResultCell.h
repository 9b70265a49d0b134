#pragma once

// Cells: the rows and tiles the result views are made of (songs, albums, Pandora items,
// headers), built on the controls below them.

#include "model/ItemSourceType.h"
#include "model/MusicItem.h"
#include "model/MusicItemDelegate.h"
#include "views/cells/ClickGuard.h"
#include "views/controls/SearchResultServiceIconDelegate.h"

#include <QColor>
#include <QMetaObject>
#include <QWidget>

// The base of every result row: the item shown (owned), the mouse-over highlight and its
// fill, the row-click guard, a fresh read of the services that can play now, and the hooks
// through which the row's icons, its item and its owning table reach the subclass (empty
// here).
//
// The row's background is its own click target: a left click anywhere on the row outside a
// child that takes clicks (labels let them through; icons and hearts take their own) runs
// rowSelected(). Subclasses run acceptRowClick() first there: the guard accepts a click only
// when the monotonic clock (Scheduler::current().nowMs(), in seconds) is strictly later than
// the last accepted one plus kBackgroundButtonMinGap, and stores the time before anything else.
// A new row (lastBackgroundClick 2.0 s before its creation) accepts its first click at once,
// also one in the very instant of its creation.
//
// Setting musicItem follows the item's change signals (image and sources) as well as its
// delegate calls, so a row that is not the item's last delegate still shows its changes; the
// previous item's signals are let go. The owning table still makes the row the item's
// delegate. Main thread only.
class SearchResultCell : public QWidget, public MusicItemDelegate, public SearchResultServiceIconDelegate
{
    Q_OBJECT

public:
    static constexpr double kBackgroundButtonMinGap = 2.0;
    // The height of every song row: tables count it plus 2 between rows.
    static constexpr int kRowHeight = 40;
    // The title colour of a highlighted song row, and its colour at rest.
    static inline const QColor kHighlightedTitleColor = QColor::fromRgbF(0.0f, 0.67f, 0.87f, 1.0f);
    static inline const QColor kTitleColor = QColor(Qt::black);

    explicit SearchResultCell(QWidget *parent = nullptr);
    ~SearchResultCell() override;

    // Seconds on the monotonic clock of the last accepted row click.
    double lastBackgroundClick() const { return m_guard.lastClick(); }
    void setLastBackgroundClick(double seconds) { m_guard.setLastClick(seconds); }
    QColor highlightedColor() const { return m_highlightedColor; }
    void setHighlightedColor(const QColor &color) { m_highlightedColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    MusicItemPtr musicItem() const { return m_musicItem; }
    void setMusicItem(const MusicItemPtr &item);
    bool highlighted() const { return m_highlighted; }
    // Every assignment, also of the value held: stores it, runs showHighlightButtons() or
    // hideHighlightButtons(), then repaints the whole row.
    void setHighlighted(bool highlighted);
    // The playback controller's, read at every call.
    ItemSourceType availableSources() const;

    // The owning tables call it on each row they un-highlight.
    virtual void updateUI() {}
    void serviceIconPlayButtonSelected(MusicItemSourceType) override {}
    virtual void showHighlightButtons() {}
    virtual void hideHighlightButtons() {}
    void musicItemUpdated(MusicItem *) override {}
    // A click on the row's background.
    virtual void rowSelected() {}

protected:
    // The row-click guard: true, with the time stored, when the click is accepted.
    bool acceptRowClick() { return m_guard.accept(); }

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClickGuard m_guard{kBackgroundButtonMinGap};
    QColor m_highlightedColor = QColor::fromRgbF(0.98f, 0.98f, 0.98f, 1.0f);
    QColor m_backgroundColor = QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
    MusicItemPtr m_musicItem;
    bool m_highlighted = false;
    bool m_pressed = false;
    QMetaObject::Connection m_imageConnection;
    QMetaObject::Connection m_sourcesConnection;
};
