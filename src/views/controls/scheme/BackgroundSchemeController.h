#pragma once

#include <QColor>
#include <QImage>
#include <QObject>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Timer;

// The colour scheme of the panel and the main window, taken from the album art of the
// playing track: a background colour, a control colour and sixteen control images tinted in
// the control colour. Without art of its own (the shared placeholder art), or when the art
// cannot be analysed, the scheme is the default one: light grey background, black controls
// and the images exactly as the bundle holds them.
//
// One instance for the run (sharedController()). It observes "NewAlbumArtAvailable", computes
// a scheme away from the main thread (scaling to 320 x 320, ImageColorAnalyser, sixteen
// tints), installs it on the main thread and then posts "BackgroundSchemeUpdated" (no user
// info), after every value of the new scheme is in place. Readers re-read the scheme on that
// notification.
//
// Placeholder art does not change the scheme at once: a one-shot timer of kUpdateInterval
// waits for real art, and resets the scheme when the placeholder is still current then. A new
// "NewAlbumArtAvailable" cancels the timer first.
//
// Runs overlap (they go to GlobalQueue) and may finish in any order. The main thread advances
// a generation at every run start and every reset; a run's hand-back (a scheme, or a reset
// after a failed analysis) takes effect only while its generation is the latest, else it is
// dropped without a notification. A run overtaken before it starts skips its work.
//
// The current values are read and written on the main thread only; the defaults and the
// constants are readable from any thread. The default images are never drawn into: tinting
// starts from them every time, so the same art always gives the same images.
class BackgroundSchemeController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QImage heartOffImage READ heartOffImage)
    Q_PROPERTY(QImage heartOnImage READ heartOnImage)
    Q_PROPERTY(QImage muteOffImage READ muteOffImage)
    Q_PROPERTY(QImage muteOnImage READ muteOnImage)
    Q_PROPERTY(QImage nextImage READ nextImage)
    Q_PROPERTY(QImage sliderBarImage READ sliderBarImage)
    Q_PROPERTY(QImage sliderKnobImage READ sliderKnobImage)
    Q_PROPERTY(QImage pauseImage READ pauseImage)
    Q_PROPERTY(QImage playImage READ playImage)
    Q_PROPERTY(QImage previousImage READ previousImage)
    Q_PROPERTY(QImage thumbsUpImage READ thumbsUpImage)
    Q_PROPERTY(QImage thumbsDownImage READ thumbsDownImage)
    Q_PROPERTY(QImage thumbsUpSelectedImage READ thumbsUpSelectedImage)
    Q_PROPERTY(QImage thumbsDownSelectedImage READ thumbsDownSelectedImage)
    Q_PROPERTY(QImage starEmptyImage READ starEmptyImage)
    Q_PROPERTY(QImage starFilledImage READ starFilledImage)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor)
    Q_PROPERTY(QColor controlColor READ controlColor)

