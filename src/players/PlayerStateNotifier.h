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
// whenever the owner of the name or of one of its instance names changes. A notification
// goes out when the followed instance's PlaybackStatus or Metadata changes, once with its
// state when another instance comes to be followed (a player starts, or the followed one
// quits while another runs), and once (with "Player State" "Stopped") when the last instance
// leaves the bus, like the quit announcement of the Mac players. Main thread.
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
    void choose(Watched &watched);
    void bind(Watched &watched, std::unique_ptr<MprisPlayer> player);
    void announce(Watched &watched, bool quit);

    std::vector<std::unique_ptr<Watched>> m_watched;
};
