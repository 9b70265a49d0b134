#pragma once

#include <QString>
#include <QUrl>

// The outside services the system talks to. Each base address is a build setting; the
// environment variable TROVINE_HOST_<NAME> or the user default "Service Host <Name>" replaces
// it at run time (the environment wins), which is how tests aim a service at 127.0.0.1.
enum class ServiceHost {
    ITunesStore, // TROVINE_HOST_ITUNES_STORE, "Service Host iTunes Store"
    Spotify,     // TROVINE_HOST_SPOTIFY,      "Service Host Spotify"
    LastFM,      // TROVINE_HOST_LASTFM,       "Service Host LastFM"
    LastFMAuth,  // TROVINE_HOST_LASTFM_AUTH,  "Service Host LastFM Auth"
    Pandora,     // TROVINE_HOST_PANDORA,      "Service Host Pandora"
    Usage,       // TROVINE_HOST_USAGE,        "Service Host Usage"
    Website,     // TROVINE_HOST_WEBSITE,      "Service Host Website"
};

namespace ServiceHosts {

// The base address in force, without a trailing slash, e.g. "https://api.spotify.com".
QUrl baseUrl(ServiceHost host);
// baseUrl(host) with `path` (starting with "/") appended.
QUrl url(ServiceHost host, const QString &path);

QString environmentVariable(ServiceHost host);
QString defaultsKey(ServiceHost host);

} // namespace ServiceHosts
