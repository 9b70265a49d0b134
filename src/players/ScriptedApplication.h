#pragma once

#include "players/MusicPlayer.h"
#include "players/MusicPlayerBundleID.h"

#include <QImage>
#include <QVariantMap>
#include <memory>
#include <optional>

class MprisPlayer;
class QObject;

// What the three scripting wrappers (iTunesApp, SpotifyApp, RdioApp) share: the binding to
// the running player application and the requests every MPRIS player answers the same way.
//
// The wrapper binds at construction to the instance of the player chosen then
// (PlayerApplications, MprisPlayer::instances), and keeps that binding; a player that was not running, or has quit
// since, leaves every command unsent and every read neutral. Reads are blocking calls with
// the scripting time-out (MprisPlayer), except for a wrapper that follows its player
// (announceChanges): that one keeps the player's state (MprisPlayer::keepPlayerState) and
// reads the play state, the volume and the track from it without a call, a position still
// being asked each time. Until such a player has answered, what it plays is not known
// (stateKnown() false): no track, not playing, no volume. Main thread only.
class ScriptedApplication
{
public:
    explicit ScriptedApplication(MusicPlayerBundleID identifier);
    // Bound to `player` in place of the instance chosen for a role.
    explicit ScriptedApplication(std::unique_ptr<MprisPlayer> player);
    virtual ~ScriptedApplication();
    ScriptedApplication(const ScriptedApplication &) = delete;
    ScriptedApplication &operator=(const ScriptedApplication &) = delete;

    // Process id of the bound player, 0 when it was not running.
    qint32 processID() const;
    MprisPlayer &mpris() const { return *m_player; }
    // The bound process still owns the bus name it was chosen under (asks the bus).
    bool isRunning() const;

    // Whether what the player plays is known: always for a wrapper that asks at each read;
    // for one that follows its player, once the player has answered.
    bool stateKnown() const;
    // True exactly when the player reports PlaybackStatus "Playing" (the scripting
    // interfaces' playing state); any other status, or no answer, is false.
    bool isPlaying() const;
    // Player commands, sent without waiting: "Play", "PlayPause", "Previous", "Next", "Pause".
    void command(const QString &method) const;
    // Volume 0..100 from MPRIS 0.0..1.0 (rounded; more than 1.0 counts as 100); 0 without an
    // answer.
    int soundVolume() const;
    // The same, nothing without an answer (no player, no Volume property, a value that is no
    // volume: Mpris::volume).
    std::optional<int> answeredSoundVolume() const;
    // Asks a followed player for its volume once more, without waiting: an answer that differs
    // from the volume kept comes as a Volume change (announceChanges). A wrapper that asks at
    // each read asks nothing here.
    void askSoundVolume() const;
    // Of a followed player: how many times it announced its Volume itself, and whether an ask
    // found a volume it had not announced (MprisPlayer::playerPropertyAnnouncements). A wrapper
    // that asks at each read: 0 and false.
    int volumeAnnouncements() const;
    bool volumeChangedUnannounced() const;
    // Clamped to 0..100, written as 0.0..1.0.
    void setSoundVolume(int volume) const;
    // Player.Position in microseconds; 0 when the player does not run (or has quit), nothing
    // when a running player gives no answer.
    std::optional<qint64> positionMicroseconds() const;
    // Moves to `microseconds` in the current track: SetPosition with the track's id when the
    // player gives an object-path id, else a relative Seek from the present position.
    void setPositionMicroseconds(qint64 microseconds) const;
    // The current track's metadata, or nothing when the player has no current track (no
    // metadata, or none of a track id, a title and an address).
    std::optional<QVariantMap> currentTrack() const;
    // mpris:length of the current track in microseconds; 0 when the player does not run,
    // nothing when a running player has no current track or gives no length.
    std::optional<qint64> trackLengthMicroseconds() const;
    // The position and the length above in whole seconds (the fraction dropped), and a move
    // to a whole second.
    std::optional<qint64> positionSeconds() const;
    std::optional<qint64> trackLengthSeconds() const;
    void setPositionSeconds(qint64 seconds) const;
    // mpris:length of `track` in whole seconds, the fraction dropped; 0 without a length.
    static qint64 lengthSeconds(const QVariantMap &track);
    // The art of the current track, read from a local file named by mpris:artUrl (file:
    // URLs only, at most EmbeddedArtwork::kMaxPictureBytes). Remote art addresses give
    // nothing: fetching them here would block the main thread on the network; the playback
    // controller then falls back to the catalogue look-up.
    std::optional<QImage> albumArt() const;
    // The current track's mpris:artUrl as the player gives it, whatever its scheme; nothing
    // without a current track or an address.
    std::optional<QString> artAddress() const;
    // The current track's xesam:url, whatever its scheme (a bare absolute path as its file
    // address: Mpris::trackAddress); nothing without a current track or an address.
    std::optional<QString> trackAddress() const;

    // Follows the bound player: keeps its state from now on (see above), and hands its Volume
    // changes (PropertiesChanged), its Seeked signal (with the position it carries, in whole
    // seconds, the fraction dropped), a late answer of its state and the bound connection
    // giving up its bus name to `handlers` (replacing those given before). False, and nothing
    // followed, when no player was bound.
    bool announceChanges(const MusicPlayer::Announcements &handlers);

private:
    // A property of the Player interface: from the kept state when it is kept, else asked.
    QVariant playerProperty(const QString &name) const;

    std::unique_ptr<MprisPlayer> m_player;
    // Holds the connections to the handlers; gone first, so no handler outlives the proxy.
    std::unique_ptr<QObject> m_announcements;
};
