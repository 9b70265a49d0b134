// Playing an item in a chosen service, launching its player for a waiting item, and find and
// play.

#include "playback/PlayerController.h"

#include "model/Album.h"
#include "model/MusicItem.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/PlaybackLogging.h"
#include "players/iTunesPlayer.h"
#include "players/PlayerApplications.h"
#include "players/PlayerLaunchNotifier.h"
#include "players/RdioPlayer.h"
#include "players/SpotifyPlayer.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"

namespace {

// The three services a play request can name, in the order find-and-play tries them.
constexpr MusicItemSourceType kPlayableServices[] = {MusicItemSourceType::iTunes, MusicItemSourceType::Spotify,
                                                     MusicItemSourceType::Rdio};

// The scripted player of a service; none for Pandora and AppleMusic.
std::optional<MusicPlayerType> playerKindOf(MusicItemSourceType service)
{
    switch (service) {
    case MusicItemSourceType::iTunes:
        return MusicPlayerType::iTunes;
    case MusicItemSourceType::Spotify:
        return MusicPlayerType::Spotify;
    case MusicItemSourceType::Rdio:
        return MusicPlayerType::Rdio;
    case MusicItemSourceType::Pandora:
    case MusicItemSourceType::AppleMusic:
        break;
    }
    return std::nullopt;
}

std::optional<MusicItemSourceType> serviceOf(MusicPlayerType kind)
{
    switch (kind) {
    case MusicPlayerType::iTunes:
        return MusicItemSourceType::iTunes;
    case MusicPlayerType::Spotify:
        return MusicItemSourceType::Spotify;
    case MusicPlayerType::Rdio:
        return MusicItemSourceType::Rdio;
    case MusicPlayerType::Remote:
    case MusicPlayerType::Pandora:
        break;
    }
    return std::nullopt;
}

bool offers(const MusicItem &item, MusicItemSourceType service)
{
    return item.sourceType().contains(MusicItemSource::toSourceSet(service));
}

// A new backend of the player kind, made without asking whether it runs: the launch notice
// said it does.
std::shared_ptr<MusicPlayer> makeBackend(MusicPlayerType kind)
{
    switch (kind) {
    case MusicPlayerType::iTunes:
        return std::make_shared<iTunesPlayer>();
    case MusicPlayerType::Spotify:
        return std::make_shared<SpotifyPlayer>();
    case MusicPlayerType::Rdio:
        return std::make_shared<RdioPlayer>();
    case MusicPlayerType::Remote:
    case MusicPlayerType::Pandora:
        break;
    }
    return nullptr;
}

enum class LaunchAlert { StartingUp, NotInstalled, NotAnswering };

// Only the constants, the name of the player started and what it is known to need make up
// these texts.
Alert launchAlert(MusicPlayerType kind, LaunchAlert which)
{
    const QString name = PlayerApplications::launchedName(kind);
    const QString start = PlayerApplications::atSentenceStart(name);
    Alert alert;
    alert.style = Alert::Style::Warning;
    switch (which) {
    case LaunchAlert::StartingUp:
        alert.title = start + QLatin1String(PlayerController::kPlayerNotRunningAlertTitle);
        alert.message = start + QLatin1String(PlayerController::kPlayerNotRunningAlertMessage);
        break;
    case LaunchAlert::NotInstalled:
        alert.title = start + QLatin1String(PlayerController::kPlayerNotInstalledAlertTitle);
        alert.message = QLatin1String(PlayerController::kPlayerNotInstalledAlertMessage) + name;
        break;
    case LaunchAlert::NotAnswering:
        alert.title = start + QLatin1String(PlayerController::kPlayerNotAnsweringAlertTitle);
        alert.message = start + QLatin1String(PlayerController::kPlayerNotAnsweringAlertMessage);
        if (const QString hint = PlayerApplications::unseenPlayerHint(kind); !hint.isEmpty())
            alert.message += QLatin1Char(' ') + hint;
        break;
    }
    return alert;
}

} // namespace

// ---- Playing an item in a chosen service ----------------------------------------------------

void PlayerController::playiTunesTrack(const std::shared_ptr<Track> &track, const LinkClient &requester,
                                       const QString &clientName)
{
    playInService(MusicItemSourceType::iTunes, track, false, requester, clientName);
}

void PlayerController::playSpotifyTrack(const std::shared_ptr<Track> &track, const LinkClient &requester,
                                        const QString &clientName)
{
    playInService(MusicItemSourceType::Spotify, track, false, requester, clientName);
}

void PlayerController::playRdioTrack(const std::shared_ptr<Track> &track, const LinkClient &requester,
                                     const QString &clientName)
{
    playInService(MusicItemSourceType::Rdio, track, false, requester, clientName);
}

void PlayerController::playiTunesAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester,
                                       const QString &clientName)
{
    playInService(MusicItemSourceType::iTunes, album, true, requester, clientName);
}

