#pragma once

#include "players/ScriptedApplication.h"

#include <QString>
#include <optional>

// Scripting wrapper of the Spotify client (MPRIS bus name from PlayerApplications, by
// default "org.mpris.MediaPlayer2.spotify").
//
// Spotify's quirks kept here:
// - mpris:trackid is an object path "/com/spotify/track/<id>" (advertisements
//   "/com/spotify/ad/<id>"); clients before 1.1 sent the URI "spotify:track:<id>" as a text.
//   The Spotify URI of the current item is rebuilt from either, else from xesam:url
//   ("https://open.spotify.com/track/<id>").
// - The client plays any Spotify URI (track, album, playlist) given to OpenUri.
class SpotifyApp : public ScriptedApplication
{
public:
    SpotifyApp();

    // OpenUri with `uri` unchanged (a track or album URI starts that item, no context).
    void playURI(const QString &uri) const;
    // The playing position in milliseconds, the fraction of a millisecond dropped.
    std::optional<qint64> playerPositionMilliseconds() const;
    // The Spotify URI of the current item ("spotify:track:<id>", "spotify:ad:<id>", ...).
    std::optional<QString> spotifyUrl() const;
    // Reads the setting and writes the same value back (LoopStatus, Shuffle); the argument
    // the backend passes in plays no part, so the setting never changes.
    void setRepeating() const;
    void setShuffling() const;

    // The Spotify URI of the item described by `metadata`, or nothing.
    static std::optional<QString> spotifyUri(const QVariantMap &metadata);
};
