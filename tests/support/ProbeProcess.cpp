/*
 * Starts a test tool with its own XDG folders and blocks until its standard output holds a
 * complete ready line. Output gathers in the caller's buffer, which is searched again after each
 * piece read.
 */
#include "support/ProbeProcess.h"

#include "support/TemporaryXdgFolders.h"

#include <QProcessEnvironment>
#include <algorithm>
#include <gtest/gtest.h>

namespace ProbeProcess {

bool hasReadyLine(const QByteArray &output)
{
    // Splitting always gives at least one piece, so cend() - 1 is valid even for empty output.
    // "ready" without its newline is the last piece and does not count yet.
    const QList<QByteArray> lines = output.split('\n');
    // The last piece is the line still being written (empty once a line has ended).
    return std::any_of(lines.cbegin(), lines.cend() - 1,
                       [](const QByteArray &line) { return line == "ready" || line.startsWith("ready "); });
}

void start(QProcess &probe, const TemporaryXdgFolders &xdg, const char *tool, QByteArray &output, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg.dataHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg.configHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), xdg.cacheHome());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/") + QLatin1String(tool), arguments);
    ASSERT_TRUE(probe.waitForStarted(15000)) << tool;
    // The 30 seconds apply to each wait, not to the whole loop. A timeout or the probe's exit ends
    // it, and the check below then fails.
    while (!hasReadyLine(output) && probe.waitForReadyRead(30000))
        output += probe.readAllStandardOutput();
    ASSERT_TRUE(hasReadyLine(output)) << output.toStdString() << probe.readAllStandardError().toStdString();
}

} // namespace ProbeProcess
