// The panel's three result tables: their rows by table identifier, their cells by column
// identifier (filled afresh on every use, reused across reloads), and the hover highlight.

#include "app/PanelViewController.h"

#include "app/PanelRowCells.h"
#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "search/SearchController.h"
#include "views/cells/SearchResultAlbumCell.h"
#include "views/cells/SearchResultCell.h"
#include "views/cells/SearchResultPandoraCell.h"
#include "views/cells/SearchResultSongCell.h"
#include "views/controls/MouseOverTableView.h"

#include <QStandardItemModel>

QList<std::shared_ptr<Track>> PanelViewController::topSearchTracks() const
{
    return SearchController::sharedController().topSearchTracks();
}

QList<std::shared_ptr<Album>> PanelViewController::topSearchAlbums() const
{
    return SearchController::sharedController().topSearchAlbums();
}

QList<std::shared_ptr<PandoraItem>> PanelViewController::topSearchPandora() const
{
    return SearchController::sharedController().topSearchPandora();
}

std::array<qsizetype, 3> PanelViewController::topResultCounts() const
{
    // The order is that of m_sections: tracks, albums, Pandora. showResultsView indexes both with
    // the same number.
    return {topSearchTracks().size(), topSearchAlbums().size(), topSearchPandora().size()};
}

PanelViewController::Section *PanelViewController::sectionOf(const MouseOverTableView *tableView)
{
    // The const overload does the search. Casting its result back is sound because this overload
    // runs on a non-const controller, whose sections are not const either.
    return const_cast<Section *>(std::as_const(*this).sectionOf(tableView));
}

const PanelViewController::Section *PanelViewController::sectionOf(const MouseOverTableView *tableView) const
{
    for (const Section &section : m_sections) {
        if (section.table == tableView)
            return &section;
    }
    return nullptr;
}

int PanelViewController::numberOfRowsInTableView(const MouseOverTableView *tableView) const
{
    // The object name is the table identifier that makeSections gave the table. A null table or a
    // foreign name counts no rows, so callers need no check of their own.
    const QString identifier = tableView ? tableView->objectName() : QString();
    if (identifier == QLatin1String(kSearchResultTrackTableIdentifier))
        return int(topSearchTracks().size());
    if (identifier == QLatin1String(kSearchResultAlbumTableIdentifier))
        return int(topSearchAlbums().size());
    if (identifier == QLatin1String(kSearchResultPandoraTableIdentifier))
        return int(topSearchPandora().size());
    return 0;
}

// A cell of class T from `section`'s table: a freed one when there is one, else a new one.
template <typename T>
static T *dequeueCell(PanelRowCells *cells)
{
    // A reused cell still holds what its former row showed, so the make functions fill it each
    // time. It counts as free until PanelRowCells::show registers it: taking two cells without a
    // show between them could return the same one twice.
    if (T *reused = cells->reusableCell<T>())
        return reused;
    return cells->newCell<T>();
}

QWidget *PanelViewController::viewForTableColumn(MouseOverTableView *tableView, const QString &columnIdentifier,
                                                 int row)
{
    // The table and the column must belong to the same section: the column selects the list and
    // the pool the cell is taken from, while the table's section is the one that shows it.
    Section *section = sectionOf(tableView);
    if (!section || columnIdentifier.isEmpty() || row < 0)
        return nullptr;
    QWidget *cell = nullptr;
    // The search may have emptied its lists before the table was reloaded: such a row gets an
    // empty cell.
    if (columnIdentifier == QLatin1String(kSearchResultTrackColumnIdentifier)) {
        // The list is fetched once and both the bounds check and the access use that copy, so the
        // row that was checked is the row that is read.
        const QList<std::shared_ptr<Track>> tracks = topSearchTracks();
        cell = row < tracks.size() ? makeTrackCell(tracks[row]) : nullptr;
    } else if (columnIdentifier == QLatin1String(kSearchResultAlbumColumnIdentifier)) {
        const QList<std::shared_ptr<Album>> albums = topSearchAlbums();
        cell = row < albums.size() ? makeAlbumCell(albums[row]) : nullptr;
    } else if (columnIdentifier == QLatin1String(kSearchResultPandoraColumnIdentifier)) {
        const QList<std::shared_ptr<PandoraItem>> stations = topSearchPandora();
        cell = row < stations.size() ? makePandoraCell(stations[row]) : nullptr;
    } else {
        // An unknown column leaves the row as it is, whereas a known column with a row past the
        // list's end goes on to the empty cell below.
        return nullptr;
    }
    // The pool matches the exact class, so this plain base cell is never a song, album or station
    // cell with old contents.
    if (!cell)
        cell = dequeueCell<SearchResultCell>(section->cells);
    // From here on the cell is taken: it lies over the row, and any other cell that was there is
    // hidden and free again.
    section->cells->show(row, cell);
    return cell;
}

