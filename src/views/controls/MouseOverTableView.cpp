/*
 * Turns pointer movement over a table into row reports for a delegate. Mouse moves and
 * hoverForEvent() both end in reportRowAt(), which stays silent while the row equals m_lastRow;
 * leaving resets that to -1, so coming back to the same row is reported again.
 */
#include "views/controls/MouseOverTableView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSinglePointEvent>

#include <cmath>

MouseOverTableView::MouseOverTableView(QWidget *parent)
    : QTableView(parent)
{
    setMouseTracking(true);
    // Without tracking, moves arrive only while a button is held, and the table's mouse events
    // come through its viewport.
    viewport()->setMouseTracking(true);
}

int MouseOverTableView::rowAtPoint(const QPointF &point) const
{
    // Columns 300 wide in total, scrolled by 50, end at x = 250 in the viewport, so a point at 250
    // or beyond is on no row.
    if (point.x() < 0 || point.y() < 0 || point.x() >= horizontalHeader()->length() - horizontalOffset())
        return -1;
    return rowAt(int(std::floor(point.y())));
}

void MouseOverTableView::reportRowAt(const QPointF &globalPosition)
{
    const int row = rowAtPoint(viewport()->mapFromGlobal(globalPosition));
    if (row == m_lastRow)
        return;
    m_lastRow = row;
    if (MouseOverTableViewDelegate *delegate = m_delegate.get())
        delegate->mouseOverRow(row, this);
}

void MouseOverTableView::hoverForEvent(const QSinglePointEvent &event)
{
    reportRowAt(event.globalPosition());
}

void MouseOverTableView::enterEvent(QEnterEvent *event)
{
    m_mouseOverView = true;
    QTableView::enterEvent(event);
}

void MouseOverTableView::leaveEvent(QEvent *event)
{
    m_mouseOverView = false;
    m_lastRow = -1;
    if (MouseOverTableViewDelegate *delegate = m_delegate.get())
        delegate->mouseOverNothing(this);
    QTableView::leaveEvent(event);
}

void MouseOverTableView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mouseOverView)
        reportRowAt(event->globalPosition());
    QTableView::mouseMoveEvent(event);
}
