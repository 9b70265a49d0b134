// The album grid; the new releases and top albums views loading, empty and full; the Discover
// view loading, with both grids, with one collapsed, and with nothing to show.

#include "screenshots/Scene.h"

#include "model/Album.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/results/DiscoverResultsViewController.h"
#include "views/results/NewReleasesResultsViewController.h"
#include "views/results/TopAlbumsResultsViewController.h"

#include <QCoreApplication>
#include <QPalette>

#include <functional>

namespace {

// Leaves Pandora out; the album that has only that source is made in unplayableAlbums.
const ItemSourceType kAll = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;

// Filled by position in the brace lists below, so a new field belongs at the end with a default,
// or the existing fixtures shift.
struct GridAlbum {
    const char *name;
    const char *artist;
    ItemSourceType types;
    QColor art; // invalid: the art has not come (the model's placeholder shows)
    quint64 disc = 1;
};

// Makes new albums on each call, in the order of the fixtures, so no two scenes share an album
// object.
QList<AlbumPtr> makeAlbums(std::initializer_list<GridAlbum> fixtures)
{
    QList<AlbumPtr> albums;
    for (const GridAlbum &fixture : fixtures) {
        // The literals are UTF-8: the "ö" in one artist's name is two bytes, which a Latin-1
        // reading would turn into two characters.
        const QString name = QString::fromUtf8(fixture.name);
        // The name is passed for two arguments, so fixtures of the same name would be alike in
        // both.
        auto album = Album::create(fixture.types, name, name, QString::fromUtf8(fixture.artist), std::nullopt, false);
        album->setDiscNumber(fixture.disc);
        if (fixture.art.isValid())
            album->setImage(picturedCover(fixture.art));
        albums << album;
    }
    return albums;
}

// Seven albums, chosen for their edge cases: the third has no cover, and the fourth has an
// overlong name and artist and disc number 2. gridScene takes the first six, so those two must
// stay among them.
QList<AlbumPtr> playableAlbums()
{
    return makeAlbums({
        {"Hurry Up, We're Dreaming", "M83", kAll, QColor(0x2b, 0x4c, 0x7e)},
        {"In Rainbows", "Radiohead", ItemSourceType::Spotify, QColor(0x8a, 0x5a, 0x2b)},
        {"Art Still Loading", "Nobody Yet", ItemSourceType::iTunes, QColor()},
        {"A very long album name that no tile can hold", "An artist with a very long name indeed",
         ItemSourceType::iTunes | ItemSourceType::Rdio, QColor(0x8a, 0x2b, 0x3c), 2},
        {"Funeral", "Arcade Fire", kAll, QColor(0x6b, 0x4a, 0x2b)},
        {"Post", "Björk", ItemSourceType::Spotify | ItemSourceType::Rdio, QColor(0x3c, 0x6e, 0x47)},
        {"Blonde", "Frank Ocean", ItemSourceType::iTunes | ItemSourceType::Spotify, QColor(0x55, 0x55, 0x5f)},
    });
}

// The empty and collapsed pictures feed this to the view instead of an empty list, so the view
// does receive an album, but one with Pandora as its only source.
QList<AlbumPtr> unplayableAlbums()
{
    return makeAlbums({{"Only On Pandora", "Somebody", ItemSourceType::Pandora, QColor(0x44, 0x44, 0x44)}});
}

enum class State { Loading, Empty, Full };

// `View` in `state`: its feed is the scene's and asks nothing of the search controller.
template <typename View>
Scene viewScene(const QString &name, State state)
{
    return {name, QSize(900, 640), [state] {
                usePicturedPlayback();
                auto *view = new View;
                // Loading gets an empty list too; what sets it apart from Empty is that the view
                // is never told to update.
                const QList<AlbumPtr> albums = state == State::Full    ? playableAlbums()
                                               : state == State::Empty ? unplayableAlbums()
                                                                       : QList<AlbumPtr>();
                // The list is captured by value and so stays the same however often the view asks.
                // The other two functions do nothing.
                view->setFeed({[albums] { return albums; }, [] {}, [] {}});
                view->resize(900, 640);
                // Called by hand once the size is set and before any album arrives, so the
                // constraints are worked out for a width of 900.
                view->adjustMaxWidthConstraints();
                if (state != State::Loading)
                    view->shouldUpdateAlbums();
                return view;
            }};
}

Scene gridScene()
{
    return {QStringLiteral("album-grid"), QSize(650, 568), [] {
                usePicturedPlayback();
                auto *root = new QWidget;
                // Needs the palette on the next line: auto-fill paints the widget's background in
                // the palette's window colour.
                root->setAutoFillBackground(true);
                root->setPalette(QPalette(Qt::white));
                auto *grid = new NewReleasesCollectionView(root);
                // The count of 6 and the width of 650 must match the albums passed below and the
                // width set here, or the grid's height will not fit its rows.
                grid->setGeometry(0, 0, 650, AlbumCollectionView::heightForCount(6, 650, grid->itemSize()));
                grid->setContent(playableAlbums().mid(0, 6));
                return root;
            }};
}

// Shares no album with playableAlbums, so the two grids can be told apart in a picture.
QList<AlbumPtr> favoriteAlbums()
{
    return makeAlbums({
        {"Mezzanine", "Massive Attack", kAll, QColor(0x22, 0x22, 0x2a)},
        {"For Emma, Forever Ago", "Bon Iver", ItemSourceType::Spotify, QColor(0x7a, 0x6a, 0x4a)},
        {"Untrue", "Burial", ItemSourceType::iTunes | ItemSourceType::Spotify, QColor(0x2b, 0x3c, 0x4c)},
        {"Boxer", "The National", ItemSourceType::iTunes, QColor(0x4a, 0x2b, 0x2b)},
    });
}

enum class Discover { Loading, BothGrids, CurrentCollapsed, Nothing };

// The Discover view in `state`: its lists are the scene's and ask nothing of the search
// controller. Shown first, as the main window shows it, then given its lists; or, for the main
// window to place, given its lists and not shown.
DiscoverResultsViewController *discoverView(Discover state, QSize size, bool show = true)
{
    usePicturedPlayback();
    auto *view = new DiscoverResultsViewController;
    // Only BothGrids has playable current albums. CurrentCollapsed gets the Pandora album, and
    // Loading and Nothing get an empty list.
    const QList<AlbumPtr> current = state == Discover::BothGrids ? playableAlbums()
                                    : state == Discover::CurrentCollapsed ? unplayableAlbums()
                                                                          : QList<AlbumPtr>();
    // Loading has favourites in its list as well, but the view is not told to fetch them.
    const QList<AlbumPtr> favorite = state == Discover::Nothing ? QList<AlbumPtr>() : favoriteAlbums();
    view->setLists({[current] { return current; }, [favorite] { return favorite; },
                    [] { return QStringLiteral("David Bowie"); }, [] {}, [] {}});
    view->resize(size);
    if (show) {
        view->show();
        // Delivers the events that showing the view has queued before the updates below are made.
        QCoreApplication::processEvents();
    }
    // Nothing does run both updates, on two empty lists; that is how it differs from Loading,
    // where neither runs.
    if (state != Discover::Loading) {
        view->shouldUpdateCurrentRelatedAlbums();
        view->shouldUpdateFavoriteRelatedAlbums();
    }
    return view;
}

Scene discoverScene(const QString &name, Discover state)
{
    return {name, QSize(900, 900), [state] { return discoverView(state, QSize(900, 900)); }};
}

} // namespace

