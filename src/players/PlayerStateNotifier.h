#pragma once

#include "players/MusicPlayerBundleID.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

class MprisPlayer;
class QDBusServiceWatcher;

// Turns the MPRIS PropertiesChanged signals of the local-library player (iTunes) and of
// Spotify into the system's player notifications on the default NotificationCenter:
//
//   kITunesPlayerInfoNotification   "com.apple.iTunes.playerInfo"
//       userInfo: "Name" (xesam:title), "Album" (xesam:album), "Artist" (xesam:artist, a
//       list joined with ", "), "Player State" ("Playing", "Paused" or "Stopped").
//       Values are passed on with the type the player sent: a title that is not a text stays
//       what it is, and the receiver (iTunesPlayer::trackChanged) ignores it. A field the
//       player did not send is missing.
//   kSpotifyPlaybackStateChangedNotification   "com.spotify.client.PlaybackStateChanged"
//       userInfo: "Player State" and, when known, "Track ID" (the Spotify URI).
//
// Each player is followed in the instance chosen as MprisPlayer::instances() says (the owner
// of the plain bus name, else one that plays, else the lowest process id), chosen again
// whenever the owner of the name or of one of its instance names changes; the local-library
// player without a bus name set is the one LocalPlayerChoice chooses, followed again at each
// change of that choice (a change of choice is announced like a player that starts).
//
// A notification goes out once per change, as the Mac players announced theirs: when the
// play state (PlaybackStatus) changed, at once; when the song (track id, title, album,
// artist) changed, kMetadataSettleMs after the last change of song, carrying the play state
// of that moment too (a play-state change meanwhile waits for it). An instance that comes to
// be followed (a player starts, or the followed one quits while another runs) is announced as
// if nothing had been announced before, and once more, with "Player State" "Stopped", when
// the last instance leaves the bus, like the quit announcement of the Mac players. Re-sends of
// what was announced (mpv re-sends Metadata as a stream's length grows, players re-send
// PlaybackStatus) announce nothing.
//
// The followed instance's state is kept by its proxy (MprisPlayer::keepPlayerState): asked
// once, bounded, when it is first needed; a player that does not answer in time is announced
// when its answer comes, however late, never with a state made of nothing in the meantime.
//
// Why the wait: mpv (with mpv-mpris) announces a new file at once with provisional metadata
// (the file name as title, no artist, album or length) and the complete metadata about
// 0.2-0.3 s later. Announcing both would have the controller adopt a passing song, or the
// one before it, and offer the now-playing notification twice. Timers run on the Scheduler.
// Main thread.
class PlayerStateNotifier : public QObject
{
    Q_OBJECT
public:
    static const QString kITunesPlayerInfoNotification;
    static const QString kSpotifyPlaybackStateChangedNotification;
    // The user-info keys of both notifications.
    static const QString kNameKey;
    static const QString kAlbumKey;
    static const QString kArtistKey;
    static const QString kPlayerStateKey;
    static const QString kTrackIDKey;
    // How long a new song must stand before it is announced.
    static constexpr int kMetadataSettleMs = 500;

    explicit PlayerStateNotifier(QObject *parent = nullptr);
    ~PlayerStateNotifier() override;

    // Starts following both players, with the bus names set at this moment.
    void start();
    void stop();

    // The player instance (its unique bus name) whose notices go out for `identifier` now;
    // empty when none is followed. A notice is delivered while it is posted, so an observer
    // reading this learns whose notice it has.
    QString followedOwner(MusicPlayerBundleID identifier) const;

    // The iTunes notification's user info for `metadata` and the PlaybackStatus `status`.
    static QVariantMap playerInfo(const QVariantMap &metadata, const QVariant &status);

private:
    struct Watched;
    struct State;
    void choose(Watched &watched);
    void bind(Watched &watched, std::unique_ptr<MprisPlayer> player);
    // The player changed (or, with `quit`, left the bus): announces what the rules above say.
    void announce(Watched &watched, bool quit);
    // What the followed player says now, from the state its proxy keeps.
    static State currentState(Watched &watched);
    // Nothing of the player instance `owner` has been announced (a waiting song is dropped).
    static void forget(Watched &watched, const QString &owner);
    void post(Watched &watched, const State &state);

    std::vector<std::unique_ptr<Watched>> m_watched;
};
