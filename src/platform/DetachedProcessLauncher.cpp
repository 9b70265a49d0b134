#include "platform/DetachedProcessLauncher.h"

#include <QProcess>

bool DetachedProcessLauncher::launch(const QString &program, const QStringList &arguments)
{
    // QProcess prints a warning for an empty program; callers such as the login helper must
    // stay silent, so refuse it here.
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The started program outlives the caller and must not read from its terminal. Output
    // still goes where the caller's goes (the session's log at login).
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}
