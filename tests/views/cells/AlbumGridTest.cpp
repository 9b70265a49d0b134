// The album grid: its five kinds, its layout, the tiles it makes only for the visible part of the
// page, and the hover reset after a scroll.

#include "views/cells/AlbumCollectionView.h"
#include "views/cells/RowFixtures.h"

#include "model/Album.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

QList<AlbumPtr> makeAlbums(int count, const QString &prefix = QStringLiteral("Album"))
{
    QList<AlbumPtr> albums;
    albums.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QStringLiteral(" %1").arg(i);
        albums << Album::create(kAll, name, name, QStringLiteral("Artist"), std::nullopt, false);
    }
    return albums;
}

void deleteReleasedTiles()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A results page as the grid views build it: a header 40 high, then the grid, in a scroll area
// of 1,470 x 900 without scroll bars or frame, in a shown window.
class GridPage
{
public:
    explicit GridPage(QSize viewport = {1470, 900})
    {
        window.resize(viewport);
        scrollArea = new QScrollArea(&window);
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setGeometry(QRect(QPoint(), viewport));
        page = new QWidget;
        grid = new NewReleasesCollectionView(page);
        grid->move(0, kHeader);
        scrollArea->setWidget(page);
        window.show();
    }

    void fill(const QList<AlbumPtr> &albums, int width = 1470)
    {
        const int height = AlbumCollectionView::heightForCount(int(albums.size()), width, grid->itemSize());
        page->resize(width, kHeader + height);
        grid->resize(width, height);
        grid->setContent(albums);
    }

    void scrollTo(int y) { scrollArea->verticalScrollBar()->setValue(y); }

    // The indexes whose tile meets the viewport, and the margin row each way.
    std::pair<int, int> expectedRange() const
    {
        const int top = scrollArea->verticalScrollBar()->value() - kHeader;
        const int bottom = top + scrollArea->viewport()->height() - 1;
        const int h = grid->itemSize().height();
        const int perRow = grid->itemsPerRow();
        const int count = int(grid->content().size());
        const int firstRow = std::max(0, (std::max(top, 0)) / h - 1);
        const int lastRow = std::min((count - 1) / perRow, bottom / h + 1);
        return {firstRow * perRow, std::min(count - 1, (lastRow + 1) * perRow - 1)};
    }

    static constexpr int kHeader = 40;
    QWidget window;
    QScrollArea *scrollArea = nullptr;
    QWidget *page = nullptr;
    AlbumCollectionView *grid = nullptr;
};

// The most tiles any band of these tests holds: 7 a row, four rows of a 900-high viewport and one
// more each way.
constexpr int kMostTiles = 6 * 7;

// Every live tile stands at its index's place, shows the album of that index, and they are
// exactly the tiles of `range`; every other tile among the grid's children is a hidden spare that
// shows no album, and the grid holds no more tiles than its largest band.
void expectTilesExactly(const AlbumCollectionView &grid, std::pair<int, int> range)
{
    deleteReleasedTiles();
    QList<AlbumCollectionViewItem *> children;
    int spares = 0;
    for (AlbumCollectionViewItem *child : grid.findChildren<AlbumCollectionViewItem *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) {
            children << child;
            continue;
        }
        ++spares;
        EXPECT_EQ(child->representedObject(), nullptr) << "a spare tile shows no album";
        EXPECT_TRUE(child->albumName()->text().isEmpty());
    }
    EXPECT_EQ(children.size(), range.second - range.first + 1);
    EXPECT_LE(children.size() + spares, kMostTiles);
    const int perRow = grid.itemsPerRow();
    const QSize size = grid.itemSize();
    for (int index = range.first; index <= range.second; ++index) {
        AlbumCollectionViewItem *item = grid.itemAtIndex(index);
        ASSERT_NE(item, nullptr) << "index " << index;
        EXPECT_TRUE(children.contains(item));
        EXPECT_EQ(item->representedObject(), grid.content().at(index));
        EXPECT_EQ(item->geometry(), QRect(QPoint((index % perRow) * size.width(), (index / perRow) * size.height()), size))
            << "index " << index;
        EXPECT_FALSE(item->isHidden());
    }
}

class GridTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
};

