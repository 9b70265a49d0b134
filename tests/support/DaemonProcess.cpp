/*
 * Starts a helper process, waits for its first output line and later ends it. The caller owns the
 * QProcess, and the process runs on after its line was read until stop() is called.
 */
#include "support/DaemonProcess.h"

#include <QDeadlineTimer>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

} // namespace

std::optional<QByteArray> DaemonProcess::startAndReadFirstLine(QProcess &process, const QString &program,
                                                               const QStringList &arguments, QString *error)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        *error = program + QStringLiteral(" did not start: ") + process.errorString();
        return std::nullopt;
    }
    // The line has a time limit of its own: a start that took 3 s still leaves 10 s for it. The
    // loop also ends when the process exits, and a partial line keeps it waiting.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() == QProcess::Running)
        process.waitForReadyRead(int(deadline.remainingTime()));
    if (!process.canReadLine()) {
        *error = program + QStringLiteral(" said nothing: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return std::nullopt;
    }
    return process.readLine().trimmed();
}

void DaemonProcess::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}
