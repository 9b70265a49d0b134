// The album grid of the result views at 1,000 and 10,000 albums with 176-pixel art, offscreen:
// a page 1,470 x 900 (a header 40 high, then the grid) in a scroll area, as the new releases,
// top albums and Discover views hold it, in a shown window. Each case ends with one turn of the
// event loop, which paints what changed into the window's backing store, so what is measured is
// what a frame costs:
// - ContentSet: a new content handed to the grid, its tiles rebound to the new albums, the
//   viewport painted;
// - WidthChange: the page relaid from 1,470 to 1,000 wide (or back) and painted;
// - WheelStep: one wheel step (120 px) down (back to the top at the end) and painted;
// - NewReleasesListArrives: a new feed list reaching the new releases view (1,470 x 900):
//   its rebuild, the grid update, the layout and the paint;
// - MyLikesReload, MyLikesWheelStep: the favourites view (1,470 x 900) over a store of 1,000
//   favourites: a reload of its list (rows asked again, heights, layout) and painted; one wheel
//   step down (back to the top at the end) and painted;
// - SongsReload, SongsWheelStep: the songs table of the search results view (1,470 x 900) at
//   1,000 and 10,000 songs, expanded: a finished search (lists read, tables reloaded, sections
//   laid out) and rendered; one wheel step down (back to the top at the end) and rendered.
// Only the visible rows and one each way have tiles, so the last two should not grow with the
// album count. Run it on one core (taskset -c N).

#include "views/cells/AlbumCollectionView.h"
#include "views/results/MyLikesResultsViewController.h"
#include "views/results/NewReleasesResultsViewController.h"
#include "views/results/SearchResultsViewController.h"

#include "BenchmarkMain.h"

#include "app/LocalStoreStack.h"
#include "model/Album.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/Track.h"
#include "platform/ManagedObjectContext.h"
#include "platform/MusicLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectContextProvider.h"
#include "search/SearchController.h"
#include "support/TemporaryXdgFolders.h"
#include "views/cells/RowFixtures.h"
#include "views/controls/MouseOverScrollView.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kHeader = 40;
constexpr QSize kViewport{1470, 900};

QImage art(int seed)
{
    QImage image(176, 176, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, 176, 176);
    ground.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 140));
    ground.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 60));
    painter.fillRect(image.rect(), ground);
    return image;
}

QList<AlbumPtr> albums(int count)
{
    // A few dozen distinct images, shared as the model shares its resized copies.
    QList<QImage> images;
    for (int i = 0; i < 24; ++i)
        images << art(i);
    QList<AlbumPtr> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Album number %1 of the feed").arg(i);
        auto album = Album::create(ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio, name,
                                   name, QStringLiteral("Artist %1").arg(i % 97), std::nullopt, false);
        album->setImage(images[i % images.size()]);
        list << album;
    }
    return list;
}

