#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class MouseOverTableView;

// The row views of one of the panel's result tables. A row's view is a cell widget, a child of
// the table's viewport placed over the row; the table's model only counts the rows.
//
// A reload frees every cell (hidden, kept); the next rows take a freed cell of the class they
// ask for before a new one is made, so a table of at most three rows keeps at most three cells
// of its kind. Owned by its table; main thread only.
class PanelRowCells : public QObject
{
    Q_OBJECT

public:
    explicit PanelRowCells(MouseOverTableView *table);

    // Frees every cell; rows show nothing until they are given one again.
    void freeAll();
    // A freed cell of exactly class T, or null.
    template <typename T>
    T *reusableCell() const
    {
        return static_cast<T *>(reusable(&T::staticMetaObject));
    }
    // A new cell of class T, in the table's viewport.
    template <typename T>
    T *newCell()
    {
        auto *cell = new T(viewport());
        m_cells.append(cell);
        return cell;
    }
    // Shows `cell` over `row` (taking it from any other row).
    void show(int row, QWidget *cell);
    // The cell shown over `row`, or null: never makes one.
    QWidget *cellAt(int row) const { return m_shown.value(row); }
    // Every cell made for the table so far.
    qsizetype cellCount() const { return m_cells.size(); }
    // Places the shown cells over their rows, for the table's current width and row height.
    void layout();

private:
    QWidget *reusable(const QMetaObject *cellClass) const;
    QWidget *viewport() const;

    MouseOverTableView *m_table;
    QList<QPointer<QWidget>> m_cells;
    QMap<int, QPointer<QWidget>> m_shown;
};
