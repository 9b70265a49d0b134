/*
 * Defines the two console categories; by default their debug messages are dropped.
 */
#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "trovine.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStartup, "trovine.startup", QtInfoMsg)
