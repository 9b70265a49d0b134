#pragma once

#include <QLoggingCategory>

// Console lines of the catalogue search and discovery ("trovine.search").
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