TEST_F(GridTest, EachKindMakesItsTileKindAndTilesRunLeftToRightWithoutSpacing)
{
    const struct {
        const char *name;
        std::function<AlbumCollectionView *()> make;
        std::function<bool(AlbumCollectionViewItem *)> isKind;
    } kinds[] = {
        {"search", [] { return new SearchCollectionView; },
         [](AlbumCollectionViewItem *item) { return dynamic_cast<SearchCollectionViewItem *>(item) != nullptr; }},
        {"new releases", [] { return new NewReleasesCollectionView; },
         [](AlbumCollectionViewItem *item) { return dynamic_cast<NewReleasesCollectionViewItem *>(item) != nullptr; }},
        {"top albums", [] { return new TopAlbumsCollectionView; },
         [](AlbumCollectionViewItem *item) { return dynamic_cast<TopAlbumsCollectionViewItem *>(item) != nullptr; }},
        {"discover current", [] { return new DiscoverCurrentCollectionView; },
         [](AlbumCollectionViewItem *item) {
             return dynamic_cast<DiscoverCurrentCollectionViewItem *>(item) != nullptr;
         }},
        {"discover favourite", [] { return new DiscoverFavoriteCollectionView; },
         [](AlbumCollectionViewItem *item) {
             return dynamic_cast<DiscoverFavoriteCollectionViewItem *>(item) != nullptr;
         }},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<AlbumCollectionView> grid(kind.make());
        grid->resize(650, 852);
        const QList<AlbumPtr> albums = makeAlbums(7);
        grid->setContent(albums);
        EXPECT_EQ(grid->itemsPerRow(), 3);
        expectTilesExactly(*grid, {0, 6});
        for (int i = 0; i < 7; ++i) {
            EXPECT_TRUE(kind.isKind(grid->itemAtIndex(i)));
            EXPECT_EQ(albums[i]->delegate(), grid->itemAtIndex(i)) << "the tile built is the album's delegate";
        }
        EXPECT_EQ(grid->itemAtIndex(4)->albumName()->text(), QStringLiteral("Album 4"));
    }
}

TEST_F(GridTest, RowRuleAndItemSize)
{
    const struct {
        int count;
        double width;
        QSize itemSize;
        int height;
    } rows[] = {
        {7, 650, {210, 284}, 852}, {6, 650, {210, 284}, 568}, {7, 150, {210, 284}, 1988},
        {0, 650, {210, 284}, 0},   {1, 1470, {210, 284}, 284}, {8, 1470, {210, 284}, 568},
        {7, 1470, {210, 284}, 284}, {5, 500, {250, 300}, 900},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " in " << row.width);
        EXPECT_EQ(AlbumCollectionView::heightForCount(row.count, row.width, row.itemSize), row.height);
    }

    // A prototype of another size resizes and replaces the live tiles.
    NewReleasesCollectionView grid;
    grid.resize(500, 900);
    grid.setContent(makeAlbums(5));
    grid.setItemSize({250, 300});
    EXPECT_EQ(grid.itemsPerRow(), 2);
    expectTilesExactly(grid, {0, 4});
}

TEST_F(GridTest, AThousandAlbumsMakeTilesOnlyForTheVisibleRowsAndOneEachWay)
{
    GridPage page;
    const QList<AlbumPtr> albums = makeAlbums(1000);
    page.fill(albums);
    ASSERT_EQ(page.grid->height(), 143 * 284);
    // Rows 0 to 3 show (40 + 4 x 284 > 900), one more below.
    EXPECT_EQ(page.expectedRange(), std::make_pair(0, 34));
    expectTilesExactly(*page.grid, page.expectedRange());

    // Wheel-sized steps down to the end and back: at each the band follows the viewport.
    const int end = page.scrollArea->verticalScrollBar()->maximum();
    ASSERT_EQ(end, GridPage::kHeader + 143 * 284 - 900);
    for (int y : {120, 284, 5000, 20000, end}) {
        SCOPED_TRACE(y);
        page.scrollTo(y);
        expectTilesExactly(*page.grid, page.expectedRange());
    }
    EXPECT_EQ(page.expectedRange().second, 999);
    page.scrollTo(0);
    expectTilesExactly(*page.grid, {0, 34});
    EXPECT_EQ(albums[999]->delegate(), nullptr) << "a released tile is no delegate any more";

    // A new content of the same length: none of the earlier albums keeps a tile.
    const QList<AlbumPtr> others = makeAlbums(1000, QStringLiteral("Other"));
    page.fill(others);
    expectTilesExactly(*page.grid, {0, 34});
    QSet<Album *> earlier;
    for (const AlbumPtr &album : albums)
        earlier.insert(album.get());
    for (AlbumCollectionViewItem *item : page.grid->items())
        EXPECT_FALSE(earlier.contains(std::dynamic_pointer_cast<Album>(item->representedObject()).get()));

    // An album appended at the end keeps the tiles of those already shown.
    AlbumCollectionViewItem *first = page.grid->itemAtIndex(0);
    QList<AlbumPtr> appended = others;
    appended << makeAlbums(1, QStringLiteral("Late")).first();
    page.fill(appended);
    EXPECT_EQ(page.grid->itemAtIndex(0), first);

    // A narrower page: 4 a row, the band recomputed.
    page.window.resize(1000, 900);
    page.scrollArea->resize(1000, 900);
    page.fill(others, 1000);
    EXPECT_EQ(page.grid->itemsPerRow(), 4);
    expectTilesExactly(*page.grid, {0, 19});
}

