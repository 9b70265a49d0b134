/*
 * Defines the model's log category; debug lines are off by default.
 */
#include "model/ModelLogging.h"

Q_LOGGING_CATEGORY(lcModel, "trovine.model", QtInfoMsg)
