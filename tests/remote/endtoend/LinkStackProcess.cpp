/*
 * Runs the link-stack tool as a child process and turns the lines it prints into a growing list of
 * reports that callers search by index. Commands go out as single lines, and output is read on the
 * process's ready-read signal, so replies arrive while `waitFor()` lets EventWait run. `state()`
 * and `discover()` note the list's length before sending and search from there, which keeps an
 * earlier report of the same kind from passing as the reply.
 */
#include "LinkStackProcess.h"

#include "platform/ServiceHosts.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>

LinkStackProcess::LinkStackProcess(const QString &hostName, bool withPlayer)
    : m_hostName(hostName)
    , m_withPlayer(withPlayer)
{
    // Standard error goes straight to this program's own, which leaves standard output to the
    // reports.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

LinkStackProcess::~LinkStackProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The write channel closes once the pending "quit" is written, so the process sees the command
    // and then the end of its input. It is killed only after five seconds, before the bus and
    // folder it uses are destroyed.
    send(QStringLiteral("quit"));
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool LinkStackProcess::start()
{
    if (!m_folder.isValid() || !m_bus.isRunning()) {
        m_error = QStringLiteral("no folder or session bus: ") + m_bus.error();
        return false;
    }
    QProcessEnvironment environment = m_bus.environment();
    // "config" becomes XDG_CONFIG_HOME, set to a "config" folder inside the temporary one.
    for (const char *name : {"config", "data", "cache"}) {
        const QString path = m_folder.filePath(QLatin1String(name));
        QDir().mkpath(path);
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(name).toUpper()), path);
    }
    // Nothing leaves for an outside service: each host is a closed port here.
    for (ServiceHost host : {ServiceHost::ITunesStore, ServiceHost::Spotify, ServiceHost::SpotifyAccounts, ServiceHost::LastFM, ServiceHost::LastFMAuth,
                             ServiceHost::Pandora, ServiceHost::Usage, ServiceHost::Website})
        environment.insert(ServiceHosts::environmentVariable(host), QStringLiteral("http://127.0.0.1:9"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The Pandora page's web engine refuses to start as root with its sandbox on (CI runs as root).
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    m_process.setProcessEnvironment(environment);
    QStringList arguments{m_hostName};
    if (m_withPlayer)
        arguments << QStringLiteral("--player");
    // Test programs sit in <build>/tests, their tools in <build>/tests/tools.
    m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tools/link-stack"), arguments);
    // A tool that cannot be started, or that exits early, also ends this wait with -1, without
    // using up the time limit.
    if (waitFor(QStringLiteral("ready")) < 0) {
        m_error = QStringLiteral("link-stack %1 did not report ready").arg(m_hostName);
        return false;
    }
    return true;
}

void LinkStackProcess::send(const QString &command)
{
    m_process.write(command.toUtf8() + '\n');
}

void LinkStackProcess::readOutput()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // A read may stop in the middle of a line: of "a {}\nb" the first report is taken and "b"
    // stays in `m_pending` for the next read.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const qsizetype space = line.indexOf(' ');
        // A line without a space is no report, so even a kind without details needs the space
        // after it. Text that is not a JSON object gives empty details.
        if (space < 0)
            continue;
        m_reports.append({QString::fromUtf8(line.left(space)), QJsonDocument::fromJson(line.mid(space + 1)).object()});
    }
}

qsizetype LinkStackProcess::waitFor(const QString &kind, const std::function<bool(const QJsonObject &)> &test,
                                    qsizetype from, int timeoutMs)
{
    qsizetype found = -1;
    EventWait::until(
        [&] {
            for (qsizetype i = from; i < m_reports.size(); ++i) {
                if (m_reports.at(i).kind == kind && (!test || test(m_reports.at(i).details))) {
                    found = i;
                    return true;
                }
            }
            // Ends the wait early, with `found` still -1. The scan comes first, so reports already
            // read from an ended process still count.
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

QJsonObject LinkStackProcess::state()
{
    const qsizetype from = m_reports.size();
    send(QStringLiteral("state"));
    const qsizetype at = waitFor(QStringLiteral("state"), {}, from);
    return at < 0 ? QJsonObject() : m_reports.at(at).details;
}

bool LinkStackProcess::linkTo(const QString &host, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        send(QStringLiteral("connect ") + host);
        bool ended = false;
        const bool decided = EventWait::until(
            [&] {
                const QJsonObject now = state();
                // An emptied server name means this attempt is over, and the outer loop sends the
                // connect again while time is left.
                ended = now.value(QStringLiteral("serverName")).toString().isEmpty();
                return ended || now.value(QStringLiteral("connectedToHost")).toBool();
            },
            int(std::max<qint64>(1, timeoutMs - elapsed.elapsed())));
        if (!decided)
            return false;
        if (!ended)
            return true;
    }
    return false;
}

QJsonObject LinkStackProcess::discover()
{
    const qsizetype from = m_reports.size();
    send(QStringLiteral("discover"));
    const qsizetype at = waitFor(QStringLiteral("hosts"), {}, from);
    return at < 0 ? QJsonObject() : m_reports.at(at).details;
}

// Reports of other kinds are left out, so positions in the result are not indexes into
// `reports()`.
QStringList LinkStackProcess::actions(qsizetype from) const
{
    QStringList names;
    for (qsizetype i = from; i < m_reports.size(); ++i) {
        if (m_reports.at(i).kind == QLatin1String("action"))
            names << m_reports.at(i).details.value(QStringLiteral("action")).toString();
    }
    return names;
}

QList<QJsonObject> LinkStackProcess::alerts(qsizetype from) const
{
    QList<QJsonObject> shown;
    for (qsizetype i = from; i < m_reports.size(); ++i) {
        if (m_reports.at(i).kind == QLatin1String("alert"))
            shown << m_reports.at(i).details;
    }
    return shown;
}
