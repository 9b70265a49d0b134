// The songs table of the search results at 1,000 and 10,000 songs, expanded, offscreen: the
// search results view 1,470 x 900 with the songs found and nothing else. Each case ends with
// the page's viewport rendered into an image, so what is measured is what a frame costs:
// - Reload: a finished search (the view's reload: lists read, tables reloaded, sections laid
//   out), the songs section expanded and laid out, the viewport rendered;
// - WheelStep: one wheel step down (back to the top at the end) and rendered.
// Only the rows in view and a few each way have row views, so neither should grow much with
// the number of songs. Run it on one core (taskset -c N).

#include "views/results/SearchResultsViewController.h"

#include "BenchmarkMain.h"

#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "search/SearchController.h"
#include "support/TemporaryXdgFolders.h"
#include "views/controls/MouseOverScrollView.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr QSize kPage{1470, 900};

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

class Page
{
public:
    explicit Page(int count)
    {
        SearchController::sharedController().setSearchResults(songs(count), {}, {});
        view.resize(kPage);
        view.show();
        QCoreApplication::processEvents();
        frame = QImage(view.scrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Page() { SearchController::sharedController().setSearchResults({}, {}, {}); }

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

void BM_Reload(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    Page page(int(state.range(0)));
    measureWithP95(state, [&] {
        page.finishSearch();
        page.render();
    });
}

void BM_WheelStep(benchmark::State &state)
{
    TemporaryXdgFolders xdg;
    Page page(int(state.range(0)));
    page.finishSearch();
    page.render();
    QScrollBar *bar = page.view.scrollView()->verticalScrollBar();
    QWidget *viewport = page.view.scrollView()->viewport();
    const QPointF at(700, 450);
    const auto wheelStep = [&] {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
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

BENCHMARK(BM_Reload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
