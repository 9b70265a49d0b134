#pragma once

#include <QProcessEnvironment>

// Trovine is a desktop program: without a display, constructing the QApplication would abort
// the process. main() asks hasDisplay() first, and guards the construction itself for the
// displays that are named but cannot be reached.
class DisplayCheck
{
public:
    static constexpr const char *kNoDisplayMessage = "Trovine needs a graphical desktop session: no display found.";
    static constexpr int kNoDisplayExitStatus = 1;

    // A display is there when a Qt platform is chosen explicitly (QT_QPA_PLATFORM, as tests
    // and special sessions do), or when DISPLAY or WAYLAND_DISPLAY names one.
    static bool hasDisplay(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

    // Between these two calls, a fatal message (the platform plugin could not connect to the
    // display) prints Qt's reason and kNoDisplayMessage and ends the process with
    // kNoDisplayExitStatus, instead of the abort that Qt follows it with.
    static void beginGuardedStart();
    static void endGuardedStart();
};
