// Trovine's start as a desktop sees it: the built program, started under a virtual X server
// (Xvfb) on a private session bus, with fresh XDG folders and home. Each repetition starts the
// program once and measures:
//   - the time from the process start to its "trovine.startup" line "Status item shown";
//   - once it has settled, its resident memory and threads, and whether the web engine or the
//     software OpenGL driver are loaded (no web view exists at this point);
//   - over an idle window, its CPU use and its wake-ups (context switches of all its threads,
//     read each second and summed per thread, see contextSwitchesOver()): wakeups_per_s counts
//     every thread's switches of both kinds; main_wakeups_per_s the main thread's voluntary
//     ones (each a sleep that a wake-up ends), and main_preempted_per_s its involuntary ones,
//     which only the machine's load makes.
// Then it is asked to quit with SIGTERM.
//
// StartToStatusItem with no player at all; PausedPlayerAtRest and PlayingPlayer with a real
// mpv (with its MPRIS plugin) on the same private bus as the local-library player, paused in a
// song or playing it, started before Trovine and ended by the benchmark. Each runs twice:
// without a tray host (argument 0: the program takes its fallback path and shows its main
// window, whose position text is then on screen) and with the tests' stand-in tray host on the
// bus (argument 1: the program lives in the tray, its main window hidden; the host must see the
// status item register). Targets at rest: at most 3 wake-ups a second without a player, 5 with
// the paused player, and 0.1 % CPU. While a song plays, the main thread wakes at most twice a
// second with the main window shown (its clock shows each new second) and once with it hidden.
//
// QuitWithWorkInFlight measures the time from the quit (SIGTERM, or the tray's Quit command) to
// the end of the process while every kind of work queue holds running and waiting work (the
// application delegate as the program runs it, in the test tool busy-quit-probe). Target: 2 s.
//
// Environment: TROVINE_BENCH_SETTLE_SECONDS (default 5) and TROVINE_BENCH_IDLE_SECONDS
// (default 30) set the two waits; five starts give the medians. Run it on a quiet machine, e.g.
//     taskset -c 2 build/bench/bench_startup
//
// Last full run (RelWithDebInfo, default waits, medians of five; a shared 8-core machine with
// other builds and tests running, load average 8.9 / 10.1 / 12.2 at the start, so the start
// times are loose; CPU counts whole clock ticks, 1 tick = 0.033 % over 30 s):
//   StartToStatusItem    no tray host: 517 ms, 0.10 wake-ups/s, 0.03 % CPU, 46.8 MB, 8 threads
//                        tray host:    260 ms, 0.03 wake-ups/s, 0.07 % CPU, 42.3 MB, 8 threads
//   PausedPlayerAtRest   no tray host: 227 ms, 0.27 wake-ups/s, 0.10 % CPU, 55.3 MB, 15 threads
//                        tray host:    238 ms, 0.13 wake-ups/s, 0.07 % CPU, 50.8 MB, 12 threads
//   QuitWithWorkInFlight SIGTERM:       282 ms (five 0.25-0.30 s)            target 2 s: met
//                        Quit command:  294 ms (five 0.23-0.31 s)
// Neither web engine nor LLVM was loaded in any start. The quit was measured after the mend of
// the exit's hand-over: before it, SIGTERM took 3074 ms, the exit waiting out
// WorkerThread::kStopWaitMs for the probe's hand-over queue, whose block calls MainThread::sync
// only once its wait ends at the quit. Before the mend of the scheme's fade (a
// scheme announced again unchanged no longer fades the main window's bar), the paused player
// without a tray host measured about 19 wake-ups/s with a 10-s window: that fade (about 200
// switches of the main, X and painting pool threads, 5 s after the start) fell into it.
//
// The playing player, before (the program as it was, its clock stepped every 0.5 s) and after
// (one tick at each whole second, the text drawn only when it changes), run side by side
// (TROVINE_BENCH_IDLE_SECONDS=20, medians of five, load average 18 at the start); "main" is
// main_wakeups_per_s, "all" wakeups_per_s:
//   PlayingPlayer  no tray host: before 4.15 main, 7.95 all, 0.50 % CPU
//                                after  2.25 main, 4.05 all, 0.25 % CPU
//                  tray host:    before 0.10 main, 0.15 all, 0.05 % CPU
//                                after  0.10 main, 0.15 all, 0.05 % CPU   target 1: met
// The paused player measured 0.15 main (no tray host) and 0.10 main (tray host) in the same run.
// With the window shown each second cost the main thread two sleeps: the tick, and the round
// trip to the X server that Qt's xcb backing store makes before it draws into its shared-memory
// image again; the rest is the X event thread holding the connection's lock as the main thread
// takes it. The program now draws without the shared memory (QT_XCB_NO_MITSHM, set for itself
// only). On a quiet machine (load 0.6), medians of five, IDLE_SECONDS=20:
//   PlayingPlayer  no tray host: shared memory    2.25 main, 3.55 all, 0.10 % CPU
//                                without it       1.25 main, 1.30 all, 0.10 % CPU   target 2: met
//                  tray host:                     0.10 main, 0.10 all, 0.00 % CPU   target 1: met
// An MPRIS player never heard announcing its volume (the mpv here, started before the program)
// has its volume asked every 2 s while a view shows it: by the poll's own timer while paused,
// at every other tick of the clock while it plays. Quiet machine (load 0.1), medians of five,
// IDLE_SECONDS=20, "main" and "all" as above:
//   PausedPlayerAtRest  no tray host: 1.30 main, 3.00 all, 0.10 % CPU   target 5: met
//                       tray host:    0.10 main, 0.10 all, 0.00 % CPU
//   PlayingPlayer       no tray host: 1.75 main, 3.40 all, 0.15 % CPU   target 2: met
//                                     (2.35 main with a timer of its own beside the clock's)
//                       tray host:    0.15 main, 0.15 all, 0.00 % CPU   target 1: met

