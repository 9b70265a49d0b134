#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace DaemonProcess {

// Starts `program` with `arguments` and waits (bounded) for the first line it writes on its
// standard output, by which the servers tests start say where they listen (a bus address, a
// display number). The line without its end, or nothing with `error` set (a failed start,
// or no line in time, with what the program wrote on its standard error).
std::optional<QByteArray> startAndReadFirstLine(QProcess &process, const QString &program,
                                                const QStringList &arguments, QString *error);

// Ends a process started so (SIGTERM, then SIGKILL when it lingers) and waits for it.
void stop(QProcess &process);

} // namespace DaemonProcess
