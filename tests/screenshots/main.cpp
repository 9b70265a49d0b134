// The screenshot renderer behind scripts/screenshots: draws every view in its fixture states
// to PNG files, offscreen, in a fixed font and style, so the pictures are the same on every
// machine and can be looked at after each change.
//
//   screenshots <output folder>   writes <output folder>/<scene>.png, one line per file
//   screenshots --list            prints the scene names
//
// Exit status 0 when every scene was written.

#include "model/ModelQueues.h"
#include "platform/ServiceHosts.h"
#include "platform/SerialQueue.h"
#include "screenshots/Scene.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "support/FakeBonjourRegistry.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QTextStream>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr qreal kScale = 2.0; // pictures at high density, so edges and text can be judged
constexpr char kFixedFontFamily[] = "DejaVu Sans";
constexpr int kFixedFontPixelSize = 13;

QList<Scene> allScenes()
{
    QList<Scene> scenes;
    scenes += controlScenes();
    scenes += hoverControlScenes();
    scenes += shellScenes();
    scenes += schemeScenes();
    scenes += settingsScenes();
    scenes += rowScenes();
    scenes += gridScenes();
    scenes += resultScenes();
    scenes += mainWindowScenes();
    scenes += pandoraScenes();
    scenes += myLikesScenes();
    return scenes;
}

QImage render(const Scene &scene)
{
    std::unique_ptr<QWidget> widget(scene.make());
    widget->resize(scene.size);
    widget->show();
    QCoreApplication::processEvents();
    // Pictured at rest: the offscreen window is activated on showing, and the focus it gives
    // its first field is taken back.
    if (QWidget *focused = widget->focusWidget())
        focused->clearFocus();
    QCoreApplication::processEvents();

    QImage image(scene.size * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(scene.backdrop);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Work the scenes left on worker queues (a favourites save refreshes the discovery lists, rows
// look up play keys) ends before the program does: a block still reading the favourites store
// while the program's statics go would crash it. Such blocks may wait for the main thread, so
// it keeps turning meanwhile; a block may queue more on another queue, hence two rounds.
void finishQueuedWork()
{
    std::atomic<bool> idle{false};
    std::thread waiter([&idle] {
        for (int round = 0; round < 2; ++round) {
            for (const char *label : {SearchController::kFavoriteRelatedAlbumDispatchQueue,
                                      SearchController::kCurrentRelatedAlbumDispatchQueue,
                                      ModelQueues::kPlayKeyQueueLabel})
                SerialQueue::named(QLatin1String(label)).waitUntilIdle();
        }
        idle = true;
    });
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    waiter.join();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever a view asks of an outside service goes to a closed local port: the pictures
    // never reach the network, and a request fails at once.
    for (ServiceHost host : {ServiceHost::ITunesStore, ServiceHost::Spotify, ServiceHost::SpotifyAccounts, ServiceHost::LastFM, ServiceHost::LastFMAuth,
                             ServiceHost::Pandora, ServiceHost::Usage, ServiceHost::Website})
        qputenv(ServiceHosts::environmentVariable(host).toLatin1().constData(), "http://127.0.0.1:9");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font{QLatin1String(kFixedFontFamily)};
    font.setPixelSize(kFixedFontPixelSize);
    QApplication::setFont(font);

    // Service discovery stays inside the renderer: the link browses and publishes on an
    // in-process registry, never on the machine's network.
    SocketController::sharedController().setBonjour(new FakeBonjourRegistry);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1) {
        err << "usage: screenshots <output folder> | --list\n";
        return 2;
    }
    const QList<Scene> scenes = allScenes();
    if (arguments.first() == QLatin1String("--list")) {
        for (const Scene &scene : scenes)
            out << scene.name << '\n';
        return 0;
    }

    const QDir folder(arguments.first());
    if (!QDir().mkpath(folder.path())) {
        err << "cannot create " << folder.path() << '\n';
        return 1;
    }
    int failures = 0;
    for (const Scene &scene : scenes) {
        const QString path = folder.filePath(scene.name + QStringLiteral(".png"));
        if (render(scene).save(path, "PNG")) {
            out << path << '\n';
        } else {
            err << "cannot write " << path << '\n';
            ++failures;
        }
    }
    finishQueuedWork();
    return failures == 0 ? 0 : 1;
}