#include "platform/Mpris.h"
#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "support/DaemonProcess.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/RealMpv.h"
#include "support/TemporaryXdgFolders.h"

#include "BenchmarkMain.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <csignal>
#include <functional>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;
const QString kTrovine = QStringLiteral(TROVINE_BINARY_DIR "/bin/trovine");
const QByteArray kStartupLine = " trovine.startup Status item shown";

int secondsFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value >= 0 ? value : fallback;
}

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The clock the program's message pattern "%{time boot}" reads (QElapsedTimer's reference).
double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A field of /proc/<pid>/status ("VmRSS", "Threads", ...), as its first number.
qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(QByteArray(name + ':')))
            return line.mid(name.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// User and system CPU time of the whole process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name may hold blanks; the fields after it are plain.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields, the 12th and 13th after the name.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Context switches of one thread: voluntary (it went to sleep, so each is one wake-up to
// come) and involuntary (the scheduler took the processor away: the machine's load).
struct Switches {
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};

// Context switches of each thread the process has now, by thread id.
QHash<QString, Switches> contextSwitches(qint64 pid)
{
    QHash<QString, Switches> switches;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readProcFile(tasks.filePath(task) + QStringLiteral("/status"));
        const qint64 voluntary = statusField(status, "voluntary_ctxt_switches");
        const qint64 involuntary = statusField(status, "nonvoluntary_ctxt_switches");
        if (voluntary >= 0 && involuntary >= 0) // not a thread that ended while being read
            switches.insert(task, Switches{voluntary, involuntary});
    }
    return switches;
}

struct SwitchesOver {
    qint64 all = 0;              // every thread, both kinds
    qint64 mainVoluntary = 0;    // the main thread's wake-ups
    qint64 mainInvoluntary = 0;
};

