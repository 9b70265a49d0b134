// The search results' tables: row counts and row views, the header rows and sorting, the
// highlight under the pointer and the hover re-checks after a scroll (wheel or scroll bar).

#include "views/results/SearchResultsViewController.h"

#include "model/PandoraItem.h"
#include "model/Track.h"
#include "search/SearchController.h"
#include "views/cells/MainSearchResultSongCell.h"
#include "views/cells/PandoraItemMainCell.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/SearchResultNavView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

SearchController &searchController()
{
    return SearchController::sharedController();
}

// A to Z points down; the other direction points up.
HoverTextButtonArrowType arrowFor(SortDirection direction)
{
    return direction == SortDirection::AZ ? HoverTextButtonArrowType::Down : HoverTextButtonArrowType::Up;
}

} // namespace

// Must run before the first reload of these four tables, because makeView() answers null for an
// identifier it does not know and the row would stay empty. Each lambda runs only when its table's
// pool has no live view left.
void SearchResultsViewController::registerCells()
{
    m_searchResultTrackTable->registerCell(kSearchResultTrackCellIdentifier,
                                           [] { return new MainSearchResultSongCell; });
    m_searchHeaderTable->registerCell(kSearchHeaderCellIdentifier, [] { return new SearchHeaderCell; });
    m_searchResultPandoraTable->registerCell(kPandoraSearchResultTrackCellIdentifier,
                                             [] { return new PandoraItemMainCell; });
    m_searchPandoraHeaderTable->registerCell(kPandoraSearchHeaderResultTrackCellIdentifier,
                                             [] { return new PandoraItemMainHeaderCell; });
}

// Copies the controller's results into the lists that the row counts and row views below read.
// Rows are made lazily as the page scrolls, so reading the controller directly could give a row
// from a list that has changed since it was counted. After a new snapshot a table needs
// reloadData() to show it.
void SearchResultsViewController::takeSnapshot()
{
    m_shownTracks = searchController().searchTracks();
    m_shownPandora = searchController().searchPandora();
}

int SearchResultsViewController::numberOfRowsInTableView(ResultTableView *tableView)
{
    // A null table gets the empty identifier and is meant to fall through to no rows. Each header
    // table has one row while its result list has entries and none otherwise, so a header goes
    // away together with its results.
    const QString identifier = tableView ? tableView->identifier() : QString();
    if (identifier == kSearchResultTrackTableIdentifier)
        return int(m_shownTracks.size());
    if (identifier == kSearchHeaderTableIdentifier)
        return m_shownTracks.isEmpty() ? 0 : 1;
    if (identifier == kPandoraSearchResultTrackTableIdentifier)
        return int(m_shownPandora.size());
    if (identifier == kPandoraSearchHeaderResultTrackTableIdentifier)
        return m_shownPandora.isEmpty() ? 0 : 1;
    return 0;
}

// The column identifier, not the table, selects the kind of row. Rows of results are checked
// against the snapshot and give null when out of range; the header branches ignore the row number,
// as their tables have at most one row.
QWidget *SearchResultsViewController::viewForRow(ResultTableView *, const QString &columnIdentifier, int row)
{
    if (columnIdentifier == kSearchResultTrackColumnIdentifier) {
        if (row < 0 || row >= m_shownTracks.size())
            return nullptr;
        const std::shared_ptr<Track> track = m_shownTracks.at(row);
        MainSearchResultSongCell *cell = makeTrackCell(track);
        if (cell) {
            cell->setMusicItem(track);
            // Set each time the row is filled, because a cell from the pool may have shown another
            // track before.
            track->setDelegate(cell);
        }
        return cell;
    }
    if (columnIdentifier == kSearchHeaderColumnIdentifier) {
        // The header cell is remembered because the arrow updates and the re-checks after a scroll
        // reach its buttons through this member. A reload of the header table may hand out another
        // cell, so both the member and the delegate are set here each time.
        m_searchHeaderCell = qobject_cast<SearchHeaderCell *>(m_searchHeaderTable->makeView(kSearchHeaderCellIdentifier));
        if (m_searchHeaderCell)
            m_searchHeaderCell->setDelegate(this);
        return m_searchHeaderCell;
    }
    if (columnIdentifier == kPandoraSearchResultTrackColumnIdentifier) {
        if (row < 0 || row >= m_shownPandora.size())
            return nullptr;
        const std::shared_ptr<PandoraItem> item = m_shownPandora.at(row);
        PandoraItemMainCell *cell = makePandoraCell(item);
        if (cell)
            cell->setPandoraItem(item);
        return cell;
    }
    if (columnIdentifier == kPandoraSearchHeaderResultTrackColumnIdentifier) {
        // Remembered for the same uses as the track header cell: the sort arrow and the hover
        // check of its name button.
        m_searchPandoraHeaderCell = qobject_cast<PandoraItemMainHeaderCell *>(
            m_searchPandoraHeaderTable->makeView(kPandoraSearchHeaderResultTrackCellIdentifier));
        if (m_searchPandoraHeaderCell)
            m_searchPandoraHeaderCell->setDelegate(this);
        return m_searchPandoraHeaderCell;
    }
    return nullptr;
}

