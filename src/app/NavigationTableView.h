#pragma once

#include "app/NavigationItem.h"
#include "app/NavigationTableViewDelegate.h"
#include "model/WeakDelegate.h"

#include <QColor>
#include <QList>
#include <QTableWidget>

#include <functional>

class NavigationCellView;

// The main window's navigation list: one titled row per view of its results area (every
// MainWindowNavigationItemType but TrackList), the row of the current view marked by a
// trailing " ▸" and a colour of its own. A click anywhere on a row runs that row's show
// operation once; the list then makes the row's view current and tells its delegate.
//
// Colours: the marked row in blue (0, 0.47, 0.62), the others in black, until the first
// "BackgroundSchemeUpdated"; from then on both are the scheme's control colour, darkened where
// it would not read on the list's backdrop (contrast below 4.5), the grid the control colour
// itself, and only the " ▸" tells the current row apart. Main thread only.
class NavigationTableView : public QTableWidget
{
    Q_OBJECT

public:
    static constexpr char kNavigationItemsColumnIdentifier[] = "NavigationTableColumn";
    static constexpr char kNavigationItemsCellIdentifier[] = "NavigationTableCell";
    // Follows the title of the marked row: a blank and the small right-pointing triangle.
    static constexpr char16_t kMarker[] = u" \u25B8";
    static constexpr int kRowHeight = 30;

    explicit NavigationTableView(QWidget *parent = nullptr);
    ~NavigationTableView() override;

    NavigationTableViewDelegate *navigationTableViewDelegate() const { return m_delegate.get(); }
    template <typename T>
    void setNavigationTableViewDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }

    MainWindowNavigationItemType selectedNavigationItemType() const { return m_selectedType; }
    // Stores the type, then tells the delegate (also when it was current already).
    void setSelectedNavigationItemType(MainWindowNavigationItemType type);

    const QList<NavigationItem> &navigationItems() const { return m_navigationItems; }
    QColor selectedNavItemColor() const { return m_selectedColor; }
    void setSelectedNavItemColor(const QColor &color) { m_selectedColor = color; }
    QColor unselectedNavItemColor() const { return m_unselectedColor; }
    void setUnselectedNavItemColor(const QColor &color) { m_unselectedColor = color; }
    QColor gridColor() const { return m_gridColor; }

    int numberOfRows() const { return int(m_navigationItems.size()); }
    // The cell of `row` for the column `columnIdentifier`, made on first use and kept, drawn
    // for the current state; null for another column.
    NavigationCellView *viewForRow(const QString &columnIdentifier, int row);
    // The cell already made for `row`, or null.
    NavigationCellView *madeView(int row) const;
    // Draws every row again.
    void reloadData();

    // Index of the first row of `type`; 0 when no row has it (TrackList).
    int getNavigationItemIndex(MainWindowNavigationItemType type) const;
    // Marks row `index` on the cells already made and makes its view current, telling the
    // delegate when that changes the current view. An index without a row changes nothing.
    void shouldToggleNavigationItem(int index);

    // The colour the list stands on (its owner paints it behind the transparent list).
    static QColor backdropColor();

    // Where "BackgroundSchemeUpdated" takes the scheme's control colour from (the shared
    // colour scheme unless a test gives another source).
    void setControlColorSource(std::function<QColor()> source);
    void updateBackgroundScheme();

public slots:
    void showSearchView();
    void showDiscoverView();
    void showNewReleasesView();
    void showTopAlbumsView();
    void showMyLikesView();
    void showPandoraView();

private:
    bool isMarked(int row) const;
    void drawRow(NavigationCellView *cell, int row, bool marked) const;
    void applyGridColor();

    WeakDelegate<NavigationTableViewDelegate> m_delegate;
    MainWindowNavigationItemType m_selectedType = MainWindowNavigationItemType::Search;
    const QList<NavigationItem> m_navigationItems;
    QColor m_selectedColor = QColor::fromRgbF(0, 0.47f, 0.62f, 1);
    QColor m_unselectedColor = QColor::fromRgbF(0, 0, 0, 1);
    QColor m_gridColor;
    std::function<QColor()> m_controlColor;
};
