// The controller's state and lifecycle: the single instance, its fields and their change
// handling, the notices it follows, and stopping its timers.

#include "playback/PlayerController.h"

#include "model/Album.h"
#include "model/MusicItem.h"
#include "model/Track.h"
#include "platform/ApplicationShell.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "playback/PlaybackLogging.h"
#include "players/PandoraController.h"
#include "players/PandoraPlayer.h"
#include "players/PlayerLaunchNotifier.h"
#include "players/PlayerStateNotifier.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"

#include <QGuiApplication>
#include <atomic>

namespace {

// Published before the set-up runs, so a read during the set-up finds the instance.
std::atomic<PlayerController *> g_sharedController{nullptr};

} // namespace

// The fast path is a single acquire load, paired with the release store below, so a thread that
// sees the pointer also sees the constructed object. It may still see it before init() has
// finished. Creation takes no lock: it happens on the main thread alone, which puts competing
// first calls in order.
PlayerController &PlayerController::sharedController()
{
    if (PlayerController *controller = g_sharedController.load(std::memory_order_acquire))
        return *controller;
    if (!MainThread::isMainThread()) {
        // The controller's set-up asks the players and starts timers: main-thread work.
        qCWarning(lcPlayback) << "The playback controller was first asked for on a queue; it is made on the"
                                 " main thread";
        // If two queues get here together, the second sync finds the instance the first one made
        // and returns it. Once sync returns the pointer is set, so the load below can be
        // dereferenced.
        MainThread::sync([] { sharedController(); });
        return *g_sharedController.load(std::memory_order_acquire);
    }
    auto *controller = new PlayerController;
    g_sharedController.store(controller, std::memory_order_release);
    controller->init();
    return *controller;
}

PlayerController *PlayerController::sharedControllerIfMade()
{
    return g_sharedController.load(std::memory_order_acquire);
}

std::shared_ptr<RemotePlayer> PlayerController::sharedRemotePlayer()
{
    // The pointer is loaded once and that copy is both tested and used, so the destructor clearing
    // the global in between cannot turn it into a null dereference.
    const PlayerController *controller = sharedControllerIfMade();
    return controller ? controller->remotePlayer() : nullptr;
}

// The follower is declared before the other fields and so is built first. Its lambdas read
// m_activePlayer and the timers through `this` at each call, and must not run until construction
// is over.
PlayerController::PlayerController(QObject *parent)
    : QObject(parent)
    , m_volumeFollower({.context = this,
                        .player = [this] { return m_activePlayer; },
                        .volumeInSight = [this] { return positionShown(); },
                        .clockRuns = [this] { return m_playerPositionTimer != nullptr; },
                        .readVolume = [this] { checkActivePlayerVolume(); }})
    , m_currentAlbumArt(MusicItem::sharedAlbumArtworkImage())
{
}

// The first player is chosen before the observers exist, so the notice handlers always start from
// a choice already made.
void PlayerController::init()
{
    setupMusicPlayers();
    registerForNotifications();
}

PlayerController::~PlayerController()
{
    // The observers' lambdas hold a bare `this`, so they must be gone before the fields are
    // destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
    killAllTimers();
    PlayerController *self = this;
    // Clears the global only if it still points here; destroying an instance that was never
    // published leaves the published one in place. The exchange writes to its first argument on
    // failure, hence the local copy of `this`.
    g_sharedController.compare_exchange_strong(self, nullptr);
}

void PlayerController::registerForNotifications()
{
    // The application's activation: Qt's application state becoming active.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationBecameActive();
        });
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, PlayerStateNotifier::kITunesPlayerInfoNotification,
                       [this](const Notification &notification) { iTunesStateChanged(notification); });
    center.addObserver(this, PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification,
                       [this](const Notification &notification) { spotifyStateChanged(notification); });
    center.addObserver(this, PlayerLaunchNotifier::kPlayerLaunchedNotification,
                       [this](const Notification &notification) { launchedApp(notification); });

    // The players' own notices, which the observers above receive.
    m_playerStateNotifier = new PlayerStateNotifier(this);
    // Started after the observers are added, so even a notice posted from within start() is
    // received.
    m_playerStateNotifier->start();
    m_playerLaunchNotifier = new PlayerLaunchNotifier(this);
    m_playerLaunchNotifier->start();
}

void PlayerController::killAllTimers()
{
    // Set before anything is stopped, so code reached from the steps below cannot arm a timer
    // again. Nothing in these functions clears it.
    m_stopped = true;
    m_volumeFollower.quit();
    stopProcessIDPolling();
    stopTimer(m_forceSyncTimer);
    stopTimer(m_playerPositionTimer);
    stopTimer(m_playerPositionBroadcastTimer);
    stopTimer(m_pandoraTimer);
}

// ---- Fields ---------------------------------------------------------------------------------