MainSearchResultSongCell *SearchResultsViewController::makeTrackCell(const std::shared_ptr<Track> &track)
{
    auto *cell = qobject_cast<MainSearchResultSongCell *>(
        m_searchResultTrackTable->makeView(kSearchResultTrackCellIdentifier));
    // Null when no factory is registered or the view is of another type; viewForRow() passes the
    // null on and the table leaves the row empty.
    if (!cell)
        return nullptr;
    // Labels, the icons shown by service and availability, the heart. The table's own gap rule
    // follows the track's types, not which icons show: an iTunes and Spotify track with only
    // Spotify available keeps its Spotify gap of 4 beside a hidden iTunes icon.
    cell->fill(track);
    cell->setGapsByTrackTypes(WindowSongCell::kDefaultIconSpacing);
    return cell;
}

PandoraItemMainCell *SearchResultsViewController::makePandoraCell(const std::shared_ptr<PandoraItem> &item)
{
    auto *cell = qobject_cast<PandoraItemMainCell *>(
        m_searchResultPandoraTable->makeView(kPandoraSearchResultTrackCellIdentifier));
    if (!cell)
        return nullptr;
    // Fills the cell whether it is new or reused, so nothing of the row it showed before remains.
    cell->fill(item);
    return cell;
}

// ---- headers and sorting ----------------------------------------------------------------------

void SearchResultsViewController::searchHeaderNameSelected()
{
    // The order of the steps matters: the controller sorts first, then the arrow and the snapshot
    // are read back from it, and the reload comes last because it draws from the snapshot.
    // Reloading earlier would show the old order. The header table is not reloaded, so its cell
    // stays and only the arrow changes.
    searchController().sortSearchTracks(SortType::Name);
    updateTrackHeaderLabels();
    takeSnapshot();
    m_searchResultTrackTable->reloadData();
}

void SearchResultsViewController::searchHeaderArtistSelected()
{
    searchController().sortSearchTracks(SortType::Artist);
    updateTrackHeaderLabels();
    takeSnapshot();
    m_searchResultTrackTable->reloadData();
}

void SearchResultsViewController::searchHeaderAlbumSelected()
{
    searchController().sortSearchTracks(SortType::Album);
    updateTrackHeaderLabels();
    takeSnapshot();
    m_searchResultTrackTable->reloadData();
}

void SearchResultsViewController::pandoraHeaderNameSelected()
{
    // Follows the same order as the track headers: sort, arrow, snapshot, reload.
    searchController().sortPandoraItems(SortType::Name);
    updatePandoraHeaderLabels();
    takeSnapshot();
    m_searchResultPandoraTable->reloadData();
}

void SearchResultsViewController::updateTrackHeaderLabels()
{
    // All the arrows are cleared first, so at most one shows afterwards. None shows while the
    // controller has no sort type or direction.
    if (m_searchHeaderCell) {
        m_searchHeaderCell->nameButton()->setArrowType(HoverTextButtonArrowType::None);
        m_searchHeaderCell->artistButton()->setArrowType(HoverTextButtonArrowType::None);
        m_searchHeaderCell->albumButton()->setArrowType(HoverTextButtonArrowType::None);
    }
    const std::optional<SortType> type = searchController().trackSortType();
    const std::optional<SortDirection> direction = searchController().trackSortDirection();
    if (!type || !direction || !m_searchHeaderCell)
        return;
    // The name button is the starting choice and stays so for a type other than artist or album.
    // Sorted by artist from A to Z, for example, the artist button gets the down arrow and the
    // other two stay without one.
    HoverTextButton *button = m_searchHeaderCell->nameButton();
    if (*type == SortType::Artist)
        button = m_searchHeaderCell->artistButton();
    else if (*type == SortType::Album)
        button = m_searchHeaderCell->albumButton();
    button->setArrowType(arrowFor(*direction));
}

