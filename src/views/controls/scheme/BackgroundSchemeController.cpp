/*
 * Turns the playing track's album art into a set of tinted control images and two colours, and
 * announces each installed set. An art notification leads through prepareForNewScheme, directly or
 * after a wait, to getNewScheme, which resets to the defaults or starts a run. The run computes on
 * the queue and hands its result to the main thread, where install stores it and posts the update.
 * Runs and controller share one state object, whose generation number decides whether a result
 * still counts.
 */
#include "views/controls/scheme/BackgroundSchemeController.h"

#include "model/ItemImages.h"
#include "model/MusicItem.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"
#include "playback/PlayerController.h"
#include "views/controls/BundleImage.h"
#include "views/controls/scheme/ImageColorAnalyser.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

namespace {

struct BundleEntry {
    const char *name;
    QSize size;
};

// Name and drawn size of each image, in the order of BackgroundSchemeController::Image.
constexpr std::array<BundleEntry, BackgroundSchemeController::ImageCount> kBundleEntries{{
    {"Heart-Off", {20, 20}},
    {"Heart-On", {20, 20}},
    {"Mute-Off", {20, 20}},
    {"Mute-On", {20, 20}},
    {"Next", {24, 24}},
    {"PanelVolumeSliderBar", {200, 21}},
    {"PanelVolumeSliderKnob", {25, 25}},
    {"Pause", {32, 32}},
    {"Play", {32, 32}},
    {"Previous", {24, 24}},
    {"Thumb-Up", {20, 20}},
    {"Thumb-Down", {20, 20}},
    {"Thumb-Up-Selected", {20, 20}},
    {"Thumb-Down-Selected", {20, 20}},
    {"Star-Empty", {16, 16}},
    {"Star-Filled", {16, 16}},
}};

QImage playingArt()
{
    // Nothing plays before the playback controller exists: its art is then the placeholder.
    if (PlayerController *controller = PlayerController::sharedControllerIfMade())
        return controller->currentAlbumArt();
    return MusicItem::sharedAlbumArtworkImage();
}

} // namespace

QString BackgroundSchemeController::bundleImageName(Image image)
{
    // The enumerator is the table index, so both must change together: ThumbsUp is 10 and names
    // the eleventh entry. ImageCount has no entry and must not be passed.
    return QLatin1String(kBundleEntries[image].name);
}

QSize BackgroundSchemeController::bundleImageSize(Image image)
{
    return kBundleEntries[image].size;
}

const BackgroundSchemeController::Images &BackgroundSchemeController::defaultImages()
{
    // The static's initialiser runs once, and other threads asking meanwhile wait for it, so the
    // images can be read from any thread afterwards.
    static const Images images = [] {
        Images loaded;
        for (int i = 0; i < ImageCount; ++i) {
            const auto image = Image(i);
            loaded[i] = BundleImage::load(bundleImageName(image), bundleImageSize(image));
            Q_ASSERT(!loaded[i].isNull());
        }
        return loaded;
    }();
    return images;
}

BackgroundSchemeController &BackgroundSchemeController::sharedController()
{
    // A function-local static is made exactly once, whichever threads ask first.
    static BackgroundSchemeController *const instance = new BackgroundSchemeController(playingArt);
    // The instance is never deleted, so its destructor does not run at exit.
    return *instance;
}

BackgroundSchemeController::BackgroundSchemeController(ArtSource artSource, RunQueue runQueue, QObject *parent)
    : QObject(parent)
    , m_artSource(std::move(artSource))
    , m_runQueue(runQueue ? std::move(runQueue) : RunQueue(&GlobalQueue::async))
    , m_images(defaultImages())
{
    m_runState->owner = this;
    const auto observe = [this] {
        NotificationCenter::defaultCenter().addObserver(
            this, QLatin1String(PlayerController::kNewAlbumArtAvailableNotification),
            [this](const Notification &) { prepareForNewScheme(); });
    };
    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // Without an application object there is no main thread to compare with, and the observer is
    // added on the calling thread.
    if (!mainThread || QThread::currentThread() == mainThread) {
        observe();
    } else {
        // Made by a first ask from a queue (only the shared instance is): it lives on the main
        // thread, which adds its observer.
        moveToThread(mainThread);
        MainThread::post(this, observe);
    }
}

BackgroundSchemeController::~BackgroundSchemeController()
{
    killUpdateTimer();
    // Runs may still hold the shared state after this; their hand-back finds no owner and does
    // nothing.
    m_runState->owner = nullptr;
    NotificationCenter::defaultCenter().removeObserver(this);
}