// The context switches of all threads of `pid` over `seconds`, read once a second: a thread
// that ends takes its count along, and idle pool threads do end (Qt lets them go after 30 s),
// so one reading before and one after would subtract what such a thread had done before the
// window. Per thread, each second adds what its count grew by; a thread that starts adds its
// whole count. What a thread does in the part of a second before it ends is not seen. The main
// thread (its thread id is the process id) is counted apart, by kind.
SwitchesOver contextSwitchesOver(qint64 pid, int seconds)
{
    const QString mainThread = QString::number(pid);
    QHash<QString, Switches> last = contextSwitches(pid);
    SwitchesOver total;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        const QHash<QString, Switches> now = contextSwitches(pid);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const Switches before = last.value(it.key());
            const qint64 voluntary = std::max<qint64>(0, it->voluntary - before.voluntary);
            const qint64 involuntary = std::max<qint64>(0, it->involuntary - before.involuntary);
            total.all += voluntary + involuntary;
            if (it.key() == mainThread) {
                total.mainVoluntary += voluntary;
                total.mainInvoluntary += involuntary;
            }
        }
        last = now;
    }
    return total;
}

const QString kTrayHost = QStringLiteral(TROVINE_BINARY_DIR "/tests/tools/tray-host");

struct Session {
    TemporaryXdgFolders folders{TemporaryXdgFolders::RuntimeDir::Redirect};
    PrivateSessionBus bus;
    PrivateXServer display;
    // The tests' stand-in tray host (the StatusNotifierWatcher of a panel), when asked for.
    QProcess trayHost;
    QString trayHostError;

    explicit Session(bool withTrayHost = false)
    {
        if (!withTrayHost || !bus.isRunning())
            return;
        trayHost.setProcessEnvironment(bus.environment());
        const std::optional<QByteArray> line =
            DaemonProcess::startAndReadFirstLine(trayHost, kTrayHost, {}, &trayHostError);
        if (line && *line != "tray host ready")
            trayHostError = QStringLiteral("the tray host said: ") + QString::fromLocal8Bit(*line);
    }
    ~Session() { DaemonProcess::stop(trayHost); }

    QString problem() const
    {
        if (!folders.isValid())
            return QStringLiteral("no temporary folder");
        if (!bus.isRunning())
            return QStringLiteral("no private session bus: ") + bus.error();
        if (!display.isRunning())
            return QStringLiteral("no X server: ") + display.error();
        if (!trayHostError.isEmpty())
            return QStringLiteral("no tray host: ") + trayHostError;
        return QString();
    }
    bool hasTrayHost() const { return trayHost.state() == QProcess::Running; }
    // Whether the tray host has printed an item's registration (bounded wait).
    bool itemRegistered()
    {
        QElapsedTimer waited;
        waited.start();
        while (!trayHostOutput.contains("item ") && waited.elapsed() < kWaitMs && hasTrayHost()) {
            trayHost.waitForReadyRead(50);
            trayHostOutput += trayHost.readAllStandardOutput();
        }
        return trayHostOutput.contains("item ");
    }
    QByteArray trayHostOutput;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = bus.environment();
        environment.insert(QStringLiteral("HOME"), folders.root());
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.displayName()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        // Seconds on the monotonic clock, with milliseconds (see monotonicSeconds()).
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{time boot} %{category} %{message}"));
        return environment;
    }
};

