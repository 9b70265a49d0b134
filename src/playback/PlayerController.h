#pragma once

// Playback: the controller that follows the player in use, carries out the user's playback
// commands, and mirrors the playing state to linked computers.

#include "model/ItemSourceType.h"
#include "model/MusicItemSourceType.h"
#include "model/RemoteAction.h"
#include "platform/LinkClient.h"
#include "playback/TrackPositionDisplayType.h"
#include "playback/VolumeFollower.h"
#include "players/MusicPlayer.h"
#include "players/MusicPlayerType.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Album;
struct Alert;
class ApplicationLauncher;
class ApplicationShell;
class MusicItem;
class PandoraController;
class PandoraItem;
class PandoraPlayer;
class PlayerLaunchNotifier;
class PlayerStateNotifier;
class PreparedLinkMessage;
class RdioPlayer;
class RemotePlayer;
class SpotifyPlayer;
class Timer;
class Track;
class iTunesPlayer;
struct Notification;

// The single playback controller: knows every player, keeps the one that commands go to
// (`activePlayer`), and keeps what plays on it - track, play state, volume, album art,
// Pandora thumbs and station, position - announcing each change to the views (notifications
// on the default NotificationCenter) and to linked clients (SocketController::broadcastMessage).
//
// One instance, made by sharedController() on the main thread and kept for the whole run.
// Everything runs on the main thread, except remotePlayer() and sharedRemotePlayer(), which
// the play-key and search queues read. Timers are Timers and delayed blocks
// MainThread::after on the current Scheduler, all with the controller as context; after
// killAllTimers() (the application quits) none of them starts again.
//
// A player is identified by its kind, never by its backend object: the iTunes, Spotify and
// Rdio accessors make a new backend on every access. Every assignment of `activePlayer`
// runs the change steps (polls, Pandora poll, remembered kind, state to linked clients, and,
// when another player or none takes the place of the one in control, a local song still
// waiting for the library dropped); the now-playing refreshes announce themselves on every
// call, changed or not.
//
// Public operations are Q_INVOKABLE and the fields Q_PROPERTYs, so both can be reached by
// name. Absent texts are null QStrings.
class PlayerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pandoraThumb READ pandoraThumb)
    Q_PROPERTY(QString pandoraStationName READ pandoraStationName WRITE setPandoraStationName)
    Q_PROPERTY(std::shared_ptr<MusicPlayer> activePlayer READ activePlayer)
    Q_PROPERTY(std::shared_ptr<RemotePlayer> remotePlayer READ remotePlayer)
    Q_PROPERTY(std::optional<MusicPlayerType> lastActivePlayerType READ lastActivePlayerType)
    Q_PROPERTY(bool muted READ muted WRITE setMuted)
    Q_PROPERTY(int oldVolume READ oldVolume WRITE setOldVolume)
    Q_PROPERTY(int currentVolume READ currentVolume WRITE setCurrentVolume)
    Q_PROPERTY(TrackPositionDisplayType trackPositionDisplayType READ trackPositionDisplayType
                   WRITE setTrackPositionDisplayType)
    Q_PROPERTY(double currentPlayerPosition READ currentPlayerPosition WRITE setCurrentPlayerPosition)
    Q_PROPERTY(double currentTrackDuration READ currentTrackDuration WRITE setCurrentTrackDuration)
    Q_PROPERTY(std::shared_ptr<Album> currentAlbum READ currentAlbum WRITE setCurrentAlbum)
    Q_PROPERTY(std::shared_ptr<Track> currentTrack READ currentTrack WRITE setCurrentTrack)
    Q_PROPERTY(qint64 currentPlayState READ currentPlayState WRITE setCurrentPlayState)
    Q_PROPERTY(QImage currentAlbumArt READ currentAlbumArt WRITE setCurrentAlbumArt)
    Q_PROPERTY(QString remoteClientName READ remoteClientName WRITE setRemoteClientName)