void BackgroundSchemeController::killUpdateTimer()
{
    if (m_updateTimer)
        m_updateTimer->stop();
    m_updateTimer.reset();
}

void BackgroundSchemeController::prepareForNewScheme()
{
    const QImage art = m_artSource();
    killUpdateTimer();
    if (MusicItem::isPlaceholderImage(art)) {
        m_updateTimer = std::make_unique<Timer>();
        // 5.0 seconds become 5000 ms. Arming the timer leaves the generation alone, so a run
        // already under way can still install its scheme during the wait.
        m_updateTimer->start(int(kUpdateInterval * 1000), false, this, [this] {
            m_updateTimer.reset();
            getNewScheme();
        });
        return;
    }
    getNewScheme();
}

void BackgroundSchemeController::getNewScheme()
{
    // The art is read again because, after the timer's wait, it may no longer be the placeholder
    // that armed it.
    const QImage art = m_artSource();
    if (MusicItem::isPlaceholderImage(art)) {
        resetScheme();
        return;
    }
    startRun(art);
}

void BackgroundSchemeController::startRun(const QImage &art)
{
    // fetch_add returns the old value, so adding 1 gives this run its own number: the first run on
    // a fresh state gets 1.
    const quint64 generation = m_runState->latestGeneration.fetch_add(1) + 1;
    // The run captures the shared state and the art, not the controller, so it can outlive the
    // controller.
    m_runQueue([state = m_runState, generation, art] {
        if (state->latestGeneration.load() != generation)
            return; // overtaken before it started: its hand-back would be dropped anyway
        std::optional<Scheme> scheme = computeScheme(art);
        MainThread::post([state, generation, scheme = std::move(scheme)] {
            BackgroundSchemeController *owner = state->owner;
            // Checked again since the work took time: if run 5 started while run 4 was computing,
            // run 4 finds 5 here and is dropped.
            if (!owner || state->latestGeneration.load() != generation)
                return; // a later run or reset took over: dropped silently
            if (scheme)
                owner->install(scheme->images, scheme->backgroundColor, scheme->controlColor);
            else
                owner->resetScheme();
        });
    });
}

void BackgroundSchemeController::resetScheme()
{
    // Advancing the generation first makes the hand-back of any run still under way stale, so it
    // cannot replace the defaults later.
    m_runState->latestGeneration.fetch_add(1);
    install(defaultImages(), kDefaultBackgroundColor, kDefaultControlColor);
}

void BackgroundSchemeController::install(const Images &images, const QColor &background, const QColor &control)
{
    m_images = images;
    m_backgroundColor = background;
    m_controlColor = control;
    // Posted last, so observers that read the scheme from the notification find images and colours
    // that belong together.
    NotificationCenter::defaultCenter().post(QLatin1String(kBackgroundSchemeUpdatedNotification));
}

QImage BackgroundSchemeController::getTintedImage(const QImage &image, const QColor &tint)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // When the image already has this format, the conversion shares its pixels; detaching gives
    // the painter its own, so the source, often a default image, stays unchanged.
    copy.detach();
    QPainter painter(&copy);
    // SourceAtop keeps the destination's alpha: under an opaque tint, a half-transparent pixel
    // takes the tint's colour and stays half transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The painter works in logical units, so a 40 x 40 pixel image of ratio 2 is covered by a 20 x
    // 20 rectangle.
    painter.fillRect(QRectF(QPointF(0, 0), copy.deviceIndependentSize()), tint);
    painter.end();
    return copy;
}

std::optional<BackgroundSchemeController::Scheme> BackgroundSchemeController::computeScheme(const QImage &art)
{
    const QImage scaled = ItemImages::resize(art, kAnalysisSize);
    const std::optional<ImageColorAnalyser> analyser = ImageColorAnalyser::create(scaled, kAnalysisSize);
    // Either colour missing gives no scheme at all, which the hand-back in startRun turns into a
    // reset.
    if (!analyser || !analyser->backgroundColor() || !analyser->primaryColor())
        return std::nullopt;
    Scheme scheme;
    scheme.backgroundColor = *analyser->backgroundColor();
    // The control colour also draws the bar's and the panel's texts on the background: the
    // art's colour when it reads there, else the nearest one of its hue that does.
    scheme.controlColor = ImageColorAnalyser::readableColor(*analyser->primaryColor(), scheme.backgroundColor);
    // Tints the defaults, not m_images, which belongs to the main thread and may already carry an
    // earlier tint.
    const Images &defaults = defaultImages();
    for (int i = 0; i < ImageCount; ++i)
        scheme.images[i] = getTintedImage(defaults[i], scheme.controlColor);
    return scheme;
}