// Starts the program once per iteration in `session` and measures it (see the top).
void measureStartAndRest(benchmark::State &state, Session &session)
{
    const int settleSeconds = secondsFromEnvironment("TROVINE_BENCH_SETTLE_SECONDS", 5);
    const int idleSeconds = std::max(1, secondsFromEnvironment("TROVINE_BENCH_IDLE_SECONDS", 30));
    for (auto _ : state) {
        QProcess trovine;
        trovine.setProcessEnvironment(session.environment());
        trovine.setProcessChannelMode(QProcess::MergedChannels);
        const double startSeconds = monotonicSeconds();
        trovine.start(kTrovine, {});

        QByteArray output;
        qsizetype lineEnd = -1;
        QElapsedTimer waited;
        waited.start();
        while ((lineEnd = output.indexOf(kStartupLine)) < 0 && waited.elapsed() < kWaitMs
               && trovine.state() != QProcess::NotRunning) {
            trovine.waitForReadyRead(50);
            output += trovine.readAll();
        }
        if (lineEnd < 0) {
            trovine.kill();
            trovine.waitForFinished(kWaitMs);
            state.SkipWithError(qPrintable(QStringLiteral("no start-up line: ") + QString::fromLocal8Bit(output)));
            return;
        }
        const qsizetype lineStart = output.lastIndexOf('\n', lineEnd) + 1;
        const double shownSeconds = output.mid(lineStart, lineEnd - lineStart).trimmed().toDouble();
        state.SetIterationTime(shownSeconds - startSeconds);

        QThread::sleep(settleSeconds);
        const qint64 pid = trovine.processId();
        // With a tray host the program lives in the tray, its main window hidden: the host
        // prints a line for each item that registers.
        if (session.hasTrayHost() && !session.itemRegistered()) {
            trovine.kill();
            trovine.waitForFinished(kWaitMs);
            state.SkipWithError("the status item did not register with the tray host");
            return;
        }
        const QByteArray status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
        const QByteArray maps = readProcFile(QStringLiteral("/proc/%1/maps").arg(pid));
        state.counters["resident_MB"] = double(statusField(status, "VmRSS")) / 1024.0;
        state.counters["threads"] = double(statusField(status, "Threads"));
        state.counters["webengine_loaded"] = maps.contains("libQt6WebEngineCore") ? 1 : 0;
        state.counters["llvm_loaded"] = maps.contains("libLLVM") ? 1 : 0;

        const qint64 ticksBefore = cpuTicks(pid);
        const SwitchesOver switches = contextSwitchesOver(pid, idleSeconds);
        const qint64 ticks = cpuTicks(pid) - ticksBefore;
        state.counters["idle_cpu_percent"] = 100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / idleSeconds;
        state.counters["wakeups_per_s"] = double(switches.all) / idleSeconds;
        state.counters["main_wakeups_per_s"] = double(switches.mainVoluntary) / idleSeconds;
        state.counters["main_preempted_per_s"] = double(switches.mainInvoluntary) / idleSeconds;

        ::kill(pid_t(pid), SIGTERM);
        if (!trovine.waitForFinished(kWaitMs))
            trovine.kill();
    }
}

// state.range(0): 1 with a tray host (the main window stays hidden), 0 without.
void StartToStatusItem(benchmark::State &state)
{
    state.SetLabel(state.range(0) != 0 ? "tray host" : "no tray host, main window shown");
    Session session(state.range(0) != 0);
    if (const QString problem = session.problem(); !problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    measureStartAndRest(state, session);
}

// The value of one MPRIS Player property of `service`, invalid without an answer.
QVariant playerProperty(QDBusConnection &bus, const QString &service, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                      Mpris::kGetMethod);
    get.setArguments({Mpris::kPlayerInterface, name});
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return Mpris::demarshal(reply.arguments().constFirst());
}

