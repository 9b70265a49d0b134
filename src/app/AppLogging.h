#pragma once

#include <QLoggingCategory>

// Console lines of the application shell.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// One line per start-up milestone ("Status item shown"), so the time from the process start to
// the tray icon can be read off the console (bench/startup.cpp does).
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
