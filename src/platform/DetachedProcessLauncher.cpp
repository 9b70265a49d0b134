#include "platform/DetachedProcessLauncher.h"

#include <QProcess>

bool DetachedProcessLauncher::launch(const QString &program, const QStringList &arguments)
{
    // QProcess prints a warning for an empty program; callers such as the login helper must
    // stay silent, so refuse it here.
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}
