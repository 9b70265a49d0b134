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
// A notification goes out when a player's PlaybackStatus or Metadata changes, once with
// its state when a player takes its bus name (it starts), and once (with "Player State"
// "Stopped") when the player leaves the bus, like the quit announcement of the Mac players.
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

    explicit PlayerStateNotifier(QObject *parent = nullptr);
    ~PlayerStateNotifier() override;

    // Starts following both players, with the bus names set at this moment.
    void start();
    void stop();

    // The iTunes notification's user info for `metadata` and the PlaybackStatus `status`.
    static QVariantMap playerInfo(const QVariantMap &metadata, const QVariant &status);

private:
    struct Watched;
    void bind(Watched &watched);
    void announce(Watched &watched, bool quit);

    std::vector<std::unique_ptr<Watched>> m_watched;
};
