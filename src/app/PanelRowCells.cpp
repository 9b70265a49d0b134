/*
 * Keeps a pool of cell widgets for one table and lays them over its rows by hand. Every cell made
 * stays in m_cells, while m_shown maps rows to the cells in use; a cell that is in the first and
 * not in the second is free. The pointers are guarded, so a cell deleted elsewhere reads as null
 * and is passed over.
 */
#include "app/PanelRowCells.h"

#include "views/controls/MouseOverTableView.h"

#include <QHeaderView>

PanelRowCells::PanelRowCells(MouseOverTableView *table)
    : QObject(table)
    , m_table(table)
{
}

QWidget *PanelRowCells::viewport() const
{
    return m_table->viewport();
}

void PanelRowCells::freeAll()
{
    for (const QPointer<QWidget> &cell : std::as_const(m_shown)) {
        if (cell)
            cell->hide();
    }
    m_shown.clear();
}

QWidget *PanelRowCells::reusable(const QMetaObject *cellClass) const
{
    for (const QPointer<QWidget> &cell : m_cells) {
        // Comparing the meta-objects demands the exact class, which makes the static_cast in
        // reusableCell valid and keeps subclasses out. The key of -1 means the cell lies over no
        // row.
        if (cell && cell->metaObject() == cellClass && m_shown.key(cell, -1) < 0)
            return cell;
    }
    return nullptr;
}

void PanelRowCells::show(int row, QWidget *cell)
{
    // A cell may lie over one row only. Its old entry goes first, or layout would place it twice
    // and the later row would win.
    const int previous = m_shown.key(cell, -1);
    if (previous >= 0)
        m_shown.remove(previous);
    // The displaced cell is only hidden; losing its entry in m_shown makes it reusable.
    if (QWidget *held = m_shown.value(row); held && held != cell)
        held->hide();
    m_shown.insert(row, cell);
    // Placed before it is shown, so a reused cell does not appear at its former position.
    layout();
    cell->show();
}

void PanelRowCells::layout()
{
    // The row's own height; the spacing under it stays the table's.
    const int section = m_table->verticalHeader()->defaultSectionSize();
    // With rows of 40 and a spacing of 2 the section is 42: row 2 starts at 84 and its cell is 40
    // high, which leaves the 2 points under it bare.
    const int spacing = m_table->property("intercellSpacing").toInt();
    const int width = viewport()->width();
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it.value())
            it.value()->setGeometry(0, it.key() * section, width, section - spacing);
    }
}
