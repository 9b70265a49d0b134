/*
 * Defines the platform layer's log category, with debug lines off by default.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "trovine.platform", QtInfoMsg)