// One wheel notch down (120 px) over the middle of `viewport`, as the window system delivers it.
void wheelStepDown(QWidget *viewport)
{
    const QPointF at(700, 450);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

class Page : public QObject
{
public:
    Page()
    {
        window.resize(kViewport);
        scrollArea = new QScrollArea(&window);
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setGeometry(QRect(QPoint(), kViewport));
        page = new QWidget;
        page->setAutoFillBackground(true);
        grid = new NewReleasesCollectionView(page);
        grid->move(0, kHeader);
        scrollArea->setWidget(page);
        QCoreApplication::instance()->installEventFilter(this);
        window.show();
    }

    void layOut(int width)
    {
        const int height = AlbumCollectionView::heightForCount(int(grid->content().size()), width, grid->itemSize());
        page->resize(width, kHeader + height);
        grid->resize(width, height);
    }

    void setContent(const QList<AlbumPtr> &list, int width)
    {
        grid->setContent(list);
        layOut(width);
    }

    // One turn of the event loop after the change, as the application's would run: released
    // tiles deleted, then the window's dirty part painted into its backing store.
    void frame() { QCoreApplication::processEvents(); }

    // Counts the paint events of every widget, so a case that paints nothing is caught.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

    QWidget window;
    QScrollArea *scrollArea = nullptr;
    QWidget *page = nullptr;
    AlbumCollectionView *grid = nullptr;
    int paints = 0;
};

// Fails the case when its steps painted nothing.
void expectPainted(benchmark::State &state, const Page &page, int before)
{
    if (page.paints == before)
        state.SkipWithError("the viewport was never painted");
}

void BM_ContentSet(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    const QList<AlbumPtr> first = albums(int(state.range(0)));
    const QList<AlbumPtr> second = albums(int(state.range(0)));
    Page page;
    const int before = page.paints;
    bool flip = false;
    measureWithP95(state, [&] {
        page.setContent(flip ? first : second, kViewport.width());
        page.frame();
        flip = !flip;
    });
    expectPainted(state, page, before);
}

void BM_WidthChange(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    Page page;
    page.setContent(albums(int(state.range(0))), kViewport.width());
    page.frame();
    const int before = page.paints;
    bool narrow = false;
    measureWithP95(state, [&] {
        narrow = !narrow;
        page.layOut(narrow ? 1000 : kViewport.width());
        page.frame();
    });
    expectPainted(state, page, before);
}

void BM_WheelStep(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    Page page;
    page.setContent(albums(int(state.range(0))), kViewport.width());
    page.frame();
    QScrollBar *bar = page.scrollArea->verticalScrollBar();
    // A wheel notch scrolls QApplication::wheelScrollLines() (3) single steps: 120 px.
    bar->setSingleStep(120 / QApplication::wheelScrollLines());
    const auto wheelStep = [&] { wheelStepDown(page.scrollArea->viewport()); };
    wheelStep();
    if (bar->value() != 120) {
        state.SkipWithError("a wheel step did not scroll 120 px");
        return;
    }
    const int before = page.paints;
    measureWithP95(state, [&] {
        if (bar->value() + 120 > bar->maximum())
            bar->setValue(0);
        wheelStep();
        page.frame();
    });
    expectPainted(state, page, before);
}

void BM_NewReleasesListArrives(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    const QList<AlbumPtr> lists[2] = {albums(int(state.range(0))), albums(int(state.range(0)))};
    int current = 0;
    NewReleasesResultsViewController view;
    view.setFeed({[&] { return lists[current]; }, [] {}, [] {}});
    view.resize(kViewport);
    int paints = 0;
    struct PaintCounter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.count = &paints;
    QCoreApplication::instance()->installEventFilter(&counter);
    view.show();
    QCoreApplication::processEvents();
    measureWithP95(state, [&] {
        current = 1 - current;
        view.shouldUpdateAlbums();
        QCoreApplication::processEvents();
    });
    if (paints == 0 || view.newAlbums().size() != state.range(0))
        state.SkipWithError("the list was not shown");
}

// The songs table of the search results, expanded, in the search results view 1,470 x 900 with
// the songs found and nothing else; each step ends with the viewport rendered into an image.
constexpr QSize kSongsPage{1470, 900};

QList<TrackPtr> songs(int count)
{
    const ItemSourceType all = ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio;
    QList<TrackPtr> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Song number %1 of the search").arg(i);
        list << Track::create(all, name, name, QStringLiteral("Album %1").arg(i % 113),
                              QStringLiteral("Artist %1").arg(i % 97), 200, false, i % 14 + 1);
    }
    return list;
}