public:
    // Constants.
    static constexpr int kDefaultPlayerVolume = 50;
    static constexpr int kHotkeyVolumeIncreaseDecreaseValue = 1;
    // The launch alerts: the player's name as the user knows it (PlayerApplications::
    // displayName; at a sentence's start, atSentenceStart) with these texts. Not installed: no
    // such program is. Not answering: started, it never came onto the bus; what that player is
    // known to need follows the message (PlayerApplications::unseenPlayerHint).
    static constexpr char kPlayerNotRunningAlertTitle[] = " is not running";
    static constexpr char kPlayerNotRunningAlertMessage[] = " is starting up. This may take a few moments.";
    static constexpr char kPlayerNotInstalledAlertTitle[] = " is not installed";
    static constexpr char kPlayerNotInstalledAlertMessage[] = "Please install ";
    static constexpr char kPlayerNotAnsweringAlertTitle[] = " does not answer";
    static constexpr char kPlayerNotAnsweringAlertMessage[] = " was started but did not come up for Trovine to control it.";
    static constexpr int kMinPositionOverlay = 3;
    static constexpr double kPandoraPollInterval = 1.0;
    static constexpr double kPlayerPositionBroadcastInterval = 5.0;
    static constexpr double kPlayerPositionUpdateInterval = 0.5;
    // The volume poll of a player that may change its volume without a word, every 2.0 s; it
    // comes back this long after a volume change (VolumeFollower).
    static constexpr int kVolumePollIntervalMs = VolumeFollower::kPollIntervalMs;
    static constexpr int kVolumePollRestartDelayMs = VolumeFollower::kRestartDelayMs;
    // The first process check, 0.5 s after a player takes control (later ones follow its bus
    // name).
    static constexpr int kProcessIDPollIntervalMs = 500;
    // A launched Spotify or Rdio takes a waiting item this long after its launch notice
    // (iTunes at once).
    static constexpr int kSpotifyLaunchDelayMs = 3000;
    static constexpr int kRdioLaunchDelayMs = 5000;
    // A local player started for a waiting item that has not come onto the bus this long
    // after its start never will (its desktop entry runs something that exits, or a program
    // that is no MPRIS player, or one whose MPRIS support is off): the item is given up with
    // the not-answering alert. As long as the song hand-over gives the desktop's music player:
    // Quod Libet 4.5 took 5 to 7 s to own its bus name, Elisa 22.12 more than 3 s, more on a
    // busy machine.
    static constexpr int kLocalPlayerLaunchTimeoutMs = 20000;
    // A linked client's play/pause is announced this long after it was carried out.
    static constexpr int kRemoteToggleAnnouncementDelayMs = 1000;
    // The player of a new album is asked for its picture this long after the refresh: the
    // scripted players 1.0 s, Rdio 3.5 s, Pandora 5.0 s (twice), none at once.
    static constexpr int kScriptedPlayerArtDelayMs = 1000;
    static constexpr int kRdioArtDelayMs = 3500;
    static constexpr int kPandoraArtDelayMs = 5000;
    // The alert of a Pandora play request while the web player is not signed in; a linked
    // client's request gets the remote message.
    static constexpr char kPandoraNotReadyTitle[] = "Pandora not ready";
    static constexpr char kPandoraNotReadyMessage[] =
        "Pandora is still loading or you need to log into your account under Trovine Settings > Pandora";
    static constexpr char kPandoraNotReadyRemoteMessage[] =
        "Pandora is still loading or you need to log into your account under Trovine Settings > Pandora on your "
        "remote computer.";

    // Notifications the controller posts (no user info unless said).
    static constexpr char kNewTrackInfoAvailableNotification[] = "NewTrackInfoAvailable";
    static constexpr char kNewPlayStateAvailableNotification[] = "NewPlayStateAvailable";
    static constexpr char kUpdateStatusItemFrameNotification[] = "UpdateStatusItemFrame";
    static constexpr char kNewAlbumArtAvailableNotification[] = "NewAlbumArtAvailable";
    static constexpr char kNewPandoraStationAvailableNotification[] = "NewPandoraStationAvailable";
    static constexpr char kAvailableSourcesChangedNotification[] = "AvailableSourcesChanged";
    static constexpr char kTrackPositionUpdatedNotification[] = "TrackPositionUpdated";
    // User info {kVolumeKey: currentVolume}; the mute hotkey posts it once more without.
    static constexpr char kNewVolumeInfoAvailableNotification[] = "NewVolumeInfoAvailable";
    static constexpr char kVolumeKey[] = "Volume";

    // The user info "type" (UserNotification::kTypeKey) of the now-playing notification; the
    // shell holds such notifications back while "Playing Notifications" is off.
    static constexpr char kPlayingNotificationType[] = "Playing Notification";

    // The link client's property the controller observes, and the key of the new value in
    // the change record handed to observeValueForKeyPath().
    static constexpr char kCurrentServerNameKeyPath[] = "currentServerName";
    static constexpr char kKeyValueChangeNewKey[] = "new";

    // The album and artist the shown album art belongs to.
    struct AlbumArtDetails {
        QString albumName;
        QString artistName;
    };

    // An item that waits for its player application to finish launching: the item (a track
    // or an album), the service to play it in, and the linked client that asked for it.
    struct PendingMusicItem {
        std::shared_ptr<MusicItem> musicItem;
        MusicItemSourceType type = MusicItemSourceType::iTunes;
        QString clientName;
    };

    // The single controller. The first call makes it on the main thread, publishes it and
    // only then chooses the first player and subscribes to the player notices, so a read of
    // the controller during that set-up (an observer of a notification posted there) gets
    // this instance. A first call from another thread hands the making to the main thread
    // and waits for it; readers of the remote player on queues use sharedRemotePlayer().
    static PlayerController &sharedController();
    // The single controller when it has been made, else null; never makes it. Any thread.
    static PlayerController *sharedControllerIfMade();
    // The remote player of the single controller; none while the controller has not been
    // made (it is not made here). Any thread.
    static std::shared_ptr<RemotePlayer> sharedRemotePlayer();

    ~PlayerController() override;

    // ---- Fields -------------------------------------------------------------------------
    // The shell that shows the status text and the user notifications: the running
    // application's, null without one (then nothing is shown).
    ApplicationShell *appDelegate() const;

    // The timers, null while stopped.
    const Timer *volumeTimer() const { return m_volumeFollower.timer(); }
    // The player's own volume changes are adopted: announced by it, or polled.
    bool followsVolume() const { return m_volumeFollower.follows(); }
    // The MPRIS player in control was found to change its volume without announcing it, and so
    // has it polled while in control (VolumeFollower::foundSilent()).
    bool volumeUnannounced() const { return m_volumeFollower.foundSilent(); }
    // The player in control is watched for its process leaving: its bus name, or the first
    // check still to come.
    bool followsProcess() const { return m_followingProcess || m_processIDTimer; }
    const Timer *processIDTimer() const { return m_processIDTimer.get(); }
    const Timer *pandoraTimer() const { return m_pandoraTimer.get(); }
    const Timer *playerPositionTimer() const { return m_playerPositionTimer.get(); }
    const Timer *playerPositionBroadcastTimer() const { return m_playerPositionBroadcastTimer.get(); }
    const Timer *forceSyncTimer() const { return m_forceSyncTimer.get(); }

    int pandoraThumb() const { return m_pandoraThumb; }
    void setPandoraThumb(int thumb) { m_pandoraThumb = thumb; }
    // Every assignment, an equal value and none included, posts "NewPandoraStationAvailable".
    QString pandoraStationName() const { return m_pandoraStationName; }
    void setPandoraStationName(const QString &name);

    std::shared_ptr<MusicPlayer> activePlayer() const { return m_activePlayer; }
    // Any thread.
    std::shared_ptr<RemotePlayer> remotePlayer() const;
    void setRemotePlayer(std::shared_ptr<RemotePlayer> player);

    std::optional<MusicPlayerType> lastActivePlayerType() const { return m_lastActivePlayerType; }
    const std::optional<PendingMusicItem> &pendingMusicItemAndPlayer() const { return m_pendingMusicItemAndPlayer; }
    void setPendingMusicItemAndPlayer(std::optional<PendingMusicItem> pending)
    {
        m_pendingMusicItemAndPlayer = std::move(pending);
    }

    bool muted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    int oldVolume() const { return m_oldVolume; }
    void setOldVolume(int volume) { m_oldVolume = volume; }
    // Every assignment sets `muted` to whether the volume is 0; nothing is announced.
    int currentVolume() const { return m_currentVolume; }
    void setCurrentVolume(int volume);
    // Whether `currentVolume` is a volume the player gave or the user chose: false while a
    // local player in control has told no volume (it has not answered yet, or gave none:
    // Mpris::volume), when no step, mute or poll starts from it and `muted` is false.
    bool volumeKnown() const { return m_volumeKnown; }
    // Whether the views show the volume (the knob, the mute state): a player is in control and
    // its volume is known. With no player the defaults stand for the link and the commands as
    // they always did, but are no volume of anyone's to show.
    bool volumeShown() const { return m_activePlayer && m_volumeKnown; }

    TrackPositionDisplayType trackPositionDisplayType() const { return m_trackPositionDisplayType; }
    void setTrackPositionDisplayType(TrackPositionDisplayType type) { m_trackPositionDisplayType = type; }
    // Every assignment, an equal value included, posts "TrackPositionUpdated".
    double currentPlayerPosition() const { return m_currentPlayerPosition; }
    void setCurrentPlayerPosition(double seconds);
    double currentTrackDuration() const { return m_currentTrackDuration; }
    void setCurrentTrackDuration(double seconds) { m_currentTrackDuration = seconds; }

    std::shared_ptr<Album> currentAlbum() const { return m_currentAlbum; }
    void setCurrentAlbum(std::shared_ptr<Album> album) { m_currentAlbum = std::move(album); }

    // The track now playing. Assigning a track first reports it as started when a local
    // player plays it (DataReporter), then, unless it is the very object already held, sets
    // the status text and offers the now-playing notification; assigning none forgets the
    // album-art details and `currentAlbum`.
    std::shared_ptr<Track> currentTrack() const { return m_currentTrack; }
    void setCurrentTrack(std::shared_ptr<Track> track);

    // 0 playing, any other value not. Assigning 1 stops the position timers.
    qint64 currentPlayState() const { return m_currentPlayState; }
    void setCurrentPlayState(qint64 state);

    AlbumArtDetails currentAlbumArtDetails() const { return m_currentAlbumArtDetails; }
    void setCurrentAlbumArtDetails(const AlbumArtDetails &details) { m_currentAlbumArtDetails = details; }
    // Every assignment, the same image included, mirrors the art to linked clients and posts
    // "NewAlbumArtAvailable". Starts as the shared placeholder art.
    QImage currentAlbumArt() const { return m_currentAlbumArt; }
    void setCurrentAlbumArt(const QImage &image);

    QString remoteClientName() const { return m_remoteClientName; }
    void setRemoteClientName(const QString &name) { m_remoteClientName = name; }

    // The Pandora bridge every Pandora check asks: the run's single bridge once it has been
    // made, unless one was set here (tests set a signed-in bridge of their own before the
    // first Pandora use). A bridge never made is not ready; the controller never makes it.
    PandoraController *pandoraBridge() const;
    void setPandoraBridge(PandoraController *bridge);

    // ---- Lifecycle ----------------------------------------------------------------------
    // Follows the application's activation, the iTunes and Spotify player notices and the
    // launch notices of the players (PlayerStateNotifier, PlayerLaunchNotifier, both
    // started here). Called once, by init().
    void registerForNotifications();
    // Stops every timer of the controller; from then on no timer or delayed block of the
    // controller starts, asks a player or sends a message. Safe to call again.
    Q_INVOKABLE void killAllTimers();

    // ---- Backend access and start-up choice ---------------------------------------------
    // A new backend on every access while that player runs (its configured MPRIS bus name
    // has an owner), else none.
    std::shared_ptr<iTunesPlayer> itunesPlayer() const;
    std::shared_ptr<SpotifyPlayer> spotifyPlayer() const;
    std::shared_ptr<RdioPlayer> rdioPlayer() const;
    // The one Pandora backend while the bridge is signed in, else none. Made on first need.
    std::shared_ptr<PandoraPlayer> pandoraPlayer();
    // The backend a kind's accessor answers with (`remotePlayer` for Remote).
    std::shared_ptr<MusicPlayer> playerOfKind(MusicPlayerType kind);
    // Chooses the first active player: a playing one (iTunes, Spotify, Rdio), else the last
    // used kind when it runs, else the first running of Spotify, iTunes, Rdio; a choice
    // queues one full refresh on the main queue.
    Q_INVOKABLE void setupMusicPlayers();

    // ---- Switching the active player ----------------------------------------------------
    // Asks that the kind of `player` take control (see the change steps in the source).
    Q_INVOKABLE void switchToPlayer(std::shared_ptr<MusicPlayer> player);
    // The link client's server name changed: `change` holds the new value under
    // kKeyValueChangeNewKey. A non-empty text makes a new remote player take control; an
    // empty text, a missing value or one that is not a text drops the remote player and the
    // active one and lets setupMusicPlayers() choose again. Other key paths are ignored.
    // Called synchronously by the link client on every assignment of its server name.
    Q_INVOKABLE void observeValueForKeyPath(const QString &keyPath, QObject *object, const QVariantMap &change);

    // ---- Now-playing refresh ------------------------------------------------------------
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void updateTrackInfo();
    Q_INVOKABLE void updatePlayState(bool keepState = false);
    Q_INVOKABLE void clearCurrentTrackData();

    // ---- Following the players ----------------------------------------------------------
    // The iTunes and Spotify notices (PlayerStateNotifier): a player that plays takes
    // control and the now-playing state is read again; a notice of the player in control
    // refreshes it. A local notice while this Mac controls another one ends that control,
    // unless the link is still being made. rdioStateChanged() follows the same rule for Rdio,
    // but no notice reaches it: no Rdio player announces its changes here.
    Q_INVOKABLE void applicationBecameActive();
    void iTunesStateChanged(const Notification &notification);
    void spotifyStateChanged(const Notification &notification);
    void rdioStateChanged(const Notification &notification);
    void stateChanged(const Notification &notification);
    // A player application launched (PlayerLaunchNotifier: its bus name got an owner). When
    // the waiting item is for that player, the player takes control and plays it: iTunes at
    // once, Spotify kSpotifyLaunchDelayMs and Rdio kRdioLaunchDelayMs later, provided the item
    // waiting then is still for that player. Any other notice changes nothing.
    void launchedApp(const Notification &notification);
    // While a scripted player is in control, the owner of its bus name must still be the
    // process it was made for (asked of the bus, never of the player), else no player is in
    // control any more. Checked 0.5 s after the player took control, each time the process
    // it was made for gives up the name or leaves the bus (the bus tells), and at each notice
    // of its kind that does not hand control to a playing player (the last notice of a player
    // that quit may come before or after the bus's word, and a player may give up one of its
    // names before the other); never on a clock: a player at rest wakes nothing here.
    Q_INVOKABLE void startProcessIDPolling();
    Q_INVOKABLE void checkProcessID();
    Q_INVOKABLE void stopProcessIDPolling();

    // ---- Transport ----------------------------------------------------------------------
    // Each command, here or a linked client's, first drops a local song still waiting for the
    // library (iTunesPlayer::dropWaitingPlay), with or without a player in control.
    //
    // Skips on the player in control; nothing else changes here (the new track comes back
    // through the player's notice or the server's message).
    Q_INVOKABLE void previousTrack();
    Q_INVOKABLE void nextTrack();
    // Toggles the player in control and stores the inverse of the state it had, at once. A
    // toggle made here is announced at once and checked against the player kForceSyncTime
    // later (a later toggle replaces the check); a linked client's toggle (`fromRemote`) is
    // announced once, 1.0 s later, without a check.
    Q_INVOKABLE void playPause(bool fromRemote = false);

    // ---- Volume and mute ----------------------------------------------------------------
    // The one way to change the volume: clamped to 0..100, stored (a volume of 0 with nothing
    // remembered remembers kDefaultPlayerVolume for the next unmute), set on the player in
    // control, announced ("NewVolumeInfoAvailable") and sent to linked clients ("setVolume"
    // {"volume"}); the volume poll stops and, unless the remote player is in control, comes
    // back kVolumePollRestartDelayMs later.
    Q_INVOKABLE void setVolume(int volume);
    Q_INVOKABLE void updateVolume();
    Q_INVOKABLE void broadcastVolume();
    Q_INVOKABLE void increaseVolume();
    Q_INVOKABLE void decreaseVolume();
    Q_INVOKABLE void toggleMuteHotkey();
    // `volume` is the volume as the caller sees it: not 0 mutes (remembering it), 0 unmutes
    // to the remembered volume.
    Q_INVOKABLE void toggleMute(int volume);
    // While a backend is active, its own volume changes are adopted: each one it announces
    // (an MPRIS player's PropertiesChanged), or by a repeating 2.0 s poll, unless one runs,
    // for a backend that announces nothing and for an MPRIS player found to change its volume
    // without a word (volumeUnannounced()). The follower (VolumeFollower), told each event
    // here, decides when the player is asked; checkActivePlayerVolume() adopts what it gives.
    Q_INVOKABLE void startVolumePolling() { m_volumeFollower.start(); }
    Q_INVOKABLE void stopVolumePolling() { m_volumeFollower.stop(); }

    // ---- Status text and now-playing notification ---------------------------------------
    // "<artist> - <title>" to the shell's status item; the empty text when either is empty.
    void updateStatusItemString(const std::shared_ptr<Track> &track);
    // While "Playing Notifications" holds true, offers the shell a notification naming the
    // track (artist as the title; album and title, or title and the linked Mac that asked for
    // it, as the text), with the shown album art when it belongs to the track. Nothing for a
    // Spotify advertisement or a track without artist, title or album, and nothing for the
    // song last offered (same id, title, artist and album) until the current track is
    // cleared, the player reports no track or stops, or another player takes control: the
    // backends build a new track at every read, so each pause and resume of one song brings
    // a new track object.
    void postPlayingNotification(const std::shared_ptr<Track> &track);

    // ---- Album art ----------------------------------------------------------------------
    // For a new album or artist of the current track (canonically equivalent spellings are
    // the same), or a new address the player gives for its song's picture (mpris:artUrl; `force`
    // skips the test): the placeholder at once, then, after the active player's delay, the
    // player's own picture, else that of the song's local file (embedded, else a cover beside
    // it, as the search results show it; read off the main thread), else the catalogue
    // look-ups (Spotify by the playing address, Pandora a second try, then the iTunes
    // store). A picture that comes back after the album, the artist or the picture's address
    // moved on is dropped. With the remote player in control only the placeholder: the
    // server sends its picture.
    Q_INVOKABLE void updateAlbumArt(bool force = false);
    // A look-up's picture: adopted only while the current track is of `albumName` and the
    // placeholder is shown. The track and artist names are not used.
    Q_INVOKABLE void replaceAlbumArt(const QImage &image, const QString &trackName, const QString &artistName,
                                     const QString &albumName);

    // ---- Playing an item ----------------------------------------------------------------
    // A request names the requester: the linked client that sent it (empty for a request made
    // on this Mac; an alert about it goes back to that client only) and that client's name
    // (null for none; it becomes `remoteClientName` once the item plays). Every request,
    // whatever it asks for, drops a local song still waiting for the library
    // (iTunesPlayer::dropWaitingPlay): only the item asked for last plays.
    //
    // Plays the item in that service: nothing when the item does not offer the service; while
    // the remote player is in control, one "playTrack" / "playAlbum" to the server and nothing
    // here; when the service's player runs, it takes control and plays the item
    // (playTrack() / playAlbum() with the item's preferred source set to the service); else
    // the launch path (openPlayerAndPlayMusicItem()).
    void playiTunesTrack(const std::shared_ptr<Track> &track, const LinkClient &requester = {},
                         const QString &clientName = {});
    void playRdioTrack(const std::shared_ptr<Track> &track, const LinkClient &requester = {},
                       const QString &clientName = {});
    void playSpotifyTrack(const std::shared_ptr<Track> &track, const LinkClient &requester = {},
                          const QString &clientName = {});
    void playiTunesAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester = {},
                         const QString &clientName = {});
    void playRdioAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester = {},
                       const QString &clientName = {});
    void playSpotifyAlbum(const std::shared_ptr<Album> &album, const LinkClient &requester = {},
                          const QString &clientName = {});
    // The service's player does not run. Tells the requester (an alert here, or "showAlert" to
    // the linked client) that it is starting up, or that it is not installed; when installed,
    // once the alert here is answered (at once for a client), starts it and keeps the item
    // waiting for it. A player that came meanwhile is not started again: it takes the item as
    // after its launch notice. Alerts here never hold up the main loop. Pandora and
    // AppleMusic: nothing. A local player (iTunes) still absent from the bus
    // kLocalPlayerLaunchTimeoutMs after its start gives the item up, and the requester gets
    // the not-answering alert, once.
    //
    // Only the last such request counts: each replaces the one before, whatever its stage. Of
    // the one before, an alert still open here closes, a start still waiting for the user's
    // answer never comes and the item waiting is dropped. So one alert at most is open here for
    // these requests, and none once its request is gone: replaced, played (by its player or by a
    // later request that plays at once: playAlbum(), playTrack()) or given up, when the alert
    // saying so takes its place.
    void openPlayerAndPlayMusicItem(MusicItemSourceType service, const std::shared_ptr<MusicItem> &musicItem,
                                    const LinkClient &requester = {}, const QString &clientName = {});
    // The last step of a play request: the placeholder art, `remoteClientName` = clientName,
    // the volume applied again, the item handed to the backend of its preferred source (none
    // for Pandora, AppleMusic or a player gone meanwhile) and the launch request ended (its
    // waiting item dropped, its alert here closed). An item without a preferred source:
    // nothing at all.
    void playAlbum(const std::shared_ptr<Album> &album, const QString &clientName = {});
    void playTrack(const std::shared_ptr<Track> &track, const QString &clientName = {});
    // Plays the item in the best player: the linked server's choice while the remote player
    // is in control ("findAndPlayTrack" / "findAndPlayAlbum"), else the player in control,
    // a running one, an enabled one (iTunes, Spotify, Rdio in that order) that the item
    // offers. None fits: an alert here, nothing for a linked client's request (`remote`).
    // The play request it makes names no requester.
    void findAndPlayTrack(const std::shared_ptr<Track> &track, bool remote = false, const QString &clientName = {});
    void findAndPlayAlbum(const std::shared_ptr<Album> &album, bool remote = false, const QString &clientName = {});
    // Starts the player applications of the launch path; null (the default) starts them as
    // detached processes. Not owned.
    void setApplicationLauncher(ApplicationLauncher *launcher) { m_applicationLauncher = launcher; }

    // ---- Pandora ------------------------------------------------------------------------
    // One tick of the 1.0 s poll while Pandora is in control: play state, track (and art),
    // volume, station, thumbs, each refreshed, announced and sent to linked clients only when
    // it changed; then the page's still-listening prompt is answered. The page's values come
    // from the bridge's latest readings, so a tick sees values one poll old.
    Q_INVOKABLE void checkPandoraState();
    // Plays a Pandora item (a station started from it) or a saved station: on the linked
    // server while the remote player is in control; else Pandora takes control and plays it,
    // with its poll started afresh. Not signed in: "Pandora not ready" here, or to the
    // requesting client; a Pandora in control keeps its poll.
    void playPandoraItem(const PandoraItem &item, const LinkClient &requester = {}, const QString &clientName = {});
    void playPandoraStation(const PandoraItem &item, const LinkClient &requester = {},
                            const QString &clientName = {});
    // Press the page's thumbs button (Pandora in control) or ask the linked server to;
    // nothing is announced until the mark is read back.
    Q_INVOKABLE void setPandoraThumbsUp();
    Q_INVOKABLE void setPandoraThumbsDown();
    // Pandora in control and signed in: a mark other than `pandoraThumb` is kept, posted
    // ("PandoraThumbsUpdated" {"thumbType"}) and sent ("pandoraThumbsUpdated" {"thumb"}).
    Q_INVOKABLE void updatePandoraThumbs();

    // ---- Track position -----------------------------------------------------------------
    // A linked server's position comes in its messages (remoteStateChange() and the others).
    // A local player's is kept by a clock here, for the views that show it:
    //   - read (its Position and its track's length) at every refresh of the play state (each
    //     track or state change, updatePlayState()) and when a view that shows the position
    //     comes on screen;
    //   - set to the position a jump announcement carries (MPRIS Seeked), without asking the
    //     player, whose Position may still be the old one then;
    //   - while the player plays (`currentPlayState` 0) and a view that shows it is on screen,
    //     the position last read or jumped to plus the scheduler's time gone by since, stored
    //     (and so announced) once per whole second it reaches, by one timer
    //     (`playerPositionTimer`) due when the next second is: the views show whole seconds,
    //     and every wake-up of a desktop program costs power. At the track's length it stops.
    // With no such view on screen nothing is read or counted: no timer runs for a view that
    // is not shown. The position is not broadcast: clients follow their server's messages.
    //
    // A view that shows the position says whether it is on screen each time that changes;
    // `view` only tells the views apart (a destroyed view counts as hidden). Those views show
    // the volume too: a view coming on screen has the volume of the local player in control
    // read again (an MPRIS player asked, its answer adopted as its announced change would be).
    void setPositionShown(QObject *view, bool shown);
    bool positionShown() const { return !m_positionViews.isEmpty(); }
    // One step: kPlayerPositionUpdateInterval more, at most the duration. A linked server's
    // position takes one after each report (the local clock counts elapsed time instead).
    Q_INVOKABLE void localUpdatePlayerPosition();
    // Ellapsed <-> Remaining; nothing is posted.
    Q_INVOKABLE void togglePlayerPositionType();
    // "mm:ss" played, or "-mm:ss" left; the minutes grow past two digits, never an hour
    // field, never a negative part. "--:--" while the position is not known (positionKnown()).
    Q_INVOKABLE QString currentPlayerPositionString() const;
    static constexpr char kUnknownPositionText[] = "--:--";
    // False while the local player in control has not told its position: it has not answered
    // yet, or its position read got no answer (asked again with its state: MprisPlayer).
    bool positionKnown() const { return m_positionKnown; }
    // The active player's duration and position adopted (the position only when it drifted
    // more than kMinPositionOverlay) and sent to linked clients ("playerPosition").
    Q_INVOKABLE void checkPlayerPosition();

    // ---- iTunes rating ------------------------------------------------------------------
    // The rating (0..100) of the local-library player's current track while it is in
    // control; none otherwise.
    std::optional<int> getiTunesRating();
    // Clamped to 0..100. The local-library player in control: the rating goes to it, and
    // linked clients get the rating it holds afterwards ("itunesRatingUpdated"); nothing
    // goes out when the player is gone. The remote player in control: the server is asked.
    Q_INVOKABLE void setiTunesRating(int rating);
    // Whether a rating set now would be kept, for the stars to take clicks: the local-library
    // player in control when it can store one (an MPRIS player cannot), or a linked server in
    // control, which decides and answers with the rating it holds. False with any other
    // player or none.
    bool canSetiTunesRating();

    // ---- Linked clients and a linked server ---------------------------------------------
    // The whole state for a client that just linked (`client`) or for every client (null),
    // queued on the main thread and read when it runs: "setVolume", "playBackStateChanged"
    // (always to every client), "trackChanged" (with the Pandora station and the iTunes
    // rating), "albumArtChanged". A client gone before then gets nothing, nor do the others
    // in its place.
    void broadcastAllStates(const std::optional<LinkClient> &client);
    // "albumArtChanged" in its place at once. The picture is encoded once per change of the
    // art, off the main thread, and only once a client is connected; every message reuses
    // those bytes, and one sent before they are ready goes out (with what follows it) once
    // they are.
    void broadcastAlbumArt(const std::optional<LinkClient> &client);
    // The longest side of a picture sent to clients.
    static constexpr int kMaxSentArtSide = 1024;

    // A linked server's messages, mirrored into the remote player in control and the
    // controller's state, with the notifications a local player's change raises. Each takes
    // effect only while the remote player is in control; a message lacking a value it needs
    // is ignored as a whole.
    Q_INVOKABLE void remoteStateChange(const QVariantMap &payload);
    Q_INVOKABLE void remotePlayBackStateChanged(const QVariantMap &payload);
    // The server's position: adopted with a new duration, or when it drifted more than
    // kMinPositionOverlay from the one stepped here.
    Q_INVOKABLE void remotePlayerPositionUpdate(const QVariantMap &payload);
    Q_INVOKABLE void remoteAlbumArtChanged(const QVariantMap &payload);
    // The server's services changed: "AvailableSourcesChanged" and the search results
    // cleared when any flag changed.
    Q_INVOKABLE void remoteSourceChanged(const QVariantMap &payload);
    // "setVolume" in the role the link found: `fromServer` the server's volume mirrored on
    // this client; else a client's request carried out on this Mac's player (and sent back to
    // every client). The one-argument form takes the role from the player in control.
    Q_INVOKABLE void remoteVolumeChanged(const QVariantMap &payload, bool fromServer);
    Q_INVOKABLE void remoteVolumeChanged(const QVariantMap &payload);
    // The services to offer play buttons for: the server's while the remote player is in
    // control, else the enabled local ones; never Pandora.
    ItemSourceType availableSources() const;

