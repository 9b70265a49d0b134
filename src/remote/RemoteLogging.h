#pragma once

#include <QLoggingCategory>

// Console lines of the remote link ("trovine.remote").
Q_DECLARE_LOGGING_CATEGORY(lcRemoteLink)