class SongsPage
{
public:
    explicit SongsPage(int count)
    {
        SearchController::sharedController().setSearchResults(songs(count), {}, {});
        view.resize(kSongsPage);
        view.show();
        QCoreApplication::processEvents();
        frame = QImage(view.scrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~SongsPage() { SearchController::sharedController().setSearchResults({}, {}, {}); }

    void finishSearch()
    {
        NotificationCenter::defaultCenter().post(QLatin1String(SearchController::kFinishedNotification));
        view.trackExpandButtonSelected();
    }

    void render()
    {
        view.scrollView()->viewport()->render(&frame);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SearchResultsViewController view;
    QImage frame;
};

void BM_SongsReload(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    SongsPage page(int(state.range(0)));
    measureWithP95(state, [&] {
        page.finishSearch();
        page.render();
    });
}

void BM_SongsWheelStep(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    SongsPage page(int(state.range(0)));
    page.finishSearch();
    page.render();
    QScrollBar *bar = page.view.scrollView()->verticalScrollBar();
    QWidget *viewport = page.view.scrollView()->viewport();
    const auto wheelStep = [&] { wheelStepDown(viewport); };
    wheelStep();
    if (bar->value() == 0) {
        state.SkipWithError("a wheel step did not scroll");
        return;
    }
    measureWithP95(state, [&] {
        if (bar->value() + 200 > bar->maximum())
            bar->setValue(0);
        wheelStep();
        page.render();
    });
}

// The favourites view over a store of `count` favourites of its own, shown, its paints counted.
class FavouritesPage : public QObject
{
public:
    explicit FavouritesPage(int count)
    {
        // Rows look their favourites up: a closed local port answers for Spotify, and the
        // library named is one that does not exist (the user's own is never read).
        qputenv("TROVINE_HOST_SPOTIFY", "http://127.0.0.1:9");
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey),
                                           QDir::temp().filePath(QStringLiteral("trovine-bench-absent-library.xml")));
        ObjectContextProvider::setApplication(&stack);
        auto context = stack.managedObjectContext();
        for (int i = 0; i < count; ++i) {
            auto favorite = std::dynamic_pointer_cast<Favorite>(context->insertNewObject(QStringLiteral("Favorite")));
            favorite->setTrackName(QStringLiteral("Favourite song number %1").arg(i));
            favorite->setTrackAlbum(QStringLiteral("Album %1").arg(i % 113));
            favorite->setTrackArtist(QStringLiteral("Artist %1").arg(i % 97));
            favorite->setSpotifyPlayKey(QStringLiteral("spotify:track:%1").arg(i));
        }
        context->save();
        CoreDataController::sharedController().set_favoriteTracks(std::nullopt);
        view = std::make_unique<MyLikesResultsViewController>();
        view->resize(kViewport);
        QCoreApplication::instance()->installEventFilter(this);
        view->show();
        QCoreApplication::processEvents();
    }
    ~FavouritesPage() override
    {
        view.reset();
        CoreDataController::sharedController().set_favoriteTracks(std::nullopt);
        ObjectContextProvider::setApplication(nullptr);
        qunsetenv("TROVINE_HOST_SPOTIFY");
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }

    LocalStoreStack stack;
    std::unique_ptr<MyLikesResultsViewController> view;
    int paints = 0;
};

void BM_MyLikesReload(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    FavouritesPage page(int(state.range(0)));
    const int before = page.paints;
    measureWithP95(state, [&] {
        page.view->updateFavoriteTrackTable();
        QCoreApplication::processEvents();
    });
    if (page.paints == before || page.view->favoriteTrackTable()->numberOfRows() != state.range(0))
        state.SkipWithError("the list was not shown");
}

void BM_MyLikesWheelStep(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    RecordingPlayRequests playback; // iTunes, Spotify and Rdio available
    FavouritesPage page(int(state.range(0)));
    QScrollBar *bar = page.view->scrollView()->verticalScrollBar();
    bar->setSingleStep(120 / QApplication::wheelScrollLines());
    QWidget *viewport = page.view->scrollView()->viewport();
    const auto wheelStep = [&] { wheelStepDown(viewport); };
    wheelStep();
    if (bar->value() != 120) {
        state.SkipWithError("a wheel step did not scroll 120 px");
        return;
    }
    const int before = page.paints;
    measureWithP95(state, [&] {
        if (bar->value() + 120 > bar->maximum())
            bar->setValue(0);
        wheelStep();
        QCoreApplication::processEvents();
    });
    if (page.paints == before)
        state.SkipWithError("the viewport was never painted");
}

BENCHMARK(BM_ContentSet)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidthChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewReleasesListArrives)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongsReload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongsWheelStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyLikesReload)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyLikesWheelStep)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
