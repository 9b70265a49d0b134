#pragma once

#include <QLoggingCategory>

// Console lines of the player backends ("trovine.players").
Q_DECLARE_LOGGING_CATEGORY(lcPlayers)
