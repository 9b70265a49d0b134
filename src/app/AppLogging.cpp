#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "trovine.app")
Q_LOGGING_CATEGORY(lcStartup, "trovine.startup")
