/*
 * Turns the request's songs into a queue of argument lists and feeds them to the command line one
 * process at a time. start() makes its checks and fills the queue before anything is launched,
 * then goes to runNext() directly or, for a player without an owner, once its bus name appears.
 * Each clean exit calls runNext() again, so the exits themselves drive the queue. m_done closes
 * the way after the last command or the first failure.
 */
#include "players/QuodLibetCommandLine.h"

#include "platform/MusicLibraryItem.h"
#include "players/PlayersLogging.h"

#include <QFile>
#include <QStandardPaths>

namespace {

// A query's quoted text: '\' and '"' escaped with '\' (Quod Libet 4.5 reads the text between the
// quotes with Python's escapes).
QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first: done second, this would double the ones just put before quotes. The
    // text a"b\c becomes "a\"b\\c".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QuodLibetCommandLine::QuodLibetCommandLine(Request request, QObject *parent)
    : PlayerOwnWay(std::move(request), parent)
{
}

QuodLibetCommandLine::~QuodLibetCommandLine()
{
    if (m_process) {
        // A run still under way finishes by itself (its command may be half sent), then goes;
        // nothing is sent after it.
        QProcess *process = m_process.release();
        process->disconnect(this);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    }
}

QString QuodLibetCommandLine::filenameQuery(const QStringList &paths)
{
    QStringList terms;
    for (const QString &path : paths)
        terms << QStringLiteral("~filename=") + quoted(path) + QLatin1Char('c');
    return QStringLiteral("|(") + terms.join(QLatin1Char(',')) + QLatin1Char(')');
}

void QuodLibetCommandLine::start()
{
    m_program = QStandardPaths::findExecutable(kProgram);
    if (m_program.isEmpty()) {
        fail(tr("the %1 command is not installed").arg(kProgram));
        return;
    }
    if (!namesAreUtf8()) {
        fail(tr("Quod Libet's command line takes no file name that is not UTF-8"));
        return;
    }
    QStringList paths;
    for (const AlbumPlaylistFile::Song &song : m_request.songs) {
        const QByteArray path = MusicLibraryItem::localFilePathBytes(song.address);
        if (path.isEmpty()) {
            fail(tr("%1 is not a local file").arg(song.address));
            return;
        }
        // Lossless only because namesAreUtf8() has passed: fromUtf8 would put replacement
        // characters for bytes it cannot decode.
        paths << QString::fromUtf8(path);
    }
    for (const QString &path : paths)
        m_commands << QStringList{QStringLiteral("--add-location=") + path};
    m_commands << QStringList{QStringLiteral("--set-browser=SearchBar")};
    m_commands << QStringList{QStringLiteral("--query=") + filenameQuery(paths)};
    m_commands << QStringList{QStringLiteral("--repeat=0")};
    m_commands << QStringList{QStringLiteral("--shuffle=0")};
    // Relies on the request holding at least one song.
    m_commands << QStringList{QStringLiteral("--play-file=") + paths.first()};

    if (!m_request.player.owner.isEmpty()) {
        runNext();
        return;
    }
    qCInfo(lcPlayers) << "Starting Quod Libet to hand it the songs";
    if (!QProcess::startDetached(m_program, {QStringLiteral("--run")})) {
        fail(tr("the %1 command could not be started").arg(kProgram));
        return;
    }
    checkStarted();
}

int QuodLibetCommandLine::reportWaitMs() const
{
    // One run per song plus the five fixed commands queued in start(), so the 5 must change with
    // them. One song gives 4000 + 6 * 1500 = 13000 ms, or 28000 ms when the player must start
    // first.
    const int runs = int(m_request.songs.size()) + 5;
    return kDefaultReportWaitMs + runs * kRunWaitMs + (m_request.player.owner.isEmpty() ? kStartWaitMs : 0);
}

void QuodLibetCommandLine::checkStarted()
{
    whenOwned(kRemoteBusName, [this] {
        if (!m_done)
            runNext();
    });
}

void QuodLibetCommandLine::runNext()
{
    if (m_done)
        return;
    if (m_commands.isEmpty()) {
        // An empty queue ends the way without a signal, since a clean exit does not prove that the
        // song plays.
        m_done = true;
        return;
    }
    const QStringList arguments = m_commands.takeFirst();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments(arguments);
    // With no input to read, a command cannot sit waiting for an answer.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QProcess *process = m_process.get();
    // A program that never started emits no finished(), so that case is caught here; a crash emits
    // both signals and is left to the handler below.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(tr("the %1 command could not be started: %2").arg(kProgram, process->errorString()));
    });
    connect(process, &QProcess::finished, this, [this, process, arguments](int status, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || status != 0) {
            // The last line of the merged output serves as the reason.
            const QString said = QString::fromLocal8Bit(process->readAll()).trimmed().section(QLatin1Char('\n'), -1);
            fail(tr("Quod Libet refused %1 (%2)")
                     .arg(arguments.join(QLatin1Char(' ')), said.isEmpty() ? tr("exit status %1").arg(status) : said));
            return;
        }
        // This runs inside the process's own signal, so deletion is deferred. Ownership is
        // released before runNext(), whose assignment to m_process would otherwise delete the
        // sender at once.
        process->deleteLater();
        m_process.release();
        runNext();
    });
    process->start();
}

void QuodLibetCommandLine::fail(const QString &why)
{
    if (m_done)
        return;
    // Set before the signal, so that a second error cannot emit it again.
    m_done = true;
    m_commands.clear();
    qCWarning(lcPlayers) << "Quod Libet cannot be handed the songs:" << why;
    Q_EMIT failed(why);
}
