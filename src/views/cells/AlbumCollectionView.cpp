/*
 * Keeps tiles for just the albums near the visible part of the page. A change of content, tile
 * size, geometry or parent, and a show, all end in updateItems(). It takes a band of indexes from
 * visibleRect(), releases the tiles outside it, rebinds those whose album differs and fills the
 * gaps, from the spares first. m_items maps an index to its live tile, and m_spareItems holds the
 * released ones. Scrolling reaches the grid only through the event filters on its ancestors, so
 * watchAncestors() has to run again after each reparenting.
 */
#include "views/cells/AlbumCollectionView.h"

#include "model/Album.h"

#include <QEvent>
#include <QSinglePointEvent>

#include <algorithm>
#include <cmath>

AlbumCollectionView::AlbumCollectionView(QWidget *parent)
    : QWidget(parent)
{
    watchAncestors();
}

AlbumCollectionView::~AlbumCollectionView()
{
    // An ancestor destroyed before the grid has left a null QPointer and is skipped.
    for (const QPointer<QWidget> &ancestor : std::as_const(m_watched)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
}

void AlbumCollectionView::setItemSize(const QSize &size)
{
    // An empty size is refused because rows and columns are found by dividing by the tile's width
    // and height.
    if (size.isEmpty() || size == m_itemSize)
        return;
    m_itemSize = size;
    for (AlbumCollectionViewItem *item : std::as_const(m_items))
        item->resize(m_itemSize);
    // Spares are resized too: updateItems() rebinds a spare without setting its size.
    for (AlbumCollectionViewItem *item : std::as_const(m_spareItems))
        item->resize(m_itemSize);
    updateItems();
}

void AlbumCollectionView::setContent(const QList<std::shared_ptr<Album>> &albums)
{
    m_content = albums;
    updateItems();
}

int AlbumCollectionView::itemsPerRow() const
{
    // With tiles 210 wide, a width of 650 gives 3; a width of 200 gives 0, raised to 1 so that
    // later divisions by the row length hold.
    return std::max(1, width() / m_itemSize.width());
}

int AlbumCollectionView::heightForCount(int count, double width, const QSize &itemSize)
{
    if (count <= 0 || itemSize.isEmpty())
        return 0;
    const int perRow = std::max(1, int(std::floor(width / itemSize.width())));
    // A part-filled row counts as a whole one: 7 tiles of 210 x 284 in a width of 650 make 3 a
    // row, so 2 full rows and one more, 852 high.
    const int rows = count / perRow + (count % perRow ? 1 : 0);
    return rows * itemSize.height();
}

AlbumCollectionViewItem *AlbumCollectionView::itemAtIndex(int index) const
{
    return m_items.value(index);
}

QList<AlbumCollectionViewItem *> AlbumCollectionView::items() const
{
    // A QHash has no useful order, so the keys are sorted to give the tiles in grid order.
    QList<int> indexes = m_items.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<AlbumCollectionViewItem *> live;
    live.reserve(indexes.size());
    for (int index : std::as_const(indexes))
        live << m_items.value(index);
    return live;
}

void AlbumCollectionView::hoverForEvent(const QSinglePointEvent &event)
{
    if (!rect().contains(mapFromGlobal(event.globalPosition()).toPoint()))
        return;
    for (AlbumCollectionViewItem *item : std::as_const(m_items)) {
        for (SearchResultServiceIcon *icon : {item->iTunesIcon(), item->spotifyIcon(), item->rdioIcon()}) {
            if (icon)
                icon->playButton()->forceToggleOff();
        }
        if (HoverButton *button = item->quickPlayButton())
            button->forceToggleOff();
        if (HoverButton *button = item->listTrackButton())
            button->forceToggleOff();
    }
}

AlbumCollectionViewItem *AlbumCollectionView::newItemForRepresentedObject(const std::shared_ptr<Album> &album)
{
    return buildItem(new AlbumCollectionViewItem(this), album);
}

AlbumCollectionViewItem *AlbumCollectionView::buildItem(AlbumCollectionViewItem *item,
                                                        const std::shared_ptr<Album> &album)
{
    item->resize(m_itemSize);
    item->build(album);
    return item;
}

bool AlbumCollectionView::event(QEvent *event)
{
    // The chain above the grid is new, so the filters move to it before the visible part is worked
    // out again.
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        updateItems();
    }
    return QWidget::event(event);
}

