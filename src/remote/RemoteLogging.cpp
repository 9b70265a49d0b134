/*
 * Defines the remote link's logging category, with debug lines off by default.
 */
#include "remote/RemoteLogging.h"

Q_LOGGING_CATEGORY(lcRemoteLink, "trovine.remote", QtInfoMsg)
