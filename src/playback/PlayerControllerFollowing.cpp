// Following the players (their notices, their processes) and telling the user what plays
// (status text, now-playing notification).

#include "playback/PlayerController.h"

#include "model/MusicItem.h"
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/ApplicationShell.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotification.h"
#include "players/iTunesPlayer.h"
#include "players/PlayerApplications.h"
#include "players/PlayerStateNotifier.h"
#include "players/SpotifyPlayer.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"

#include <QPointer>

namespace {

const QString kSpotifyAdPrefix = QStringLiteral("spotify:ad");

std::optional<MusicPlayerBundleID> bundleOf(MusicPlayerType kind)
{
    switch (kind) {
    case MusicPlayerType::iTunes:
        return MusicPlayerBundleID::iTunes;
    case MusicPlayerType::Spotify:
        return MusicPlayerBundleID::Spotify;
    case MusicPlayerType::Rdio:
        return MusicPlayerBundleID::Rdio;
    case MusicPlayerType::Remote:
    case MusicPlayerType::Pandora:
        break;
    }
    return std::nullopt;
}

// "Playing Notifications" counts as on only when it holds a Boolean true or a number other
// than 0; missing, or a value of another kind (a text "YES" included), is off.
bool playingNotificationsOn()
{
    return UserDefaults::standard().holdsOnSwitch(QLatin1String(SettingsKeys::kPlayingNotificationsKey));
}

} // namespace

// ---- Player notices -------------------------------------------------------------------------

void PlayerController::applicationBecameActive()
{
    updateVolume();
}

void PlayerController::iTunesStateChanged(const Notification &notification)
{
    // The announced song is kept by the backend in control, for a player whose own answer
    // lacks one; only when the notice is that player's own: the local player announced may be
    // another one by now (a video started in another player), which takes control below if it
    // plays, or not at all.
    if (const auto iTunes = std::dynamic_pointer_cast<iTunesPlayer>(m_activePlayer);
        iTunes && m_playerStateNotifier
        && m_playerStateNotifier->followedOwner(MusicPlayerBundleID::iTunes) == iTunes->app().mpris().ownerName())
        iTunes->trackChanged(notification);
    stateChanged(notification);
    followPlayer(MusicPlayerType::iTunes);
    noteStoppedPlayer(MusicPlayerType::iTunes, notification);
}

void PlayerController::spotifyStateChanged(const Notification &notification)
{
    stateChanged(notification);
    followPlayer(MusicPlayerType::Spotify);
    noteStoppedPlayer(MusicPlayerType::Spotify, notification);
}

void PlayerController::rdioStateChanged(const Notification &notification)
{
    stateChanged(notification);
    followPlayer(MusicPlayerType::Rdio);
    noteStoppedPlayer(MusicPlayerType::Rdio, notification);
}

void PlayerController::stateChanged(const Notification &)
{
    if (!m_activePlayer || m_activePlayer->type() != MusicPlayerType::Remote)
        return;
    // While the link to a server is being made, the remote player keeps control.
    SocketController &link = SocketController::sharedController();
    if (link.connecting())
        return;
    // A local player was used: this Mac stops controlling the other one. Leaving the link
    // drops the remote player already (the server-name observation runs inside the call and
    // may let a playing local player take control); then no player is in control, and the
    // notice decides who takes it.
    link.connectToSelf();
    setRemotePlayer(nullptr);
    setActivePlayer(nullptr);
}

void PlayerController::noteStoppedPlayer(MusicPlayerType kind, const Notification &notification)
{
    if (activeIs(kind)
        && notification.userInfo.value(PlayerStateNotifier::kPlayerStateKey).toString() == QLatin1String("Stopped"))
        m_lastOfferedSong.reset();
}

void PlayerController::followPlayer(MusicPlayerType kind)
{
    // Asked once: the backend tested is the one that takes control.
    const std::shared_ptr<MusicPlayer> player = playerOfKind(kind);
    if (player && player->isPlaying()) {
        switchToPlayer(player);
        updateAll();
        SearchController::sharedController().refreshRelatedArtists(false);
        if (activeIs(kind))
            m_volumeFollower.songOrStateChanged(m_volumeKnown);
        return;
    }
    if (!activeIs(kind))
        return;
    // The notice may be the last word of the player in control: it quit, or the kind's player
    // is another one now. The process check settles it, in whichever order the bus told of
    // the player's names, its connection and its state.
    if (m_followingProcess)
        checkProcessID();
    if (player && activeIs(kind)) {
        updateAll();
        m_volumeFollower.songOrStateChanged(m_volumeKnown);
    }
}

// ---- Process check --------------------------------------------------------------------------

void PlayerController::startProcessIDPolling()
{
    // A running check keeps its rhythm; without a player there is nothing to check.
    if (m_stopped || !m_activePlayer || m_followingProcess || m_processIDTimer)
        return;
    m_followingProcess = true;
    // Once, for a player that left before its bus name was followed (or whose backend was
    // made while it was absent); after that only its leaving calls for a check.
    armTimer(m_processIDTimer, kProcessIDPollIntervalMs, false, [this] {
        stopTimer(m_processIDTimer);
        checkProcessID();
    });
}