void PlayerController::playSpotifyAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester,
                                        const QString &clientName)
{
    playInService(MusicItemSourceType::Spotify, album, true, requester, clientName);
}

void PlayerController::playRdioAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester,
                                     const QString &clientName)
{
    playInService(MusicItemSourceType::Rdio, album, true, requester, clientName);
}

void PlayerController::playInService(MusicItemSourceType service, const std::shared_ptr<MusicItem> &item,
                                     bool isAlbum, const LinkClient &requester, const QString &clientName)
{
    const std::optional<MusicPlayerType> kind = playerKindOf(service);
    if (!item || !kind || !offers(*item, service))
        return;
    // A local song still waiting for the library is not played after this item.
    iTunesPlayer::dropWaitingPlay();
    if (m_activePlayer && m_activePlayer->type() == MusicPlayerType::Remote) {
        // The server plays it and answers through its own messages; nothing changes here.
        playWithRemotePlayer(service, item, isAlbum);
        return;
    }
    std::shared_ptr<MusicPlayer> backend = playerOfKind(*kind);
    // The local player followed is asked first whatever it opens (iTunesApp hands the songs
    // on when it cannot take them); one that quit since it was made is started again.
    if (const auto local = std::dynamic_pointer_cast<iTunesPlayer>(backend); local && !local->app().libraryPlayerRuns())
        backend.reset();
    if (!backend) {
        openPlayerAndPlayMusicItem(service, item, requester, clientName);
        return;
    }
    switchToPlayer(backend);
    // The backend the switch put in control plays the item: the bus is not asked again.
    const std::shared_ptr<MusicPlayer> inControl = activeIs(*kind) ? m_activePlayer : nullptr;
    if (isAlbum) {
        const auto album = std::static_pointer_cast<Album>(item);
        album->setPreferredSource(service);
        playAlbumOn(album, clientName, inControl);
    } else {
        const auto track = std::static_pointer_cast<Track>(item);
        track->setPreferredSource(service);
        playTrackOn(track, clientName, inControl);
    }
}

void PlayerController::playWithRemotePlayer(MusicItemSourceType service, const std::shared_ptr<MusicItem> &item,
                                            bool isAlbum)
{
    const std::shared_ptr<RemotePlayer> remote = std::dynamic_pointer_cast<RemotePlayer>(m_activePlayer);
    if (!remote)
        return;
    if (isAlbum) {
        const auto album = std::static_pointer_cast<Album>(item);
        switch (service) {
        case MusicItemSourceType::iTunes:
            return remote->playiTunesAlbum(album);
        case MusicItemSourceType::Spotify:
            return remote->playSpotifyAlbum(album);
        case MusicItemSourceType::Rdio:
            return remote->playRdioAlbum(album);
        default:
            return;
        }
    }
    const auto track = std::static_pointer_cast<Track>(item);
    switch (service) {
    case MusicItemSourceType::iTunes:
        return remote->playiTunesTrack(track);
    case MusicItemSourceType::Spotify:
        return remote->playSpotifyTrack(track);
    case MusicItemSourceType::Rdio:
        return remote->playRdioTrack(track);
    default:
        return;
    }
}

void PlayerController::playAlbum(const std::shared_ptr<Album> &album, const QString &clientName)
{
    playAlbumOn(album, clientName, nullptr);
}

void PlayerController::playTrack(const std::shared_ptr<Track> &track, const QString &clientName)
{
    playTrackOn(track, clientName, nullptr);
}

void PlayerController::playAlbumOn(const std::shared_ptr<Album> &album, const QString &clientName,
                                   std::shared_ptr<MusicPlayer> backend)
{
    if (!album || !album->preferredSource())
        return;
    iTunesPlayer::dropWaitingPlay();
    setCurrentAlbum(album);
    albumArtForPlayRequest();
    setRemoteClientName(clientName);
    showVolumeForPlayRequest();
    if (!backend)
        backend = backendOfService(*album->preferredSource());
    if (backend)
        backend->playAlbum(album);
    endLaunchRequest();
}

void PlayerController::playTrackOn(const std::shared_ptr<Track> &track, const QString &clientName,
                                   std::shared_ptr<MusicPlayer> backend)
{
    if (!track || !track->preferredSource())
        return;
    iTunesPlayer::dropWaitingPlay();
    albumArtForPlayRequest();
    setRemoteClientName(clientName);
    showVolumeForPlayRequest();
    if (!backend)
        backend = backendOfService(*track->preferredSource());
    if (backend)
        backend->playTrack(track);
    endLaunchRequest();
}

void PlayerController::showVolumeForPlayRequest()
{
    // Announced and sent to clients, not written to the player: the volume shown is the
    // player's own (read when it took control, followed since) or the user's, which the
    // player has already; written again it would only lower an amplified volume to 100 %,
    // or set one that was never read (the player had not answered).
    updateVolume();
    broadcastVolume();
}