ApplicationShell *PlayerController::appDelegate() const
{
    // Read at each use rather than kept: the shell is installed before the controller is
    // made and lives for the run, and a shell that went first is never reached.
    return ApplicationShell::application();
}

void PlayerController::setPandoraStationName(const QString &name)
{
    m_pandoraStationName = name;
    post(kNewPandoraStationAvailableNotification);
}

std::shared_ptr<RemotePlayer> PlayerController::remotePlayer() const
{
    // The copy made under the lock shares ownership, so the caller's player stays alive even if
    // setRemotePlayer() replaces it a moment later.
    std::lock_guard lock(m_remotePlayerMutex);
    return m_remotePlayer;
}

void PlayerController::setRemotePlayer(std::shared_ptr<RemotePlayer> player)
{
    // Declared outside the locked block so that it outlives the lock. If this was the last
    // reference, the player's destructor runs with the mutex free and may call remotePlayer(),
    // which would otherwise deadlock.
    std::shared_ptr<RemotePlayer> previous;
    {
        std::lock_guard lock(m_remotePlayerMutex);
        previous = std::exchange(m_remotePlayer, std::move(player));
    }
    // `previous` is released here, outside the lock.
}

void PlayerController::setCurrentVolume(int volume)
{
    m_currentVolume = volume;
    // Volume 0 gives muted, 35 gives not muted. The value is stored as it comes, without clamping.
    m_muted = volume == 0;
}

void PlayerController::setCurrentPlayerPosition(double seconds)
{
    // Stored before posting, so an observer that reads the position back gets the new one.
    m_currentPlayerPosition = seconds;
    post(kTrackPositionUpdatedNotification);
}

void PlayerController::setCurrentAlbumArt(const QImage &image)
{
    m_currentAlbumArt = image;
    // Neither call is handed the image, so the field has to be assigned first.
    broadcastAlbumArt(std::nullopt);
    post(kNewAlbumArtAvailableNotification);
}

PandoraController *PlayerController::pandoraBridge() const
{
    // The flag, not the pointer, decides. A bridge set to null, or destroyed since it was set,
    // yields null here and does not fall back to the shared one.
    if (m_pandoraBridgeSet)
        return static_cast<PandoraController *>(m_pandoraBridge.data());
    return PandoraController::sharedControllerIfMade();
}

void PlayerController::setPandoraBridge(PandoraController *bridge)
{
    m_pandoraBridge = bridge;
    m_pandoraBridgeSet = true;
}

// ---- Helpers --------------------------------------------------------------------------------

void PlayerController::addPosition(QVariantMap &payload, MusicPlayer &player)
{
    // Both values are read before either is inserted: a duration of 240 without a position leaves
    // the payload untouched. A value of 0 counts as present.
    const std::optional<qint64> duration = player.trackDuration();
    if (!duration)
        return;
    const std::optional<qint64> position = player.playerPosition();
    if (!position)
        return;
    payload.insert(QStringLiteral("trackDuration"), *duration);
    payload.insert(QStringLiteral("playerPosition"), *position);
}

void PlayerController::broadcast(RemoteAction action, const QVariantMap &payload, const std::optional<LinkClient> &client)
{
    SocketController::sharedController().broadcastMessage(RemoteActions::rawValue(action), payload, client);
}

void PlayerController::post(const char *notification)
{
    NotificationCenter::defaultCenter().post(QLatin1String(notification));
}

void PlayerController::armTimer(std::unique_ptr<Timer> &timer, int intervalMs, bool repeats,
                                std::function<void()> block)
{
    // Stops the old timer even when the controller is stopped; in that case `timer` is left null.
    stopTimer(timer);
    if (m_stopped)
        return;
    timer = std::make_unique<Timer>();
    timer->start(intervalMs, repeats, this, [this, block = std::move(block)] {
        if (!m_stopped)
            block();
    });
}

void PlayerController::startPoll(std::unique_ptr<Timer> &timer, int intervalMs, std::function<void()> tick)
{
    // A running poll keeps its rhythm; without a player there is nothing to poll.
    if (timer || !m_activePlayer)
        return;
    // Calling this again 900 ms into a 1000 ms poll leaves the next tick at 1000 ms, where
    // rearming would push it to 1900 ms.
    armTimer(timer, intervalMs, true, std::move(tick));
}

void PlayerController::stopTimer(std::unique_ptr<Timer> &timer)
{
    if (!timer)
        return;
    timer->stop();
    // A null pointer is how the rest of the class recognises a stopped timer: startPoll() and the
    // volume follower's clockRuns both test for it.
    timer.reset();
}

void PlayerController::runLater(int delayMs, std::function<void()> block)
{
    if (m_stopped)
        return;
    // No handle is kept, so killAllTimers() cannot cancel a block already queued; the second test
    // of m_stopped makes it do nothing when it comes due.
    MainThread::after(delayMs, this, [this, block = std::move(block)] {
        if (!m_stopped)
            block();
    });
}