// Takes no arguments because the main window's scenes register it as the function that creates
// their Discover view. It lies outside the unnamed namespace so that they can link to it.
ResultsViewController *picturedDiscoverView()
{
    return discoverView(Discover::BothGrids, QSize(900, 640), false);
}

// Only describes the scenes; the views and their albums are made when a scene's function is
// called.
QList<Scene> gridScenes()
{
    return {
        gridScene(),
        viewScene<NewReleasesResultsViewController>(QStringLiteral("new-releases-loading"), State::Loading),
        viewScene<NewReleasesResultsViewController>(QStringLiteral("new-releases-empty"), State::Empty),
        viewScene<NewReleasesResultsViewController>(QStringLiteral("new-releases-full"), State::Full),
        viewScene<TopAlbumsResultsViewController>(QStringLiteral("top-albums-loading"), State::Loading),
        viewScene<TopAlbumsResultsViewController>(QStringLiteral("top-albums-empty"), State::Empty),
        viewScene<TopAlbumsResultsViewController>(QStringLiteral("top-albums-full"), State::Full),
        discoverScene(QStringLiteral("discover-loading"), Discover::Loading),
        discoverScene(QStringLiteral("discover-both-grids"), Discover::BothGrids),
        discoverScene(QStringLiteral("discover-current-collapsed"), Discover::CurrentCollapsed),
        discoverScene(QStringLiteral("discover-nothing-to-show"), Discover::Nothing),
    };
}
