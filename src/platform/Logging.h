#pragma once

#include <QLoggingCategory>

// Console lines of the platform layer. Each module declares its own category beside its code
// ("trovine.model", "trovine.players", "trovine.remote", ...). Never log a secret.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