bool AlbumCollectionView::eventFilter(QObject *watched, QEvent *event)
{
    // Events are only observed here, never consumed, so the ancestors still handle them as usual.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        updateItems();
        break;
    case QEvent::ParentChange:
        // The page was put into a scroll area (or elsewhere): the ancestors changed.
        watchAncestors();
        updateItems();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumCollectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateItems();
}

void AlbumCollectionView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateItems();
}

void AlbumCollectionView::showEvent(QShowEvent *event)
{
    // Updates asked for while the grid was hidden returned early; this one catches up with them.
    QWidget::showEvent(event);
    updateItems();
}

void AlbumCollectionView::watchAncestors()
{
    for (const QPointer<QWidget> &ancestor : std::as_const(m_watched)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched << ancestor;
    }
}

QRect AlbumCollectionView::visibleRect() const
{
    // Clip by each ancestor up to the window (the scroll area's viewport among them), each
    // rectangle taken into the grid's coordinates.
    QRect shown = rect();
    // For a grid at the top of a page scrolled to y = -600 in a viewport 500 high, offset ends at
    // -600 and the viewport's rectangle moves to rows 600 to 1099 of the grid.
    QPoint offset; // the grid's position in the ancestor's coordinates
    for (const QWidget *widget = this; !widget->isWindow() && widget->parentWidget() && !shown.isEmpty();) {
        offset += widget->pos();
        widget = widget->parentWidget();
        shown &= widget->rect().translated(-offset);
    }
    return shown;
}

bool AlbumCollectionView::hiddenInPage() const
{
    // The walk stops before the window, so a window not yet shown does not by itself keep the grid
    // from making tiles.
    for (const QWidget *widget = this; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->isHidden())
            return true;
    }
    return false;
}

void AlbumCollectionView::updateItems()
{
    if (hiddenInPage())
        return;
    const int perRow = itemsPerRow();
    const int count = int(m_content.size());
    const QRect shown = visibleRect();
    // This empty band stands when nothing is visible or there are no albums: every live tile is
    // then released and the filling loop does not run.
    int first = 0;
    int last = -1;
    if (!shown.isEmpty() && count > 0) {
        // The visible rows and one more each way.
        const int firstRow = std::max(0, shown.top() / m_itemSize.height() - 1);
        const int lastRow = shown.bottom() / m_itemSize.height() + 1;
        // With tiles 284 high, 3 a row, and rows 600 to 1099 showing, firstRow is 1 and lastRow 4,
        // so the band is 3 to 14, cut to the last album.
        first = firstRow * perRow;
        last = std::min(count - 1, (lastRow + 1) * perRow - 1);
    }

    // A tile whose index left the band goes to the spare tiles; one whose index shows another
    // album now is rebound in place, as a tile of a collection view is reused.
    for (auto it = m_items.begin(); it != m_items.end();) {
        const int index = it.key();
        if (index < first || index > last) {
            releaseItem(it.value());
            it = m_items.erase(it);
        } else {
            if (it.value()->representedObject() != m_content.at(index))
                it.value()->build(m_content.at(index));
            ++it;
        }
    }
    // Filling comes after releasing, so a row scrolled into the band can take the tiles of the row
    // that just left it.
    for (int index = first; index <= last; ++index) {
        // For a new index operator[] adds a null entry, which the branches below fill.
        AlbumCollectionViewItem *&item = m_items[index];
        if (!item) {
            if (!m_spareItems.isEmpty()) {
                item = m_spareItems.takeLast();
                item->build(m_content.at(index));
            } else {
                item = newItemForRepresentedObject(m_content.at(index));
                if (item->parentWidget() != this)
                    item->setParent(this);
            }
        }
        // Index 7 with 3 tiles a row is column 1, row 2, so a 210 x 284 tile goes to (210, 568).
        item->move((index % perRow) * m_itemSize.width(), (index / perRow) * m_itemSize.height());
        item->show();
    }
    // The grid keeps as many tiles as it ever showed at once, so a window resized back and forth
    // makes none; spares beyond that go.
    m_mostItems = std::max(m_mostItems, int(m_items.size()));
    // If 15 tiles were once live and 12 are now, 3 spares may stay. The oldest go first, while
    // reuse takes the newest.
    while (m_spareItems.size() > m_mostItems - int(m_items.size()))
        m_spareItems.takeFirst()->deleteLater();
}

// The caller must erase the tile's entry in m_items, or it would be live and spare at once.
void AlbumCollectionView::releaseItem(AlbumCollectionViewItem *item)
{
    // Kept, hidden and showing nothing, for the next album that needs a tile.
    item->hide();
    item->unbind();
    m_spareItems << item;
}
