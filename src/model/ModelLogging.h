#pragma once

#include <QLoggingCategory>

// Console lines of the catalogue model ("trovine.model").
Q_DECLARE_LOGGING_CATEGORY(lcModel)