public:
    static constexpr char kBackgroundSchemeUpdatedNotification[] = "BackgroundSchemeUpdated";

    // The sixteen images of a scheme, in the order of their fields.
    enum Image {
        HeartOff,
        HeartOn,
        MuteOff,
        MuteOn,
        Next,
        SliderBar,
        SliderKnob,
        Pause,
        Play,
        Previous,
        ThumbsUp,
        ThumbsDown,
        ThumbsUpSelected,
        ThumbsDownSelected,
        StarEmpty,
        StarFilled,
        ImageCount
    };
    using Images = std::array<QImage, ImageCount>;

    // Seconds over which readers fade to a new background (the controller does not use it).
    static constexpr double fadeTime = 0.3;
    // Seconds that placeholder art must last before the scheme is reset.
    static constexpr double kUpdateInterval = 5.0;
    // The size art is scaled to, and sampled at, for analysis.
    static constexpr QSize kAnalysisSize{320, 320};

    static inline const QColor kDefaultBackgroundColor = QColor::fromRgbF(0.95f, 0.95f, 0.95f, 1.0f);
    static inline const QColor kDefaultControlColor = QColor::fromRgbF(0, 0, 0, 1);
    // The link colour of every scheme: fixed, never taken from the art.
    static inline const QColor kDefaultLinkColor = QColor::fromRgbF(0.0f, 0.67f, 0.87f, 1.0f);

    // Where a scheme's art comes from: the playing track's art, the shared placeholder when it
    // has none. Read on the main thread.
    using ArtSource = std::function<QImage()>;
    // Where runs go: GlobalQueue unless given.
    using RunQueue = std::function<void(std::function<void()>)>;

    // The single instance, made on first use: exactly once even when several threads ask at the
    // same time. It lives on the main thread and reads the playback controller's current art.
    static BackgroundSchemeController &sharedController();

    // An instance of its own (the shared one uses the playback controller's art and GlobalQueue),
    // observing "NewAlbumArtAvailable" until destroyed. Main thread. Posts nothing.
    explicit BackgroundSchemeController(ArtSource artSource, RunQueue runQueue = {}, QObject *parent = nullptr);
    ~BackgroundSchemeController() override;

    // ---- The current scheme (main thread)
    QImage heartOffImage() const { return m_images[HeartOff]; }
    QImage heartOnImage() const { return m_images[HeartOn]; }
    QImage muteOffImage() const { return m_images[MuteOff]; }
    QImage muteOnImage() const { return m_images[MuteOn]; }
    QImage nextImage() const { return m_images[Next]; }
    QImage sliderBarImage() const { return m_images[SliderBar]; }
    QImage sliderKnobImage() const { return m_images[SliderKnob]; }
    QImage pauseImage() const { return m_images[Pause]; }
    QImage playImage() const { return m_images[Play]; }
    QImage previousImage() const { return m_images[Previous]; }
    QImage thumbsUpImage() const { return m_images[ThumbsUp]; }
    QImage thumbsDownImage() const { return m_images[ThumbsDown]; }
    QImage thumbsUpSelectedImage() const { return m_images[ThumbsUpSelected]; }
    QImage thumbsDownSelectedImage() const { return m_images[ThumbsDownSelected]; }
    QImage starEmptyImage() const { return m_images[StarEmpty]; }
    QImage starFilledImage() const { return m_images[StarFilled]; }
    const Images &images() const { return m_images; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor controlColor() const { return m_controlColor; }
    // The placeholder timer while one is armed, else null.
    const Timer *updateTimer() const { return m_updateTimer.get(); }

    // ---- The default scheme's images (any thread), loaded once from the bundle.
    static const Images &defaultImages();
    static QImage kDefaultHeartOffImage() { return defaultImages()[HeartOff]; }
    static QImage kDefaultHeartOnImage() { return defaultImages()[HeartOn]; }
    static QImage kDefaultMuteOffImage() { return defaultImages()[MuteOff]; }
    static QImage kDefaultMuteOnImage() { return defaultImages()[MuteOn]; }
    static QImage kDefaultNextImage() { return defaultImages()[Next]; }
    static QImage kDefaultSliderBarImage() { return defaultImages()[SliderBar]; }
    static QImage kDefaultSliderKnobImage() { return defaultImages()[SliderKnob]; }
    static QImage kDefaultPauseImage() { return defaultImages()[Pause]; }
    static QImage kDefaultPlayImage() { return defaultImages()[Play]; }
    static QImage kDefaultPreviousImage() { return defaultImages()[Previous]; }
    static QImage kDefaultThumbsUpImage() { return defaultImages()[ThumbsUp]; }
    static QImage kDefaultThumbsDownImage() { return defaultImages()[ThumbsDown]; }
    static QImage kDefaultThumbsUpSelectedImage() { return defaultImages()[ThumbsUpSelected]; }
    static QImage kDefaultThumbsDownSelectedImage() { return defaultImages()[ThumbsDownSelected]; }
    static QImage kDefaultStarEmptyImage() { return defaultImages()[StarEmpty]; }
    static QImage kDefaultStarFilledImage() { return defaultImages()[StarFilled]; }
    // The bundle name and the size (in logical pixels) of each image.
    static QString bundleImageName(Image image);
    static QSize bundleImageSize(Image image);

    // ---- Operations (main thread)
    // Installs the default scheme and announces it, also when it already was the default.
    Q_INVOKABLE void resetScheme();
    // The observer of "NewAlbumArtAvailable": placeholder art arms the timer, other art starts
    // a run at once.
    Q_INVOKABLE void prepareForNewScheme();
    // Placeholder art still current: a reset; other art: a run.
    Q_INVOKABLE void getNewScheme();

    // A copy of `image` with every pixel's colour replaced by `tint`, its coverage kept:
    // transparent stays transparent. `image` is not changed. Any thread.
    static QImage getTintedImage(const QImage &image, const QColor &tint);

    // What a run computes from `art`: the tinted images and the two colours, or nothing when
    // the art cannot be analysed or yields no background or no primary colour. Any thread.
    struct Scheme {
        Images images;
        QColor backgroundColor;
        QColor controlColor;
    };
    static std::optional<Scheme> computeScheme(const QImage &art);

private:
    // What a run shares with the instance that started it: the latest generation (advanced on
    // the main thread, compared by runs on any thread) and the instance, cleared on the main
    // thread when it is destroyed.
    struct RunState {
        std::atomic<quint64> latestGeneration{0};
        BackgroundSchemeController *owner = nullptr; // main thread only
    };

    void killUpdateTimer();
    void startRun(const QImage &art);
    void install(const Images &images, const QColor &background, const QColor &control);

    ArtSource m_artSource;
    RunQueue m_runQueue;
    Images m_images;
    QColor m_backgroundColor = kDefaultBackgroundColor;
    QColor m_controlColor = kDefaultControlColor;
    std::unique_ptr<Timer> m_updateTimer;
    std::shared_ptr<RunState> m_runState = std::make_shared<RunState>();
};