protected:
    // Stores the first value of every field; announces nothing. Only sharedController()
    // makes the controller of the run.
    explicit PlayerController(QObject *parent = nullptr);
    // The set-up after the controller is in place: setupMusicPlayers(), then
    // registerForNotifications().
    void init();

private:
    // Every assignment of `activePlayer` runs the change steps with the previous value.
    void setActivePlayer(std::shared_ptr<MusicPlayer> player);
    void activePlayerChanged(const std::shared_ptr<MusicPlayer> &old);
    // Chosen at start: the backend of `kind` made active, and one refresh queued.
    void makeActiveAndQueueRefresh(std::shared_ptr<MusicPlayer> player);
    void pandoraPollOff();
    void restartPandoraPoll();

    // The local clock after a change: stopped unless a local player plays while a view
    // shows the position; `read` reads the player first (and the clock counts from then).
    void followLocalPosition(bool read);
    // The player announced a jump of its position, to `seconds`.
    void positionJumped(qint64 seconds);
    void killPlayerPositionTimer();
    void killPlayerPositionBroadcastTimer();
    // The local clock counts from the position stored now: its timer is set for the next
    // whole second (none at the track's length).
    void startPlayerPositionTimer();
    // The local clock's timer is due: the position it has reached is stored.
    void localClockTick();
    void startPlayerPositionBroadcastTimer();
    // The volume of the player in control read and adopted (changeVolume() without writing
    // it back) when it differs from the one shown or that is not known: the follower's read.
    void checkActivePlayerVolume();
    // A step, a mute or an unmute may start from the volume shown: true when it is known; else
    // the player in control is asked for its volume once more (which comes, when it gives one,
    // as its announced change), and nothing may be written now.
    bool volumeToStepFrom();
    // The volume shown is none the player gave: not known, not muted. False when it was not
    // known before either.
    bool forgetVolume();
    // The volume of a player taking control, as it gives it: shown at once, so that neither
    // the views nor a step up or down start from a volume the player never had.
    void adoptActivePlayerVolume();
    // Hands the active backend the handlers of what it announces (volume, seek, quit); each
    // acts only while that backend is still the one in control. Answers whether it announces.
    bool followAnnouncements();
    // The player in control announced its volume: VolumeFollower::announced().
    void volumeAnnounced();
    void activePlayerQuit();
    // The player in control answered what it had not answered in time: everything shown of it
    // is read again, at once.
    void activePlayerAnswered();
    // Another player takes control: what was shown of the one before (its song, clock and
    // volume) is not this one's, and goes before anything of the new one is read.
    void forgetNowPlaying();
    // An MPRIS player (iTunes, Spotify, Rdio) is in control.
    bool scriptedPlayerActive() const;
    // setVolume(); `writeToPlayer` false when the value was just read from the player in
    // control (MPRIS volumes above 1.0 read as 100, so writing it back would lower them).
    void changeVolume(int volume, bool writeToPlayer);
    // The notice of a player of `kind`, after the link rule.
    void followPlayer(MusicPlayerType kind);
    // After the refresh of a notice that the player in control stopped: its song counts as
    // cleared, so playing it again is announced again.
    void noteStoppedPlayer(MusicPlayerType kind, const Notification &notification);
    // The Spotify backend is in control and Spotify plays an advertisement. Spotify gone
    // since it took control leaves no address to test: no advertisement.
    bool playingSpotifyAdvertisement() const;
    void forceSyncState();
    // The service route of the six play requests (`isAlbum`: the item is an Album).
    void playInService(MusicItemSourceType service, const std::shared_ptr<MusicItem> &item, bool isAlbum,
                       const LinkClient &requester, const QString &clientName);
    void playWithRemotePlayer(MusicItemSourceType service, const std::shared_ptr<MusicItem> &item, bool isAlbum);
    // playAlbum() / playTrack() on `backend`, or, when null, on the running player of the
    // item's preferred source (none for Pandora, AppleMusic or a player gone).
    void playAlbumOn(const std::shared_ptr<Album> &album, const QString &clientName,
                     std::shared_ptr<MusicPlayer> backend);
    void playTrackOn(const std::shared_ptr<Track> &track, const QString &clientName,
                     std::shared_ptr<MusicPlayer> backend);
    std::shared_ptr<MusicPlayer> backendOfService(MusicItemSourceType service);
    // The volume of a play request: announced and sent, never written.
    void showVolumeForPlayRequest();
    // The last step of the launch path, for the launched player of `service`.
    void finishPendingLaunch(MusicItemSourceType service);
    // The player of `service` has come for the waiting item: it takes it at once (iTunes) or
    // after its launch delay (Spotify, Rdio).
    void takeWaitingItem(MusicItemSourceType service);
    // Ends the launch request in place (endLaunchRequest()) and makes the next one's context.
    QObject *replaceLaunchRequest();
    // The launch request in place is gone: its alert here closes, a start it left to the
    // user's answer never comes, its waiting item is dropped.
    void endLaunchRequest();
    // The local player started by launch step `launch` has not come: its waiting item, if
    // still the one that launch left, is given up and the requester told.
    void giveUpLocalPlayerLaunch(quint64 launch, const LinkClient &requester);
    // Tells the requester: an alert here when null (the launch request's, closed with it),
    // else "showAlert" to that linked client.
    void alertRequester(const Alert &alert, const LinkClient &requester);
    void findAndPlay(const std::shared_ptr<MusicItem> &item, bool isAlbum, bool remote);
    void startForceSyncTimer();
    void killForceSyncTimer();
    bool activeIs(MusicPlayerType kind) const { return m_activePlayer && m_activePlayer->type() == kind; }
    // The delayed step of an album-art refresh; when the player has no picture, that of the
    // song's own local file (read on a work queue), then the look-ups.
    void albumArtStep(std::optional<MusicPlayerType> recordedType, bool force);
    void albumArtOfTrackFile(std::optional<MusicPlayerType> recordedType, bool force);
    void albumArtLookUp(std::optional<MusicPlayerType> recordedType, bool force);
    // A play request: the placeholder, and the picture of whatever then plays asked for
    // afresh, even of the song or album shown before.
    void albumArtForPlayRequest();
    // The next refresh counts as a new album.
    void forgetAlbumArtDetails();
    void pressPandoraThumb(bool up);
    // The remote player when it is the one in control, else null.
    std::shared_ptr<RemotePlayer> activeRemotePlayer() const;
    // A server's "trackDuration" and "playerPosition", both or nothing, plus one step.
    void adoptRemotePosition(const QVariantMap &payload);
    void playPandora(const PandoraItem &item, bool station, const LinkClient &requester, const QString &clientName);

    // "trackDuration" and "playerPosition" when `player` gives both (the duration asked
    // first, the position only when there is one).
    static void addPosition(QVariantMap &payload, MusicPlayer &player);
    // The "trackChanged" payload of `track` on `player` (none of either: the empty track);
    // `fullState` adds the Pandora station and the iTunes rating of a whole-state message.
    QVariantMap trackChangedPayload(const std::shared_ptr<MusicPlayer> &player, const std::shared_ptr<Track> &track,
                                    bool fullState) const;
    // To `client`, or to every linked client when null.
    static void broadcast(RemoteAction action, const QVariantMap &payload,
                          const std::optional<LinkClient> &client = std::nullopt);
    static void post(const char *notification);

    // Timers and delayed blocks; neither starts once the controller is stopped.
    void armTimer(std::unique_ptr<Timer> &timer, int intervalMs, bool repeats, std::function<void()> block);
    // A repeating poll, unless one runs or no player is active.
    void startPoll(std::unique_ptr<Timer> &timer, int intervalMs, std::function<void()> tick);
    static void stopTimer(std::unique_ptr<Timer> &timer);
    void runLater(int delayMs, std::function<void()> block);

    // Reads `activePlayer`, the views on screen and the clock's timer (set in the constructor).
    VolumeFollower m_volumeFollower;
    std::unique_ptr<Timer> m_processIDTimer;
    // The active player's process leaving is checked (the process check without a timer).
    bool m_followingProcess = false;
    std::unique_ptr<Timer> m_pandoraTimer;
    int m_pandoraThumb = 0;
    QString m_pandoraStationName;
    std::shared_ptr<MusicPlayer> m_activePlayer;
    mutable std::mutex m_remotePlayerMutex;
    std::shared_ptr<RemotePlayer> m_remotePlayer;
    std::shared_ptr<PandoraPlayer> m_pandoraPlayer;
    std::optional<MusicPlayerType> m_lastActivePlayerType;
    std::optional<PendingMusicItem> m_pendingMusicItemAndPlayer;
    // The context of the last request of the launch path while it counts: its alert here and
    // its start after the user's answer are tied to it (Alerts::showAsync), so destroying it
    // closes the one and drops the other.
    std::unique_ptr<QObject> m_launchRequest;
    // Counts the launch steps; the waiting item belongs to the last one.
    quint64 m_launchSteps = 0;
    bool m_muted = false;
    int m_oldVolume = 0;
    int m_currentVolume = 50;
    bool m_volumeKnown = true;
    bool m_positionKnown = true;
    TrackPositionDisplayType m_trackPositionDisplayType = TrackPositionDisplayType::Ellapsed;
    std::unique_ptr<Timer> m_playerPositionTimer;
    // Where the local clock counts from: a position and the scheduler's time it held then.
    double m_clockStartPosition = 0;
    qint64 m_clockStartMs = 0;
    // The views on screen that show the position.
    QSet<QObject *> m_positionViews;
    std::unique_ptr<Timer> m_playerPositionBroadcastTimer;
    double m_currentPlayerPosition = 0;
    double m_currentTrackDuration = 0;
    std::shared_ptr<Album> m_currentAlbum;
    std::shared_ptr<Track> m_currentTrack;
    qint64 m_currentPlayState = 1;
    AlbumArtDetails m_currentAlbumArtDetails{QStringLiteral(""), QStringLiteral("")};
    // The player's address of that song's picture, asked for with the details.
    std::optional<QString> m_albumArtAddress;
    QImage m_currentAlbumArt;
    // The "albumArtChanged" message of the picture whose cache key is kept beside it.
    std::shared_ptr<PreparedLinkMessage> m_sentArt;
    qint64 m_sentArtKey = 0;
    std::unique_ptr<Timer> m_forceSyncTimer;
    static constexpr double kForceSyncTime = 1.0;
    QString m_remoteClientName;
    // The song of the last now-playing notification offered, while it may still be playing.
    struct OfferedSong {
        QString id;
        QString name;
        QString artistName;
        QString albumName;
        bool operator==(const OfferedSong &) const = default;
    };
    std::optional<OfferedSong> m_lastOfferedSong;

    // A bridge set by setPandoraBridge(); one destroyed since counts as never made.
    QPointer<QObject> m_pandoraBridge;
    bool m_pandoraBridgeSet = false;
    PlayerStateNotifier *m_playerStateNotifier = nullptr;
    PlayerLaunchNotifier *m_playerLaunchNotifier = nullptr;
    ApplicationLauncher *m_applicationLauncher = nullptr;
    // Set by killAllTimers(): the application is quitting.
    bool m_stopped = false;
};