QImage filled(const QColor &color)
{
    QImage image(176, 176, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QImage rendered(AlbumCollectionViewItem &item)
{
    QImage image(item.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    item.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor artColour(AlbumCollectionViewItem &item)
{
    return rendered(item).pixelColor(17 + 88, 17 + 88);
}

// A tile made again for another album, by either route, shows nothing of the album it had: not
// its texts, art or icons, not its hover look, not its quick-play guard, and no change of that
// album reaches it any more.
TEST_F(GridTest, AReusedTileShowsNoTraceOfItsEarlierAlbum)
{
    const struct {
        const char *name;
        // Makes the tile of index 5 show another album and returns the index it now has.
        std::function<int(GridPage &, AlbumCollectionViewItem *, const QList<AlbumPtr> &)> reuse;
    } routes[] = {
        {"scrolled out, then taken for a row further down",
         [](GridPage &page, AlbumCollectionViewItem *tile, const QList<AlbumPtr> &) {
             page.scrollTo(20000);
             const auto range = page.expectedRange();
             for (int index = range.first; index <= range.second; ++index) {
                 if (page.grid->itemAtIndex(index) == tile)
                     return index;
             }
             return -1;
         }},
        {"a new content with another album at its index",
         [](GridPage &page, AlbumCollectionViewItem *, const QList<AlbumPtr> &others) {
             page.fill(others);
             return 5;
         }},
    };
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        GridPage page;
        // Every album but the one of index 5 (all three services, red art) is Spotify-only, without art.
        const QList<AlbumPtr> albums = makeAlbums(1000);
        const QList<AlbumPtr> others = makeAlbums(1000, QStringLiteral("Other"));
        for (const QList<AlbumPtr> &list : {albums, others}) {
            for (const AlbumPtr &album : list)
                album->setSourceType(kSpotify);
        }
        playback.calls.clear();
        const AlbumPtr earlier = albums[5];
        earlier->setSourceType(kAll);
        earlier->setImage(filled(Qt::red));
        page.fill(albums);
        AlbumCollectionViewItem *tile = page.grid->itemAtIndex(5);
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(artColour(*tile), QColor(Qt::red));
        // Hovered all over, and a quick play just taken.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(tile->spotifyIcon(), &enter);
        ASSERT_TRUE(tile->spotifyIcon()->mouseOver());
        tile->spotifyIcon()->playButton()->setMouseOver(true);
        tile->quickPlayButton()->setMouseOver(true);
        tile->listTrackButton()->setMouseOver(true);
        tile->quickPlayButtonSelected();
        ASSERT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayAlbum Album 5")});

        const int index = route.reuse(page, tile, others);
        ASSERT_GE(index, 0) << "the tile was reused";
        ASSERT_EQ(page.grid->itemAtIndex(index), tile);
        const AlbumPtr now = page.grid->content().at(index);
        ASSERT_NE(now, earlier);
        EXPECT_EQ(tile->representedObject(), now);
        EXPECT_EQ(tile->albumName()->text(), now->name());
        EXPECT_NE(artColour(*tile), QColor(Qt::red));
        EXPECT_EQ(tile->iTunesIcon(), nullptr);
        EXPECT_EQ(tile->rdioIcon(), nullptr);
        ASSERT_NE(tile->spotifyIcon(), nullptr);
        EXPECT_EQ(tile->spotifyIcon()->x(), 19);
        int shownIcons = 0;
        for (SearchResultServiceIcon *icon : tile->findChildren<SearchResultServiceIcon *>())
            shownIcons += !icon->isHidden();
        EXPECT_EQ(shownIcons, 1);
        EXPECT_FALSE(tile->spotifyIcon()->mouseOver());
        EXPECT_FALSE(tile->spotifyIcon()->playButton()->mouseOver());
        EXPECT_FALSE(tile->spotifyIcon()->playButton()->isVisibleTo(tile)) << "the logo shows, not the play button";
        EXPECT_FALSE(tile->quickPlayButton()->mouseOver());
        EXPECT_FALSE(tile->listTrackButton()->mouseOver());
        EXPECT_EQ(now->delegate(), tile);
        EXPECT_EQ(earlier->delegate(), nullptr);

        // The earlier album's changes no longer reach the tile.
        earlier->setImage(filled(Qt::green));
        earlier->setSourceType(kITunes);
        EXPECT_EQ(tile->iTunesIcon(), nullptr);
        // It draws exactly as a tile made new for its album.
        NewReleasesCollectionViewItem fresh;
        fresh.build(now);
        EXPECT_EQ(rendered(*tile), rendered(fresh));
        // The quick-play guard is a new tile's: a play in the same instant goes through.
        playback.calls.clear();
        tile->quickPlayButtonSelected();
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayAlbum ") + now->name()});
    }
}

TEST_F(GridTest, AHiddenGridMakesNothingUntilShown)
{
    GridPage page;
    page.grid->hide();
    page.fill(makeAlbums(30));
    deleteReleasedTiles();
    EXPECT_TRUE(page.grid->items().isEmpty());
    page.grid->show();
    expectTilesExactly(*page.grid, {0, 29});
}

TEST_F(GridTest, HoverForEventOverTheGridClearsEveryTilesHoverAndOutsideNothing)
{
    GridPage page;
    page.fill(makeAlbums(30));
    const QList<AlbumCollectionViewItem *> items = page.grid->items();
    ASSERT_EQ(items.size(), 30);
    const auto hoverAll = [&] {
        for (AlbumCollectionViewItem *item : items) {
            item->quickPlayButton()->setMouseOver(true);
            item->listTrackButton()->setMouseOver(true);
            item->spotifyIcon()->playButton()->setMouseOver(true);
        }
    };
    const auto hoveredCount = [&] {
        int hovered = 0;
        for (AlbumCollectionViewItem *item : items) {
            hovered += item->quickPlayButton()->mouseOver() + item->listTrackButton()->mouseOver()
                       + item->spotifyIcon()->playButton()->mouseOver();
        }
        return hovered;
    };
    const auto wheelAt = [&](QPoint inGrid) {
        const QPointF global = page.grid->mapToGlobal(QPointF(inGrid));
        return QWheelEvent(QPointF(inGrid), global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    };

    hoverAll();
    // Above the grid, over the header: nothing changes.
    page.grid->hoverForEvent(wheelAt({100, -10}));
    EXPECT_EQ(hoveredCount(), 90);
    // Over the grid, in one corner: every tile leaves its hover state, the far ones too.
    page.grid->hoverForEvent(wheelAt({5, 5}));
    EXPECT_EQ(hoveredCount(), 0);
    // In the grid's extent below what the viewport shows.
    hoverAll();
    page.grid->hoverForEvent(wheelAt({5, page.grid->height() - 1}));
    EXPECT_EQ(hoveredCount(), 0);
}

TEST_F(GridTest, TheSameAlbumInTwoGridsDelegatesToTheTileBuiltLast)
{
    const QList<AlbumPtr> albums = makeAlbums(3);
    TopAlbumsCollectionView first;
    first.resize(650, 284);
    first.setContent(albums);
    DiscoverCurrentCollectionView second;
    second.resize(650, 284);
    second.setContent(albums);
    EXPECT_EQ(albums[1]->delegate(), second.itemAtIndex(1));
    albums[1]->removeSourceType(kITunes);
    EXPECT_EQ(first.itemAtIndex(1)->iTunesIcon(), nullptr) << "the other tile still follows the sources";
    EXPECT_EQ(second.itemAtIndex(1)->iTunesIcon(), nullptr);
}

} // namespace
