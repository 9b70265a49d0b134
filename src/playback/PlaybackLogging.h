#pragma once

#include <QLoggingCategory>

// Console lines of the playback controller ("trovine.playback").
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
