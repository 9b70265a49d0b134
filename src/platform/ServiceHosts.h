#pragma once

#include <QString>
#include <QUrl>

// The outside services the system talks to. Each base address is a build setting; the
// environment variable TROVINE_HOST_<NAME> or the user default "Service Host <Name>" replaces
// it at run time (the environment wins), which is how tests aim a service at 127.0.0.1.
enum class ServiceHost {
    ITunesStore, // TROVINE_HOST_ITUNES_STORE, "Service Host iTunes Store"
    Spotify,     // TROVINE_HOST_SPOTIFY,      "Service Host Spotify"
    SpotifyAccounts, // TROVINE_HOST_SPOTIFY_ACCOUNTS, "Service Host Spotify Accounts"
    LastFM,      // TROVINE_HOST_LASTFM,       "Service Host LastFM"
    LastFMAuth,  // TROVINE_HOST_LASTFM_AUTH,  "Service Host LastFM Auth"
    Pandora,     // TROVINE_HOST_PANDORA,      "Service Host Pandora"
    Usage,       // TROVINE_HOST_USAGE,        "Service Host Usage"
    Website,     // TROVINE_HOST_WEBSITE,      "Service Host Website"
};

namespace ServiceHosts {

// The base address in force, without a trailing slash, e.g. "https://api.spotify.com". An
// override that is not an http or https address with a host is ignored (with one console
// line per bad value) and the next source is used. Read afresh on every call; thread-safe.
QUrl baseUrl(ServiceHost host);
// baseUrl(host) with `path` appended under the base's own path, with exactly one "/" between
// them whether or not either side has one. `path` is taken as written in an address: "%xx"
// escapes stay as they are, and a "?" starts the query ("/v1/search?q=abba&type=album").
QUrl url(ServiceHost host, const QString &path);

QString environmentVariable(ServiceHost host);
QString defaultsKey(ServiceHost host);

} // namespace ServiceHosts