std::shared_ptr<MusicPlayer> PlayerController::backendOfService(MusicItemSourceType service)
{
    const std::optional<MusicPlayerType> kind = playerKindOf(service);
    return kind ? playerOfKind(*kind) : nullptr;
}

// ---- Launching a player for a waiting item --------------------------------------------------

void PlayerController::openPlayerAndPlayMusicItem(MusicItemSourceType service,
                                                  const std::shared_ptr<MusicItem> &musicItem,
                                                  const LinkClient &requester, const QString &clientName)
{
    const std::optional<MusicPlayerType> kind = playerKindOf(service);
    if (!kind)
        return;
    const bool installed = PlayerApplications::isInstalled(*kind);
    const Alert alert = launchAlert(*kind, installed ? LaunchAlert::StartingUp : LaunchAlert::NotInstalled);
    // This request replaces the one before, whatever its stage: an alert of it still open here
    // closes (a double click shows one alert), a launch it left to the user's answer never
    // happens, and the item it left waiting is dropped.
    QObject *request = replaceLaunchRequest();

    // Started only after the requester was told, and only while this request is the last one.
    // A refused start is not reported at once: the item waits all the same, and for a local
    // player the wait for it to come onto the bus ends it. An application that runs already is
    // not started again: the item only waits for its player.
    auto launchStep = [this, kind = *kind, service, musicItem, requester, clientName](bool start) {
        if (m_stopped)
            return;
        m_pendingMusicItemAndPlayer = PendingMusicItem{musicItem, service, clientName};
        const quint64 launch = ++m_launchSteps;
        // The player came while the alert was open (started for a request this one replaced, or
        // by the user): no launch notice is coming, so it takes the item as after one.
        if (playerOfKind(kind)) {
            takeWaitingItem(service);
            return;
        }
        if (start)
            PlayerApplications::launch(kind, m_applicationLauncher);
        if (kind == MusicPlayerType::iTunes)
            runLater(kLocalPlayerLaunchTimeoutMs, [this, launch, requester] { giveUpLocalPlayerLaunch(launch, requester); });
    };

    // Quirk: Rhythmbox 3.4.6 owns its application's name (org.gnome.Rhythmbox3) and shows its
    // window 5 to 16 s before it owns its MPRIS name. Such a player runs, and is not called not
    // running: the item waits for it without an alert.
    if (installed && PlayerApplications::applicationRuns(*kind)) {
        qCInfo(lcPlayback) << "the player's application runs and is not on the bus yet; the item waits for it";
        launchStep(false);
        return;
    }

    if (requester.isNull()) {
        // Answered in a later turn, so the launch follows the user's "OK" and the main loop
        // (timers, player notices, link messages) keeps running while the alert is open.
        Alerts::showAsync(alert, request, [installed, launchStep = std::move(launchStep)](int) {
            if (installed)
                launchStep(true);
        });
        return;
    }
    alertRequester(alert, requester);
    if (installed)
        MainThread::post(request, [launchStep = std::move(launchStep)] { launchStep(true); });
}

QObject *PlayerController::replaceLaunchRequest()
{
    endLaunchRequest();
    m_launchRequest = std::make_unique<QObject>();
    return m_launchRequest.get();
}

void PlayerController::endLaunchRequest()
{
    m_launchRequest.reset();
    m_pendingMusicItemAndPlayer.reset();
}

void PlayerController::alertRequester(const Alert &alert, const LinkClient &requester)
{
    if (requester.isNull()) {
        // The alert of the launch request in place, closed with it.
        Alerts::showAsync(alert, m_launchRequest.get(), [](int) {});
        return;
    }
    SocketController::sharedController().broadcastAlertToClient(
        {{QLatin1String(RemoteKeys::kTitle), alert.title}, {QLatin1String(RemoteKeys::kMessage), alert.message}},
        requester);
}

void PlayerController::giveUpLocalPlayerLaunch(quint64 launch, const LinkClient &requester)
{
    // A later launch step owns the waiting item now (and its own wait), or the item played or
    // was replaced by a play request: nothing of this launch is left.
    if (launch != m_launchSteps || !m_pendingMusicItemAndPlayer
        || m_pendingMusicItemAndPlayer->type != MusicItemSourceType::iTunes)
        return;
    if (const std::shared_ptr<iTunesPlayer> local = itunesPlayer(); local && local->app().libraryPlayerRuns())
        return;
    qCInfo(lcPlayback) << "the started local player did not come onto the bus; its waiting item is given up";
    // Installed, and started: it does not answer. The alert takes the place of the request's.
    replaceLaunchRequest();
    alertRequester(launchAlert(MusicPlayerType::iTunes, LaunchAlert::NotAnswering), requester);
}

