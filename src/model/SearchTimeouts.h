#pragma once

// The request time-out of the catalogue look-ups (seconds): the searches, and the play-key and
// album-art look-ups that music items make.
inline constexpr double kSearchTimeoutInterval = 15.0;
// The request time-out of the two store feeds (seconds).
inline constexpr double kRdioTimeOut = 30.0;