void SearchResultsViewController::updatePandoraHeaderLabels()
{
    if (m_searchPandoraHeaderCell)
        m_searchPandoraHeaderCell->nameButton()->setArrowType(HoverTextButtonArrowType::None);
    const std::optional<SortType> type = searchController().pandoraSortType();
    const std::optional<SortDirection> direction = searchController().pandoraSortDirection();
    // This header's only arrow is on the name button, so a sort by anything else leaves it
    // cleared.
    if (!type || !direction || *type != SortType::Name || !m_searchPandoraHeaderCell)
        return;
    m_searchPandoraHeaderCell->nameButton()->setArrowType(arrowFor(*direction));
}

// ---- highlight under the pointer --------------------------------------------------------------

void SearchResultsViewController::mouseOverRow(int row, MouseOverTableView *tableView)
{
    // Clearing the whole table first means the previous row needs no remembering and at most one
    // row stays lit. A row of -1 therefore just clears.
    unhighlightAllViews(tableView);
    if (row == -1)
        return;
    if (tableView == m_searchResultTrackTable) {
        // viewAtRow() gives null for a row without a view, and casting null yields null, so such a
        // row is passed over.
        if (auto *cell = qobject_cast<SearchResultCell *>(m_searchResultTrackTable->viewAtRow(row)))
            cell->setHighlighted(true);
    } else if (tableView == m_searchResultPandoraTable) {
        if (auto *cell = qobject_cast<PandoraItemMainCell *>(m_searchResultPandoraTable->viewAtRow(row)))
            cell->setHighlighted(true);
    }
}

void SearchResultsViewController::mouseOverNothing(MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
}

// Only the rows the table has: the others have no view to clear.
void SearchResultsViewController::unhighlightAllViews(MouseOverTableView *tableView)
{
    if (tableView == m_searchResultTrackTable) {
        for (int row : m_searchResultTrackTable->realisedRows()) {
            if (auto *cell = qobject_cast<SearchResultCell *>(m_searchResultTrackTable->viewAtRow(row))) {
                cell->setHighlighted(false);
                cell->updateUI();
            }
        }
    } else if (tableView == m_searchResultPandoraTable) {
        for (int row : m_searchResultPandoraTable->realisedRows()) {
            if (auto *cell = qobject_cast<PandoraItemMainCell *>(m_searchResultPandoraTable->viewAtRow(row)))
                cell->setHighlighted(false);
        }
    }
}

void SearchResultsViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    // The wheel event itself carries the pointer's position, so it can serve for the hover checks
    // as it is.
    afterScroll(*event);
}

void SearchResultsViewController::scrollBarMoved()
{
    // The scroll bar's own events say nothing of the rows: the pointer is wherever it is now.
    const QPoint global = QCursor::pos();
    // A move event made up here, with no buttons pressed, carries the pointer's position in both
    // viewport and global coordinates. It lets the scroll bar share afterScroll() with the wheel.
    const QMouseEvent pointer(QEvent::MouseMove, m_scrollView->viewport()->mapFromGlobal(global), global,
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    afterScroll(pointer);
}

// Scrolling moves widgets under a pointer that may stand still, so each part that reacts to
// hovering is handed the event to check itself again. The header cells are tested for null because
// they exist only once their tables have made a row; the tables, the grid, the buttons and the
// navigation view must exist before the first scroll.
void SearchResultsViewController::afterScroll(const QSinglePointEvent &event)
{
    m_searchResultTrackTable->hoverForEvent(event);
    m_albumGrid->hoverForEvent(event);
    m_trackExpandButton->hoverForEvent(event);
    m_albumExpandButton->hoverForEvent(event);
    if (m_searchHeaderCell) {
        m_searchHeaderCell->nameButton()->hoverForEvent(event);
        m_searchHeaderCell->artistButton()->hoverForEvent(event);
        m_searchHeaderCell->albumButton()->hoverForEvent(event);
    }
    updateNavViewForScroll();
    if (m_searchPandoraHeaderCell)
        m_searchPandoraHeaderCell->nameButton()->hoverForEvent(event);
    m_pandoraExpandButton->hoverForEvent(event);
    m_searchResultPandoraTable->hoverForEvent(event);
    // Comes after updateNavViewForScroll(), so the check meets the navigation view as that call
    // leaves it.
    m_navView->hoverForEvent(event);
}
