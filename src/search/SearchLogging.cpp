/*
 * Defines the logging category of the search code, with debug messages off by default and messages
 * from info upwards on.
 */
#include "search/SearchLogging.h"

Q_LOGGING_CATEGORY(lcSearch, "trovine.search", QtInfoMsg)
