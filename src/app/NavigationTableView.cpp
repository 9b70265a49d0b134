/*
 * Builds a fixed list of titled rows, one cell widget per row, and keeps their marker and colours
 * in step with the current view. A click runs the row's show slot, which looks up the row of its
 * type and passes it to shouldToggleNavigationItem; that redraws the cells, then stores the type
 * and tells the delegate. Drawing goes through drawRow, which reads the two title colours. A
 * scheme notification replaces those colours and redraws the rows through reloadData.
 */
#include "app/NavigationTableView.h"

#include "app/NavigationCellView.h"
#include "platform/NotificationCenter.h"
#include "views/controls/scheme/BackgroundSchemeController.h"
#include "views/controls/scheme/ImageColorAnalyser.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>

namespace {

constexpr char kBackgroundSchemeUpdated[] = "BackgroundSchemeUpdated";

// The order matters: isMarked compares a row number with the numeric value of the type, so each
// entry must stand at the index equal to its type's value.
QList<NavigationItem> rows()
{
    using Type = MainWindowNavigationItemType;
    return {
        {Type::Search, QStringLiteral("Search Results"), &NavigationTableView::showSearchView},
        {Type::Discover, QStringLiteral("Discover"), &NavigationTableView::showDiscoverView},
        {Type::NewReleases, QStringLiteral("New Releases"), &NavigationTableView::showNewReleasesView},
        {Type::TopAlbums, QStringLiteral("Top Albums"), &NavigationTableView::showTopAlbumsView},
        {Type::MyLikes, QStringLiteral("My Likes"), &NavigationTableView::showMyLikesView},
        {Type::Pandora, QStringLiteral("Pandora Stations"), &NavigationTableView::showPandoraView},
    };
}

} // namespace

// m_gridColor can copy m_unselectedColor because the header declares it later, and members are
// initialised in declaration order.
NavigationTableView::NavigationTableView(QWidget *parent)
    : QTableWidget(parent)
    , m_navigationItems(rows())
    , m_gridColor(m_unselectedColor)
    , m_controlColor([] { return BackgroundSchemeController::sharedController().controlColor(); })
{
    setColumnCount(1);
    setHorizontalHeaderItem(0, new QTableWidgetItem(QLatin1String(kNavigationItemsColumnIdentifier)));
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    // The table's own selection stays off, as the current row is shown only by the cell's text and
    // colour.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyGridColor();
    // Needs the column and m_navigationItems in place, since it creates the cells.
    reloadData();

    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kBackgroundSchemeUpdated),
                                                    [this](const Notification &) { updateBackgroundScheme(); });
}