void PlayerController::launchedApp(const Notification &notification)
{
    if (!m_pendingMusicItemAndPlayer)
        return;
    const QVariant name = notification.userInfo.value(PlayerLaunchNotifier::kApplicationNameKey);
    if (name.typeId() != QMetaType::QString)
        return;
    const std::optional<MusicPlayerType> kind = MusicPlayerTypes::fromRawValue(name.toString());
    const std::optional<MusicItemSourceType> service = kind ? serviceOf(*kind) : std::nullopt;
    if (!service || m_pendingMusicItemAndPlayer->type != *service)
        return;
    takeWaitingItem(*service);
}

void PlayerController::takeWaitingItem(MusicItemSourceType service)
{
    switch (service) {
    case MusicItemSourceType::iTunes:
        finishPendingLaunch(service);
        break;
    case MusicItemSourceType::Spotify:
        runLater(kSpotifyLaunchDelayMs, [this] { finishPendingLaunch(MusicItemSourceType::Spotify); });
        break;
    case MusicItemSourceType::Rdio:
        runLater(kRdioLaunchDelayMs, [this] { finishPendingLaunch(MusicItemSourceType::Rdio); });
        break;
    default:
        break;
    }
}

void PlayerController::finishPendingLaunch(MusicItemSourceType service)
{
    // An item of another service queued during the delay keeps waiting for its own player:
    // handed to this one it would play nothing and be lost.
    if (!m_pendingMusicItemAndPlayer || m_pendingMusicItemAndPlayer->type != service)
        return;
    const PendingMusicItem pending = *m_pendingMusicItemAndPlayer;
    const auto album = std::dynamic_pointer_cast<Album>(pending.musicItem);
    const auto track = std::dynamic_pointer_cast<Track>(pending.musicItem);
    if (!album && !track)
        return;
    switchToPlayer(makeBackend(*playerKindOf(service)));
    if (album) {
        album->setPreferredSource(service);
        playAlbum(album, pending.clientName);
    } else {
        track->setPreferredSource(service);
        playTrack(track, pending.clientName);
    }
}

// ---- Find and play --------------------------------------------------------------------------

void PlayerController::findAndPlayTrack(const std::shared_ptr<Track> &track, bool remote, const QString &)
{
    findAndPlay(track, false, remote);
}

void PlayerController::findAndPlayAlbum(const std::shared_ptr<Album> &album, bool remote, const QString &)
{
    findAndPlay(album, true, remote);
}

void PlayerController::findAndPlay(const std::shared_ptr<MusicItem> &item, bool isAlbum, bool remote)
{
    if (!item)
        return;
    iTunesPlayer::dropWaitingPlay();
    // 1. This Mac controls another one: the server chooses with its own players.
    if (m_activePlayer && m_activePlayer->type() == MusicPlayerType::Remote) {
        if (isAlbum) {
            SocketController::sharedController().sendMessageToHost(
                RemoteActions::rawValue(RemoteAction::findAndPlayAlbum),
                {{QLatin1String(RemoteKeys::kAlbumDictionary), std::static_pointer_cast<Album>(item)->albumToDictionary(false)}});
        } else {
            SocketController::sharedController().sendMessageToHost(
                RemoteActions::rawValue(RemoteAction::findAndPlayTrack),
                {{QLatin1String(RemoteKeys::kTrackDictionary), std::static_pointer_cast<Track>(item)->trackToDictionary()}});
        }
        return;
    }

    const auto play = [&](MusicItemSourceType service) { playInService(service, item, isAlbum, {}, {}); };
    // 2. The player in control, when the item offers its service (Pandora passes).
    if (m_activePlayer) {
        if (const std::optional<MusicItemSourceType> service = serviceOf(m_activePlayer->type());
            service && offers(*item, *service)) {
            play(*service);
            return;
        }
    }
    // 3. A running player.
    for (const MusicItemSourceType service : kPlayableServices) {
        if (offers(*item, service) && playerOfKind(*playerKindOf(service))) {
            play(service);
            return;
        }
    }
    // 4. An enabled service, running or not: the launch path starts it or says it is missing.
    static constexpr const char *kEnableKeys[] = {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                                                  SettingsKeys::kEnableRdioKey};
    for (int i = 0; i < 3; ++i) {
        const MusicItemSourceType service = kPlayableServices[i];
        if (offers(*item, service) && UserDefaults::standard().boolForKey(QLatin1String(kEnableKeys[i]))) {
            play(service);
            return;
        }
    }
    // 5. Nothing fits. A linked client's request ends here without a word.
    if (remote)
        return;
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.title = isAlbum ? QStringLiteral("No players installed") : QStringLiteral("No players available");
    alert.message = QStringLiteral("We couldn't find a music player for this item.");
    Alerts::showAsync(alert, this, [](int) {});
}