// Polls `condition` every 50 ms for up to kWaitMs; whether it came true.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > kWaitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A real mpv on the session's bus, aimed at by the local-library player, in a ten-minute song
// (still in it when the last start has rested): paused, or playing. Starts the program and
// measures it as StartToStatusItem does; state.range(0) as there.
void mpvAtRest(benchmark::State &state, bool paused)
{
    state.SetLabel(state.range(0) != 0 ? "tray host" : "no tray host, main window shown");
    Session session(state.range(0) != 0);
    if (const QString problem = session.problem(); !problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    const QString mpv = RealMpv::executable();
    const QString plugin = RealMpv::mprisPluginPath();
    if (mpv.isEmpty() || plugin.isEmpty()) {
        state.SkipWithError("mpv and mpv-mpris are not installed");
        return;
    }
    const QString song = QDir(session.folders.root()).filePath(QStringLiteral("song.wav"));
    QFile file(song);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(RealMpv::silentWave(600, QStringLiteral("Quiet"), QStringLiteral("Nobody"),
                                          QStringLiteral("Rests")))
            < 0) {
        state.SkipWithError("cannot write the song");
        return;
    }
    file.close();

    // The program's defaults (in the session's XDG folders, which its environment names) aim
    // the local-library player at mpv.
    {
        UserDefaults defaults(UserDefaults::standardFilePath());
        defaults.setString(PlayerApplications::kITunesServiceKey, RealMpv::serviceName());
        defaults.synchronize();
    }

    RealMpv::Process player(session.bus.environment(), mpv, plugin);
    if (!player.start({song})) {
        state.SkipWithError(qPrintable(QStringLiteral("mpv did not start: ") + QString::fromStdString(player.output())));
        return;
    }
    QDBusConnection bus = session.bus.connect(QStringLiteral("bench"));
    const QString service = RealMpv::serviceName();
    const bool playing = waitFor([&] {
        return playerProperty(bus, service, Mpris::kPlaybackStatusProperty).toString() == Mpris::kPlaybackStatusPlaying;
    });
    if (!playing) {
        state.SkipWithError(qPrintable(QStringLiteral("mpv did not play: ") + QString::fromStdString(player.output())));
        return;
    }
    if (paused) {
        bus.call(QDBusMessage::createMethodCall(service, Mpris::kObjectPath, Mpris::kPlayerInterface,
                                                Mpris::kPauseMethod),
                 QDBus::Block, 2000);
        if (!waitFor([&] {
                return playerProperty(bus, service, Mpris::kPlaybackStatusProperty).toString()
                    == QLatin1String("Paused");
            })) {
            state.SkipWithError(qPrintable(QStringLiteral("mpv did not pause: ") + QString::fromStdString(player.output())));
            return;
        }
    }
    measureStartAndRest(state, session);
    if (!paused
        && playerProperty(bus, service, Mpris::kPlaybackStatusProperty).toString() != Mpris::kPlaybackStatusPlaying)
        state.SkipWithError("mpv stopped playing during the measurement");
}

void PausedPlayerAtRest(benchmark::State &state)
{
    mpvAtRest(state, true);
}

void PlayingPlayer(benchmark::State &state)
{
    mpvAtRest(state, false);
}

BENCHMARK(StartToStatusItem)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PausedPlayerAtRest)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayingPlayer)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

const QString kBusyQuitProbe = QStringLiteral(TROVINE_BINARY_DIR "/tests/tools/busy-quit-probe");

// state.range(0): 1 quits with SIGTERM, 0 with the Quit command.
void QuitWithWorkInFlight(benchmark::State &state)
{
    const bool bySignal = state.range(0) != 0;
    state.SetLabel(bySignal ? "SIGTERM" : "Quit command");
    const Session session;
    if (const QString problem = session.problem(); !problem.isEmpty()) {
        state.SkipWithError(qPrintable(problem));
        return;
    }
    QProcessEnvironment environment = session.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(kBusyQuitProbe, {});
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("ready\n") && waited.elapsed() < kWaitMs && probe.state() != QProcess::NotRunning) {
            probe.waitForReadyRead(50);
            output += probe.readAllStandardOutput();
        }
        if (!output.contains("ready\n")) {
            probe.kill();
            probe.waitForFinished(kWaitMs);
            state.SkipWithError(qPrintable(QStringLiteral("the probe never got busy: ") + QString::fromLocal8Bit(output)));
            return;
        }
        QElapsedTimer exit;
        exit.start();
        if (bySignal)
            ::kill(pid_t(probe.processId()), SIGTERM);
        else
            probe.write("quit\n");
        const bool finished = probe.waitForFinished(60000);
        state.SetIterationTime(double(exit.nsecsElapsed()) / 1e9);
        if (!finished) {
            probe.kill();
            probe.waitForFinished(kWaitMs);
            state.SkipWithError("still running a minute after the quit");
            return;
        }
        state.counters["exit_status"] = probe.exitCode();
    }
}

BENCHMARK(QuitWithWorkInFlight)->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

// The private bus and the child processes need an application object, not its event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