void PlayerController::stopProcessIDPolling()
{
    m_followingProcess = false;
    stopTimer(m_processIDTimer);
}

void PlayerController::activePlayerQuit()
{
    if (m_followingProcess)
        checkProcessID();
}

bool PlayerController::followAnnouncements()
{
    const QPointer<PlayerController> self(this);
    const std::weak_ptr<MusicPlayer> backend = m_activePlayer;
    // Each handler acts only while the backend that announces is the one in control.
    const auto whileInControl = [self, backend](void (PlayerController::*step)()) {
        return std::function<void()>([self, backend, step] {
            if (self && !self->m_stopped && self->m_activePlayer && self->m_activePlayer == backend.lock())
                (self.data()->*step)();
        });
    };
    const std::function<void()> volumeChanged = whileInControl(&PlayerController::volumeAnnounced);
    const std::function<void()> quit = whileInControl(&PlayerController::activePlayerQuit);
    const std::function<void()> answered = whileInControl(&PlayerController::activePlayerAnswered);
    const auto seeked = [self, backend](qint64 seconds) {
        if (self && !self->m_stopped && self->m_activePlayer && self->m_activePlayer == backend.lock())
            self->positionJumped(seconds);
    };
    return m_activePlayer->announceChanges({volumeChanged, seeked, quit, answered});
}

void PlayerController::activePlayerAnswered()
{
    // Its volume too, unless a change made here is still settling (as for its announcements);
    // linked clients, which got no volume while it was not known, get it now.
    const bool wasKnown = m_volumeKnown;
    const int before = m_currentVolume;
    if (!m_volumeKnown || m_volumeFollower.followsAnnouncements())
        adoptActivePlayerVolume();
    if (m_volumeKnown && (!wasKnown || m_currentVolume != before))
        broadcastVolume();
    updateAll();
}

void PlayerController::checkProcessID()
{
    if (!m_activePlayer) {
        setActivePlayer(nullptr);
        return;
    }
    const std::optional<MusicPlayerBundleID> bundle = bundleOf(m_activePlayer->type());
    if (!bundle) {
        // Pandora and the remote player have no process of their own to watch.
        stopProcessIDPolling();
        return;
    }
    const std::optional<qint32> processID = m_activePlayer->processID();
    if (processID && PlayerApplications::runsAsProcess(*bundle, *processID))
        return;
    // The player quit, or quit and started again as another process.
    setActivePlayer(nullptr);
}

// ---- Status text and now-playing notification -----------------------------------------------

void PlayerController::updateStatusItemString(const std::shared_ptr<Track> &track)
{
    ApplicationShell *shell = appDelegate();
    if (!shell || !track)
        return;
    if (track->artistName().isEmpty() || track->name().isEmpty())
        shell->updateStatusItemText(QStringLiteral(""));
    else
        shell->updateStatusItemText(track->artistName() + QStringLiteral(" - ") + track->name());
}

void PlayerController::postPlayingNotification(const std::shared_ptr<Track> &track)
{
    if (!track || !playingNotificationsOn() || playingSpotifyAdvertisement())
        return;
    if (track->artistName().isEmpty() || track->name().isEmpty() || track->albumName().isEmpty())
        return;
    // The same song as a new track object (a pause or a resume) is not announced again.
    OfferedSong song{track->id(), track->name(), track->artistName(), track->albumName()};
    if (m_lastOfferedSong == song)
        return;

    UserNotification notification;
    notification.userInfo.insert(QLatin1String(UserNotification::kTypeKey),
                                 QLatin1String(kPlayingNotificationType));
    notification.title = track->artistName();
    if (m_remoteClientName.isNull()) {
        notification.informativeText = track->albumName() + QLatin1Char('\n') + track->name();
    } else {
        // This Mac's own name is "you".
        const QVariant hostName = UserDefaults::standard().object(QLatin1String(SocketController::kHostNameKey));
        const bool ownName = hostName.typeId() == QMetaType::QString && hostName.toString() == m_remoteClientName;
        const QString requester = ownName ? QStringLiteral("you") : m_remoteClientName;
        notification.informativeText = track->name() + QStringLiteral("\nPlayed by ") + requester;
    }
    // The art usually follows a new track a moment later; only art already known to belong to
    // this album and artist goes with it.
    if (!MusicItem::isPlaceholderImage(m_currentAlbumArt) && m_currentAlbumArtDetails.albumName == track->albumName()
        && m_currentAlbumArtDetails.artistName == track->artistName())
        notification.contentImage = m_currentAlbumArt;

    if (ApplicationShell *shell = appDelegate()) {
        m_lastOfferedSong = std::move(song);
        shell->processUserNotification(notification);
    }
}

bool PlayerController::playingSpotifyAdvertisement() const
{
    if (!m_activePlayer || m_activePlayer->type() != MusicPlayerType::Spotify)
        return false;
    const std::shared_ptr<SpotifyPlayer> spotify = spotifyPlayer();
    if (!spotify)
        return false;
    const std::optional<QString> url = spotify->spotifyUrl();
    return url && url->startsWith(kSpotifyAdPrefix);
}
