// One colour-scheme run, as a change of album art costs it away from the main thread: the art
// scaled to 320 x 320, analysed, and the sixteen control images tinted. Art of the sizes the
// players and catalogues hand over (600, 1,400 and 3,000 pixels square), with a gradient
// ground and a figure, so the analysis sees many colours. The default images are loaded
// before timing starts, as they are at launch. Run it on one core (taskset -c N).

#include "views/controls/scheme/BackgroundSchemeController.h"

#include "BenchmarkMain.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QImage artOfSide(int side)
{
    QImage art(side, side, QImage::Format_RGB32);
    QPainter painter(&art);
    QLinearGradient ground(0, 0, side, side);
    ground.setColorAt(0, QColor(0x1a, 0x23, 0x4e));
    ground.setColorAt(1, QColor(0x3b, 0x1d, 0x5a));
    painter.fillRect(art.rect(), ground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xf2, 0xc9, 0x1b));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    return art;
}

void BM_SchemeRun(benchmark::State &state)
{
    const QImage art = artOfSide(int(state.range(0)));
    BackgroundSchemeController::defaultImages();
    for (auto _ : state) {
        auto scheme = BackgroundSchemeController::computeScheme(art);
        if (!scheme)
            state.SkipWithError("the art gave no scheme");
        benchmark::DoNotOptimize(scheme);
    }
}
BENCHMARK(BM_SchemeRun)->Arg(600)->Arg(1400)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
