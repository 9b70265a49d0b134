#pragma once

#include "BuildConfig.h"

// The credentials Trovine presents to the Last.fm web interface. They are configuration values
// of the build, never constants of the source tree: the build reads them from the environment
// or from the git-ignored secrets.cmake (see cmake/BuildSettings.cmake). A build without them
// carries the empty text, and Last.fm then refuses the requests that send them.
//
// kLastFMAPIKey: the API key, 32 lower-case hexadecimal characters. Sent as "api_key" in every
// request: alone in the album-art chain's unsigned album.getInfo request, and in the signed
// requests of LastFMController. It identifies the program, not the user; it is not logged.
inline constexpr const char *kLastFMAPIKey = BuildConfig::kLastFMAPIKey;

// kLastFMSecretKey: the shared secret, 32 lower-case hexadecimal characters. Never sent and
// never logged: only appended to the text whose digest signs a request (LastFMRequest).
inline constexpr const char *kLastFMSecretKey = BuildConfig::kLastFMSecret;
