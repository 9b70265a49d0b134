#pragma once

#include "model/Album.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class QSinglePointEvent;
class SearchCollectionViewItem;

// The album grid of the search results for now: one search tile per album, in rows of as
// many tiles as the width holds (at least one), left to right, top to bottom. It makes a
// tile for every album (no visible-range realisation) and gives the tiles' hover buttons the
// after-scroll re-check. To be replaced by the album grid's search kind. Main thread only.
class SearchAlbumTiles : public QWidget
{
    Q_OBJECT

public:
    explicit SearchAlbumTiles(QWidget *parent = nullptr);

    QSize tileSize() const;
    QList<std::shared_ptr<Album>> albums() const { return m_albums; }
    void setAlbums(const QList<std::shared_ptr<Album>> &albums);
    QList<SearchCollectionViewItem *> tiles() const;
    // The tiles' hover buttons re-check the pointer after the page scrolled under it.
    void hoverForEvent(const QSinglePointEvent &event);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();

    QList<std::shared_ptr<Album>> m_albums;
    QList<QPointer<SearchCollectionViewItem>> m_tiles;
};
