/*
 * Looks in the environment for a named display and, around the application's construction, swaps
 * in a message handler that turns a fatal message into a plain exit. The replaced handler is kept
 * in one global, so the begin and end calls must come in pairs and not nest.
 */
#include "app/DisplayCheck.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler gPreviousHandler = nullptr;

void guardedStartHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n%s\n", qUtf8Printable(message), DisplayCheck::kNoDisplayMessage);
        std::fflush(stderr);
        // _Exit runs no exit handlers or static destructors and need not flush streams, hence the
        // fflush before it.
        std::_Exit(DisplayCheck::kNoDisplayExitStatus);
    }
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

bool DisplayCheck::hasDisplay(const QProcessEnvironment &environment)
{
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable set to an empty text counts as unset.
        if (!environment.value(QString::fromLatin1(name)).isEmpty())
            return true;
    }
    return false;
}

void DisplayCheck::beginGuardedStart()
{
    gPreviousHandler = qInstallMessageHandler(guardedStartHandler);
}

void DisplayCheck::endGuardedStart()
{
    qInstallMessageHandler(gPreviousHandler);
    gPreviousHandler = nullptr;
}
