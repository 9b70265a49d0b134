#pragma once

#include "BuildConfig.h"

// The credential Trovine presents to the Last.fm web interface. It is a configuration value
// of the build, never a constant of the source tree: the build reads it from the environment
// or from the git-ignored secrets.cmake (see cmake/BuildSettings.cmake). A build without one
// carries the empty text, and Last.fm then refuses the requests that send it.
//
// kLastFMAPIKey: the API key, 32 lower-case hexadecimal characters. The album-art chain sends
// it alone as "api_key" of its unsigned album.getInfo request. It identifies the program, not
// the user; it is not logged.
inline constexpr const char *kLastFMAPIKey = BuildConfig::kLastFMAPIKey;
