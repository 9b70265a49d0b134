#pragma once

#include "views/controls/MouseOverTableView.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractTableModel;
class ResultTableView;

// What a result table asks of its owner: how many rows it has, and the row view of one row,
// by the identifier of the table's single column. The owner makes the view through the
// table's makeView() (so that views are reused) and fills it; a null view leaves the row
// empty. Main thread.
class ResultTableDataSource
{
public:
    virtual ~ResultTableDataSource() = default;
    virtual int numberOfRowsInTableView(ResultTableView *tableView) = 0;
    virtual QWidget *viewForRow(ResultTableView *tableView, const QString &columnIdentifier, int row) = 0;
};

// A view-based table of the result pages: one column, rows of one height with a gap after
// each, every row shown by a widget that the data source fills. The table stands at its full
// height inside a page that scrolls; it keeps row views only for the rows the page shows
// (setVisibleRange, in the table's coordinates) and kRealiseMargin rows on either side. A row
// leaving that range gives its view back to the pool of its cell identifier, from which
// makeView() takes it again for another row: the data source fills every row it hands out,
// so a reused view shows nothing of its previous row.
//
// reloadData() gives back every view, reads the row count afresh and asks again for the rows
// in range. viewAtRow() answers only with a view the table has now (a "realised" row); it
// never makes one. Main thread only.
class ResultTableView : public MouseOverTableView
{
    Q_OBJECT

public:
    static constexpr int kRealiseMargin = 4;
    using ViewFactory = std::function<QWidget *()>;

    explicit ResultTableView(const QString &identifier, const QString &columnIdentifier, QWidget *parent = nullptr);
    ~ResultTableView() override;

    QString identifier() const { return m_identifier; }
    QString columnIdentifier() const { return m_columnIdentifier; }
    // The height of a row's view and the gap after it: each row takes rowHeight + rowSpacing.
    int rowHeight() const { return m_rowHeight; }
    int rowSpacing() const { return m_rowSpacing; }
    void setRowHeight(int height, int spacing);

    void setDataSource(ResultTableDataSource *dataSource) { m_dataSource = dataSource; }
    // How views of `cellIdentifier` are made when the pool has none.
    void registerCell(const QString &cellIdentifier, ViewFactory factory);
    // A view of `cellIdentifier` from the pool, or a new one; null for an unknown identifier.
    QWidget *makeView(const QString &cellIdentifier);

    int numberOfRows() const { return m_rowCount; }
    void reloadData();
    // The rows the page shows, from `top` to `bottom` in the table's coordinates.
    void setVisibleRange(int top, int bottom);
    // The view the table has now for `row`, or null.
    QWidget *viewAtRow(int row) const { return m_realised.value(row); }
    QList<int> realisedRows() const { return m_realised.keys(); }
    // The height the table needs for all its rows.
    // The height `count` rows take, each with its spacing.
    int heightForRows(qsizetype count) const { return int(count) * (m_rowHeight + m_rowSpacing); }
    int contentHeight() const { return heightForRows(m_rowCount); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void realiseVisibleRows();
    void giveBack(int row);
    void placeRow(int row, QWidget *view) const;

    QString m_identifier;
    QString m_columnIdentifier;
    int m_rowHeight = 40;
    int m_rowSpacing = 2;
    int m_rowCount = 0;
    int m_visibleTop = 0;
    int m_visibleBottom = -1;
    ResultTableDataSource *m_dataSource = nullptr;
    QAbstractTableModel *m_model = nullptr;
    QHash<QString, ViewFactory> m_factories;
    QHash<QString, QList<QPointer<QWidget>>> m_pool;
    QMap<int, QPointer<QWidget>> m_realised;
};
