/*
 * Defines the playback log category, with debug messages off by default.
 */
#include "playback/PlaybackLogging.h"

Q_LOGGING_CATEGORY(lcPlayback, "trovine.playback", QtInfoMsg)
