#pragma once

#include "views/cells/AlbumCollectionViewItem.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class Album;
class QSinglePointEvent;

// The album grid under every album list of the main window's results area: one tile
// (an AlbumCollectionViewItem of the kind's class, itemSize() each) per album of the content,
// left to right, top to bottom, without spacing, so a grid W wide holds floor(W / w) tiles a
// row (at least one).
//
// The page around the grid scrolls, not the grid. The grid makes tiles only for the albums whose
// tile meets the visible part of the page, plus one row above and one below. A tile that leaves
// that band is released: hidden, unbound from its album and kept as a spare, never deleted at
// once (it may be handling a press that changed the content). Live tiles and spares together are
// never more than the most tiles the grid ever had live at once; extra spares go through
// deleteLater. It follows its own geometry and that of every ancestor (a scroll moves the page,
// a window resize resizes the viewport), so no owner has to tell it. While the grid or an
// ancestor is hidden it makes nothing; showing it brings it up to date.
//
// Tiles are reused as a collection view reuses its items: an album that needs a tile gets a spare
// one rebound to it (AlbumCollectionViewItem::build), and only when there is none a new one
// (newItemForRepresentedObject). A new content rebinds each live tile whose index now holds
// another album and leaves those whose album stays. The tile built for an album last is its
// delegate.
//
// hoverForEvent(): after content moved under a still pointer, every live tile's buttons leave
// their hover state when the pointer is over the grid (its whole extent); outside, nothing.
//
// Main thread only.
class AlbumCollectionView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kBorderWidth = 17;
    static constexpr qreal kTextFieldWidth = 176;
    static constexpr qreal kTextFieldHeight = 17;
    static constexpr qreal kTextFieldFontSize = 13;
    static constexpr qreal kServiceIconWidth = 32;
    static constexpr qreal kServiceIconHeight = 32;
    static constexpr qreal kServiceIconHorizontalSpacing = 2;
    static constexpr qreal kServiceIconVerticalSpacing = 4;
    static constexpr qreal kListTrackIconWidth = 27;
    static constexpr qreal kListTrackIconHeight = 19;
    static constexpr qreal kListTrackIconVerticalSpacing = 7;

    explicit AlbumCollectionView(QWidget *parent = nullptr);
    ~AlbumCollectionView() override;

    // The size of one tile (the item prototype's view); 210 x 284 unless set.
    QSize itemSize() const { return m_itemSize; }
    void setItemSize(const QSize &size);

    // The albums shown, in grid order. Setting it is the owner's "rearrange".
    const QList<std::shared_ptr<Album>> &content() const { return m_content; }
    void setContent(const QList<std::shared_ptr<Album>> &albums);

    // Tiles a row at the current width, at least one.
    int itemsPerRow() const;
    // The owners' row rule: the height of `count` tiles of `itemSize` in a grid `width` wide.
    static int heightForCount(int count, double width, const QSize &itemSize);

    // The live tile of the album at `index`, or none when it has not been made.
    AlbumCollectionViewItem *itemAtIndex(int index) const;
    // The live tiles, in index order.
    QList<AlbumCollectionViewItem *> items() const;

    void hoverForEvent(const QSinglePointEvent &event);

protected:
    // A new tile for `album`, built; the grid sizes, places and shows it. The base makes a plain
    // tile; each kind makes its own item class.
    virtual AlbumCollectionViewItem *newItemForRepresentedObject(const std::shared_ptr<Album> &album);
    // Builds `item` for `album` as every kind does.
    AlbumCollectionViewItem *buildItem(AlbumCollectionViewItem *item, const std::shared_ptr<Album> &album);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The part of the grid the page and window show, in the grid's coordinates.
    QRect visibleRect() const;
    bool hiddenInPage() const;
    void watchAncestors();
    void updateItems();
    void releaseItem(AlbumCollectionViewItem *item);

    QSize m_itemSize{AlbumCollectionViewItem::kTileSize};
    QList<std::shared_ptr<Album>> m_content;
    QHash<int, AlbumCollectionViewItem *> m_items;
    // Released tiles, hidden and unbound, made again into tiles of other albums.
    QList<AlbumCollectionViewItem *> m_spareItems;
    // The most tiles live at once: live tiles and spares together never exceed it.
    int m_mostItems = 0;
    QList<QPointer<QWidget>> m_watched;
};

// The five grids, one per album list of the results area; each makes the tile kind whose
// plays it reports.
template <typename Item>
class AlbumCollectionViewOf : public AlbumCollectionView
{
public:
    using AlbumCollectionView::AlbumCollectionView;

protected:
    AlbumCollectionViewItem *newItemForRepresentedObject(const std::shared_ptr<Album> &album) override
    {
        return buildItem(new Item(this), album);
    }
};

class SearchCollectionView : public AlbumCollectionViewOf<SearchCollectionViewItem>
{
public:
    using AlbumCollectionViewOf::AlbumCollectionViewOf;
};

class NewReleasesCollectionView : public AlbumCollectionViewOf<NewReleasesCollectionViewItem>
{
public:
    using AlbumCollectionViewOf::AlbumCollectionViewOf;
};

class TopAlbumsCollectionView : public AlbumCollectionViewOf<TopAlbumsCollectionViewItem>
{
public:
    using AlbumCollectionViewOf::AlbumCollectionViewOf;
};

class DiscoverCurrentCollectionView : public AlbumCollectionViewOf<DiscoverCurrentCollectionViewItem>
{
public:
    using AlbumCollectionViewOf::AlbumCollectionViewOf;
};

class DiscoverFavoriteCollectionView : public AlbumCollectionViewOf<DiscoverFavoriteCollectionViewItem>
{
public:
    using AlbumCollectionViewOf::AlbumCollectionViewOf;
};
