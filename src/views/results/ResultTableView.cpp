/*
 * Shows a long list with few widgets: Qt's item view knows only the row geometry, while child
 * widgets are laid over the viewport for the rows in view. A reload and a changed visible range
 * both end in realiseVisibleRows(), which returns rows out of range to a pool and asks the data
 * source for the missing ones. The data source in turn calls makeView(), which tries the pool
 * before it runs a factory. A property on each widget names its cell identifier and so leads it
 * back to the right pool. Cells must be registered and the data source set before rows can appear.
 */
#include "views/results/ResultTableView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The table's rows as Qt's item view counts them: geometry and hit-testing only; the row
// widgets draw everything.
class RowCountModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRowCount(int count)
    {
        // The count changes inside a model reset, so the view drops its old row geometry and reads
        // the new count.
        beginResetModel();
        m_count = count;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &, int) const override { return {}; }

private:
    int m_count = 0;
};

const char kCellIdentifierProperty[] = "trovineCellIdentifier";

} // namespace

ResultTableView::ResultTableView(const QString &identifier, const QString &columnIdentifier, QWidget *parent)
    : MouseOverTableView(parent)
    , m_identifier(identifier)
    , m_columnIdentifier(columnIdentifier)
    , m_model(new RowCountModel(this))
{
    setModel(m_model);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A style's larger minimum could otherwise stretch small rows, and Qt's hit-testing would no
    // longer match placeRow().
    verticalHeader()->setMinimumSectionSize(1);
    // The gap belongs to the row above it: 40 + 2 gives sections of 42.
    verticalHeader()->setDefaultSectionSize(m_rowHeight + m_rowSpacing);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ResultTableView::~ResultTableView() = default;

void ResultTableView::setRowHeight(int height, int spacing)
{
    m_rowHeight = height;
    m_rowSpacing = spacing;
    verticalHeader()->setDefaultSectionSize(height + spacing);
    for (auto it = m_realised.cbegin(); it != m_realised.cend(); ++it)
        placeRow(it.key(), it.value());
}

void ResultTableView::registerCell(const QString &cellIdentifier, ViewFactory factory)
{
    m_factories.insert(cellIdentifier, std::move(factory));
}

QWidget *ResultTableView::makeView(const QString &cellIdentifier)
{
    QList<QPointer<QWidget>> &pool = m_pool[cellIdentifier];
    while (!pool.isEmpty()) {
        // A QPointer turns null when its widget is destroyed elsewhere; such entries are dropped
        // until a live view turns up.
        QPointer<QWidget> view = pool.takeLast();
        if (view)
            return view;
    }
    const auto factory = m_factories.constFind(cellIdentifier);
    if (factory == m_factories.cend())
        return nullptr;
    QWidget *view = (*factory)();
    if (!view)
        return nullptr;
    // As a child of the viewport the view shares the coordinates placeRow() uses and is deleted
    // with the table. Setting a parent hides a widget, hence the show() in realiseVisibleRows().
    view->setParent(viewport());
    view->setProperty(kCellIdentifierProperty, cellIdentifier);
    // Qt drops a button-less move at the first widget under the pointer that does not track
    // the mouse; a row that tracks it lets the move (which it ignores) go on to the table.
    view->setMouseTracking(true);
    return view;
}

void ResultTableView::reloadData()
{
    // Works on a copy of the keys, because giveBack() removes entries from the map. Returning
    // every view first makes the rows be filled anew, even when their count is unchanged.
    const QList<int> rows = m_realised.keys();
    for (int row : rows)
        giveBack(row);
    m_rowCount = m_dataSource ? std::max(0, m_dataSource->numberOfRowsInTableView(this)) : 0;
    static_cast<RowCountModel *>(m_model)->setRowCount(m_rowCount);
    realiseVisibleRows();
}

void ResultTableView::setVisibleRange(int top, int bottom)
{
    if (top == m_visibleTop && bottom == m_visibleBottom)
        return;
    m_visibleTop = top;
    m_visibleBottom = bottom;
    realiseVisibleRows();
}

void ResultTableView::realiseVisibleRows()
{
    const int pitch = m_rowHeight + m_rowSpacing;
    // The empty range 0 to -1 stands when nothing is visible: every realised row is then given
    // back and none is made.
    int first = 0;
    int last = -1;
    if (m_rowCount > 0 && m_visibleBottom >= m_visibleTop && pitch > 0) {
        // With a pitch of 42, a visible range of 420 to 840 covers rows 10 to 20; the margin of 4
        // widens it to 6 to 24, cut to the rows that exist.
        first = std::max(0, m_visibleTop / pitch - kRealiseMargin);
        last = std::min(m_rowCount - 1, m_visibleBottom / pitch + kRealiseMargin);
    }
    const QList<int> rows = m_realised.keys();
    for (int row : rows) {
        // An entry whose widget has been destroyed is removed too, so that the loop below makes
        // the row again.
        if (row < first || row > last || !m_realised.value(row))
            giveBack(row);
    }
    if (!m_dataSource)
        return;
    for (int row = first; row <= last; ++row) {
        if (m_realised.contains(row))
            continue;
        QWidget *view = m_dataSource->viewForRow(this, m_columnIdentifier, row);
        // A null view is not recorded, so the row is asked for again on the next pass.
        if (!view)
            continue;
        m_realised.insert(row, view);
        placeRow(row, view);
        view->show();
    }
}

void ResultTableView::giveBack(int row)
{
    QPointer<QWidget> view = m_realised.take(row);
    if (!view)
        return;
    view->hide();
    m_pool[view->property(kCellIdentifierProperty).toString()].append(view);
}

void ResultTableView::placeRow(int row, QWidget *view) const
{
    // At height 40 and spacing 2, row 3 starts at 126.
    view->setGeometry(0, row * (m_rowHeight + m_rowSpacing), viewport()->width(), m_rowHeight);
}

// The page scrolls, not the table: wheel events go on to it.
void ResultTableView::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void ResultTableView::resizeEvent(QResizeEvent *event)
{
    MouseOverTableView::resizeEvent(event);
    // The views are not in a Qt layout, so they follow the viewport's new width only through this
    // loop.
    for (auto it = m_realised.cbegin(); it != m_realised.cend(); ++it)
        placeRow(it.key(), it.value());
}
