#pragma once

#include "model/WeakDelegate.h"
#include "views/controls/MouseOverTableViewDelegate.h"

#include <QTableView>

class QSinglePointEvent;

// A table that tells its delegate which row lies under the pointer and when the pointer has
// left it, so that the owner can highlight the row and show its buttons.
//
// The pointer entering sets mouseOverView and reports nothing. While mouseOverView is set, a
// move reports the row under the pointer (from the table's own row geometry; -1 over no row,
// such as the empty area below the last row or beside the columns) when it differs from
// lastRow, which then holds it: a row is reported once while the pointer stays in it. Leaving
// clears mouseOverView and lastRow and reports mouseOverNothing, so the next row reached is
// reported again. hoverForEvent() does what a move does whether or not the pointer is over
// the table: the owner calls it with the scroll event after the page scrolled under a still
// pointer. Mouse tracking is on, so moves arrive without a button held. Main thread only.
class MouseOverTableView : public QTableView
{
    Q_OBJECT

public:
    explicit MouseOverTableView(QWidget *parent = nullptr);

    bool mouseOverView() const { return m_mouseOverView; }
    int lastRow() const { return m_lastRow; }

    MouseOverTableViewDelegate *mouseOverTableViewDelegate() const { return m_delegate.get(); }
    template <typename T>
    void setMouseOverTableViewDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    void hoverForEvent(const QSinglePointEvent &event);
    // The row at `point` in the viewport's coordinates, or -1.
    int rowAtPoint(const QPointF &point) const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void reportRowAt(const QPointF &globalPosition);

    bool m_mouseOverView = false;
    int m_lastRow = -1;
    WeakDelegate<MouseOverTableViewDelegate> m_delegate;
};