NavigationTableView::~NavigationTableView()
{
    // The registered callback captures this, so it must not outlive the list.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void NavigationTableView::setSelectedNavigationItemType(MainWindowNavigationItemType type)
{
    // Stored before the delegate is told, so a delegate that reads the type back gets the new one.
    // No cell is redrawn here; the marker moves only with shouldToggleNavigationItem or a redraw
    // through viewForRow.
    m_selectedType = type;
    if (NavigationTableViewDelegate *delegate = m_delegate.get())
        delegate->selectedNavigationItem(type);
}

bool NavigationTableView::isMarked(int row) const
{
    // TrackList has no row: while it shows, no row is marked by the drawing of a row.
    return m_selectedType != MainWindowNavigationItemType::TrackList && row == static_cast<int>(m_selectedType);
}

void NavigationTableView::drawRow(NavigationCellView *cell, int row, bool marked) const
{
    const NavigationItem &item = m_navigationItems.at(row);
    // Built from the stored title, not the cell's present text, so repeated draws never pile up
    // markers: "Discover" becomes "Discover ▸" and later plain "Discover" again.
    cell->setText(marked ? item.text + QString::fromUtf16(kMarker) : item.text);
    cell->setTextColor(marked ? m_selectedColor : m_unselectedColor);
}

NavigationCellView *NavigationTableView::viewForRow(const QString &columnIdentifier, int row)
{
    if (columnIdentifier != QLatin1String(kNavigationItemsColumnIdentifier) || row < 0 || row >= numberOfRows())
        return nullptr;
    NavigationCellView *cell = madeView(row);
    if (!cell) {
        cell = new NavigationCellView;
        cell->setObjectName(QLatin1String(kNavigationItemsCellIdentifier));
        // Connected once, when the cell is made: however often the row is drawn, a click
        // runs its action once.
        connect(cell->button(), &QAbstractButton::clicked, this, m_navigationItems.at(row).action);
        // The table takes ownership of the cell, and madeView finds it here on later draws.
        setCellWidget(row, 0, cell);
    }
    drawRow(cell, row, isMarked(row));
    return cell;
}

NavigationCellView *NavigationTableView::madeView(int row) const
{
    return qobject_cast<NavigationCellView *>(cellWidget(row, 0));
}

void NavigationTableView::reloadData()
{
    // An unchanged count leaves the existing cells in place, so a reload redraws them instead of
    // making new ones.
    setRowCount(numberOfRows());
    for (int row = 0; row < numberOfRows(); ++row)
        viewForRow(QLatin1String(kNavigationItemsColumnIdentifier), row);
}

int NavigationTableView::getNavigationItemIndex(MainWindowNavigationItemType type) const
{
    for (int row = 0; row < numberOfRows(); ++row) {
        if (m_navigationItems.at(row).type == type)
            return row;
    }
    return 0;
}

void NavigationTableView::shouldToggleNavigationItem(int index)
{
    // Callers keep to the rows; an index beyond them changes nothing and tells nobody.
    if (index < 0 || index >= numberOfRows())
        return;
    // Marks by index rather than through isMarked, because m_selectedType still holds the previous
    // view at this point.
    for (int row = 0; row < numberOfRows(); ++row) {
        NavigationCellView *cell = madeView(row);
        if (cell)
            drawRow(cell, row, row == index);
    }
    const MainWindowNavigationItemType type = m_navigationItems.at(index).type;
    // A click on the current row redraws it but does not tell the delegate again.
    if (type != m_selectedType)
        setSelectedNavigationItemType(type);
}

QColor NavigationTableView::backdropColor()
{
    return QColor::fromRgbF(0.97f, 0.97f, 0.97f, 1);
}

void NavigationTableView::setControlColorSource(std::function<QColor()> source)
{
    // The source must hold a callable: updateBackgroundScheme calls it without a check.
    m_controlColor = std::move(source);
}

void NavigationTableView::updateBackgroundScheme()
{
    const QColor controlColor = m_controlColor();
    // The titles stand on the list's fixed light backdrop, not on the scheme's background: a
    // light or bright scheme colour (gold, pale grey from a dark cover) is darkened until it
    // reads there.
    const QColor title = ImageColorAnalyser::readableColor(controlColor, backdropColor());
    // The colours are set before reloadData, whose drawing reads them.
    m_selectedColor = title;
    m_unselectedColor = title;
    m_gridColor = controlColor;
    applyGridColor();
    reloadData();
}

void NavigationTableView::applyGridColor()
{
    // The table draws its grid in the palette's mid colour.
    QPalette colors = palette();
    colors.setColor(QPalette::Mid, m_gridColor);
    setPalette(colors);
}

void NavigationTableView::showSearchView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::Search));
}

void NavigationTableView::showDiscoverView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::Discover));
}

void NavigationTableView::showNewReleasesView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::NewReleases));
}

// For example, TopAlbums is found at row 3, so row 3 gets the marker and the other rows lose it.
void NavigationTableView::showTopAlbumsView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::TopAlbums));
}

void NavigationTableView::showMyLikesView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::MyLikes));
}

void NavigationTableView::showPandoraView()
{
    shouldToggleNavigationItem(getNavigationItemIndex(MainWindowNavigationItemType::Pandora));
}
