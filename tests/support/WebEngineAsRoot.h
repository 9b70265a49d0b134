#pragma once

#include <QtGlobal>
#include <unistd.h>

// Chromium refuses to start as root with its sandbox on; CI runs the tests as root. Call
// before the first web view of the program is made.
inline void allowWebEngineAsRoot()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
