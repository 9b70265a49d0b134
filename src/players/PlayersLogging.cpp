/*
 * Defines the category, letting info messages and more severe ones through by default.
 */
#include "players/PlayersLogging.h"

Q_LOGGING_CATEGORY(lcPlayers, "trovine.players", QtInfoMsg)