SearchResultSongCell *PanelViewController::makeTrackCell(const std::shared_ptr<Track> &track)
{
    // The index is fixed because track cells belong to the first section's table; a cell is a
    // child of that table's viewport and would show in the wrong place elsewhere.
    auto *cell = dequeueCell<SearchResultSongCell>(m_sections[0].cells);
    cell->fill(track);
    return cell;
}

SearchResultAlbumCell *PanelViewController::makeAlbumCell(const std::shared_ptr<Album> &album)
{
    auto *cell = dequeueCell<SearchResultAlbumCell>(m_sections[1].cells);
    // Shows the album's image or the placeholder; the image is not fetched from here.
    cell->fill(album);
    return cell;
}

SearchResultPandoraCell *PanelViewController::makePandoraCell(const std::shared_ptr<PandoraItem> &item)
{
    auto *cell = dequeueCell<SearchResultPandoraCell>(m_sections[2].cells);
    // Name, item, and the Pandora icon shown whatever services are on.
    cell->fill(item);
    return cell;
}

QWidget *PanelViewController::viewAtRow(const MouseOverTableView *tableView, int row) const
{
    const Section *section = sectionOf(tableView);
    // Only looks the cell up. A row without one gives null, so hovering never creates cells.
    return section ? section->cells->cellAt(row) : nullptr;
}

void PanelViewController::placeResultCells()
{
    // Needed after a change of width, because the cells are placed by hand and no Qt layout
    // stretches them.
    for (Section &section : m_sections)
        section.cells->layout();
}

// Refills each table from its list: the rows the table counts, one cell each.
void PanelViewController::reloadAllData()
{
    for (Section &section : m_sections) {
        // Freed before the rows are filled, so that the loop below finds the old cells in the pool
        // instead of making new ones.
        section.cells->freeAll();
        // makeSections gives every section's table a QStandardItemModel, which is what allows the
        // unchecked cast.
        auto *model = static_cast<QStandardItemModel *>(section.table->model());
        // Counted once, so the model's row count and the number of cells made agree.
        const int rows = numberOfRowsInTableView(section.table);
        model->setRowCount(rows);
        for (int row = 0; row < rows; ++row)
            viewForTableColumn(section.table, section.columnIdentifier, row);
    }
}

void PanelViewController::mouseOverRow(int row, MouseOverTableView *tableView)
{
    // Clearing first means the row left behind needs no separate event: moving from row 0 to row 2
    // clears all rows, then highlights row 2.
    unhighlightAllViews(tableView);
    if (row == -1 || !sectionOf(tableView))
        return;
    // The cast passes a null cell through as null, so a row without a cell is simply not
    // highlighted.
    if (auto *cell = qobject_cast<SearchResultCell *>(viewAtRow(tableView, row)))
        cell->setHighlighted(true);
}

void PanelViewController::mouseOverNothing(MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
}

void PanelViewController::unhighlightAllViews(MouseOverTableView *tableView)
{
    if (!sectionOf(tableView))
        return;
    for (int row = 0; row < numberOfRowsInTableView(tableView); ++row) {
        // A row can be in the list already and have no cell until the next reload; it is skipped.
        auto *cell = qobject_cast<SearchResultCell *>(viewAtRow(tableView, row));
        if (!cell)
            continue;
        cell->setHighlighted(false);
        cell->updateUI();
    }
}
