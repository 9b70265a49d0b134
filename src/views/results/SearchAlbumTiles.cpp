/*
 * Lays album tiles out in a grid of equal cells that reflows with the width. Setting the albums
 * replaces every tile; that and a resize both end in layoutTiles(), which derives each position
 * from the tile's index. Tiles are held through guarded pointers, so one destroyed elsewhere is
 * skipped and leaves its place empty.
 */
#include "views/results/SearchAlbumTiles.h"

#include "views/cells/AlbumCollectionViewItem.h"

#include <algorithm>

SearchAlbumTiles::SearchAlbumTiles(QWidget *parent)
    : QWidget(parent)
{
}

QSize SearchAlbumTiles::tileSize() const
{
    return AlbumCollectionViewItem::kTileSize;
}

void SearchAlbumTiles::setAlbums(const QList<std::shared_ptr<Album>> &albums)
{
    for (const QPointer<SearchCollectionViewItem> &tile : std::as_const(m_tiles))
        delete tile.data();
    m_tiles.clear();
    m_albums = albums;
    for (const std::shared_ptr<Album> &album : albums) {
        auto *tile = new SearchCollectionViewItem(this);
        tile->build(album);
        // A child added to a parent that is already visible stays hidden until it is shown.
        tile->show();
        m_tiles.append(tile);
    }
    layoutTiles();
}

QList<SearchCollectionViewItem *> SearchAlbumTiles::tiles() const
{
    QList<SearchCollectionViewItem *> shown;
    for (const QPointer<SearchCollectionViewItem> &tile : m_tiles) {
        if (tile)
            shown.append(tile);
    }
    return shown;
}

void SearchAlbumTiles::hoverForEvent(const QSinglePointEvent &event)
{
    for (SearchCollectionViewItem *tile : tiles()) {
        tile->quickPlayButton()->hoverForEvent(event);
        tile->listTrackButton()->hoverForEvent(event);
    }
}

void SearchAlbumTiles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTiles();
}

void SearchAlbumTiles::layoutTiles()
{
    const QSize tile = tileSize();
    // At least 1, since the index is divided by it below.
    const int perRow = std::max(1, width() / tile.width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        // With 3 tiles per row, tile 7 lands in column 1 of row 2, both counted from 0.
        if (m_tiles[i])
            m_tiles[i]->setGeometry((i % perRow) * tile.width(), (i / perRow) * tile.height(), tile.width(),
                                    tile.height());
    }
}
