#include "helper/LoginHelper.h"
#include "platform/BusRunningApplications.h"
#include "platform/InstanceLockFile.h"
#include "support/EventWait.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/SymbolicIconTheme.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

// The built trovine program, started as the desktop would start it.
namespace {

// Generous: a start or an exit on a loaded machine can take seconds; only a hang reaches it.
constexpr int kProcessTimeoutMs = 60000;
const QString kIdentifier = QStringLiteral("co.ferrow.Trovine");
const QString kTrovine = QStringLiteral(TROVINE_BINARY_DIR "/bin/trovine");
const QByteArray kNoDisplayMessage = "Trovine needs a graphical desktop session: no display found.";

// A runtime folder in `home` as the session makes it, the owner's alone; empty when it cannot be made.
QString privateRuntimeFolder(const QTemporaryDir &home)
{
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const bool made = QDir().mkpath(runtime)
        && QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return made ? runtime : QString();
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// An X display name nobody listens on: neither a socket file nor an abstract socket.
QString unusedX11Display()
{
    QFile unixSockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listening = unixSockets.open(QIODevice::ReadOnly) ? unixSockets.readAll() : QByteArray();
    for (int number = 90; number < 200; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        if (!QFile::exists(socket) && !listening.contains(socket.toUtf8()))
            return QStringLiteral(":%1").arg(number);
    }
    return QString();
}

struct NoDisplayCase {
    const char *name;
    QList<QPair<QString, QString>> variables; // added to an environment without any display
};

class TrovineWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase>
{
};

const NoDisplayCase kNoDisplayCases[] = {
    {"NothingSet", {}},
    {"EmptyNames", {{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()}}},
    // Named but unreachable: Qt's platform plugin fails, which would otherwise abort.
    {"UnreachableX11Display", {{QStringLiteral("DISPLAY"), QStringLiteral("unused")}}},
    {"X11PlatformWithoutDisplay", {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}}},
};

TEST_P(TrovineWithoutDisplay, SaysSoAndExitsWithoutCrashing)
{
    QProcessEnvironment environment = withoutDisplay();
    for (const auto &[name, value] : GetParam().variables) {
        if (value == QStringLiteral("unused")) {
            const QString display = unusedX11Display();
            ASSERT_FALSE(display.isEmpty());
            environment.insert(name, display);
        } else {
            environment.insert(name, value);
        }
    }
    QProcess trovine;
    trovine.setProcessEnvironment(environment);
    trovine.start(kTrovine, {});
    ASSERT_TRUE(trovine.waitForFinished(kProcessTimeoutMs));

    EXPECT_EQ(trovine.exitStatus(), QProcess::NormalExit) << "no crash signal";
    EXPECT_NE(trovine.exitCode(), 0);
    const QByteArray errors = trovine.readAllStandardError();
    EXPECT_TRUE(errors.contains(kNoDisplayMessage)) << errors.constData();
}

INSTANTIATE_TEST_SUITE_P(Cases, TrovineWithoutDisplay, ::testing::ValuesIn(kNoDisplayCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs trovine in a given environment, offscreen unless another Qt platform is named, and
// keeps its console output.
class RunningTrovine
{
public:
    explicit RunningTrovine(QProcessEnvironment environment, const QString &platform = QStringLiteral("offscreen"))
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(kTrovine, {});
    }
    ~RunningTrovine()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kProcessTimeoutMs);
        }
    }
    QProcess &process() { return m_process; }
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    bool waitForOutput(const QByteArray &text)
    {
        return EventWait::until(
            [&] {
                m_process.waitForReadyRead(10);
                return output().contains(text);
            },
            kProcessTimeoutMs);
    }
    bool stop(int signalNumber)
    {
        ::kill(pid_t(m_process.processId()), signalNumber);
        return m_process.waitForFinished(kProcessTimeoutMs);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct FinishedRun {
    bool finished;
    QProcess::ExitStatus exitStatus;
    int exitCode;
    QByteArray output;
};

FinishedRun runToEnd(QProcessEnvironment environment)
{
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kTrovine, {});
    const bool finished = process.waitForFinished(kProcessTimeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(kProcessTimeoutMs);
    }
    return {finished, process.exitStatus(), process.exitCode(), process.readAll()};
}

class TrovineQuitSignal : public ::testing::TestWithParam<int>
{
};

// One copy per session: the second start asks the first to come forward and leaves with
// status 0; the first quits cleanly on the desktop's quit signals and gives up its name.
TEST_P(TrovineQuitSignal, SecondStartHandsOverAndTheFirstQuitsCleanly)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    QDBusConnection observer = bus.connect(QStringLiteral("observer"));
    const BusRunningApplications running(observer);

    RunningTrovine first(bus.environment());
    ASSERT_TRUE(first.process().waitForStarted(kProcessTimeoutMs));
    ASSERT_TRUE(EventWait::until([&] { return running.isRunning(LoginHelper::kApplicationIdentifier); }, kProcessTimeoutMs))
        << "the login helper finds the running application: " << first.output().constData();
    EXPECT_TRUE(first.waitForOutput("No system tray is available")) << first.output().constData();

    const FinishedRun second = runToEnd(bus.environment());
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(second.exitCode, 0) << second.output.constData();
    EXPECT_TRUE(first.waitForOutput("asked this one to come forward")) << first.output().constData();
    EXPECT_EQ(first.process().state(), QProcess::Running);

    ASSERT_TRUE(first.stop(GetParam()));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit) << first.output().constData();
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(EventWait::until([&] { return !running.isRunning(kIdentifier); }));
}

INSTANTIATE_TEST_SUITE_P(Signals, TrovineQuitSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

// The album playlist handed to a player lives in the runtime folder only while the program
// runs: one a crash left is removed at the next start, and the program's own at its quit.
TEST(TrovineStart, RemovesTheAlbumPlaylistAtStartAndAtQuit)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = privateRuntimeFolder(home);
    ASSERT_FALSE(runtime.isEmpty());
    const QString playlist = runtime + QStringLiteral("/co.ferrow.Trovine/Trovine.m3u");
    const auto leave = [&] {
        QFile file(playlist);
        return QDir().mkpath(QFileInfo(playlist).absolutePath()) && file.open(QIODevice::WriteOnly)
            && file.write("#EXTM3U\n") == 8;
    };
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char *name : {"CONFIG", "DATA", "CACHE"})
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)), home.filePath(QLatin1String(name)));

    ASSERT_TRUE(leave());
    RunningTrovine trovine(environment);
    ASSERT_TRUE(trovine.waitForOutput("No system tray is available")) << trovine.output().constData();
    EXPECT_FALSE(QFile::exists(playlist)) << "the playlist a crash left is still there";

    ASSERT_TRUE(leave());
    ASSERT_TRUE(trovine.stop(SIGTERM)) << trovine.output().constData();
    EXPECT_EQ(trovine.process().exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFile::exists(playlist)) << "the playlist outlived the program";
    EXPECT_FALSE(QFileInfo::exists(runtime + QStringLiteral("/co.ferrow.Trovine")));
}

// Started on an X server, with no web view, the program has loaded neither the web engine nor
// an OpenGL driver: both come with the first web view.
TEST(TrovineStart, LoadsNoWebEngineBeforeAWebViewIsNeeded)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    const PrivateXServer display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.displayName()));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    RunningTrovine trovine(environment, QStringLiteral("xcb"));
    ASSERT_TRUE(trovine.waitForOutput("Status item shown")) << trovine.output().constData();

    QFile maps(QStringLiteral("/proc/%1/maps").arg(trovine.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libqxcb")) << "the program draws on the X server";
    for (const char *library : {"libQt6WebEngineCore", "libQt6Quick", "trovine-webengine", "libLLVM", "_dri.so", "libGLX_mesa"})
        EXPECT_FALSE(mapped.contains(library)) << library;
}

// Started where no tray host runs, the program opens its main window; a host's watcher that
// appears afterwards gets the tray icon at once, published under the theme icon's name.
TEST(TrovineTray, AHostThatAppearsAfterTheStartGetsTheNamedIcon)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    const PrivateXServer display;
    ASSERT_TRUE(display.isRunning()) << qPrintable(display.error());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The icon theme as an installation leaves it: the symbolic icon in hicolor.
    const QString hicolor = home.filePath(QStringLiteral("share/icons/hicolor"));
    ASSERT_NO_FATAL_FAILURE(writeSymbolicIconTheme(hicolor));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TROVINE_SOURCE_DIR "/resources/icons/co.ferrow.Trovine-symbolic.svg"),
                            hicolor + QStringLiteral("/symbolic/apps/co.ferrow.Trovine-symbolic.svg")));

    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.displayName()));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("share")));
    for (const char *name : {"CONFIG", "DATA", "CACHE"})
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)), home.filePath(QLatin1String(name)));
    RunningTrovine trovine(environment, QStringLiteral("xcb"));
    ASSERT_TRUE(trovine.waitForOutput("No system tray is available")) << trovine.output().constData();

    FakeStatusNotifierWatcher watcher(bus.connect(QStringLiteral("tray-host")));
    ASSERT_TRUE(watcher.appear());
    ASSERT_TRUE(EventWait::until([&] { return !watcher.registeredItems().isEmpty(); }, kProcessTimeoutMs))
        << trovine.output().constData();
    EXPECT_TRUE(trovine.waitForOutput("A system tray appeared")) << trovine.output().constData();

    QString error;
    const std::optional<QString> iconName
        = watcher.itemIconName(watcher.registeredItems().constFirst(), kProcessTimeoutMs, &error);
    ASSERT_TRUE(iconName.has_value()) << qPrintable(error);
    EXPECT_EQ(*iconName, QStringLiteral("co.ferrow.Trovine-symbolic"));
    EXPECT_EQ(trovine.process().state(), QProcess::Running);
}

// A desktop without a system bus (so without Avahi and logind) and without a secret store:
// the start says once what is off and why, one line each, however many searches, look-ups
// and keychain reads the start makes, and never QtKeychain's bare "Unknown error".
TEST(TrovineWithoutSystemBusOrKeychain, SaysOnceWhatIsOff)
{
    PrivateSessionBus bus; // no service activation: no secret store can start on it
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = privateRuntimeFolder(home);
    ASSERT_FALSE(runtime.isEmpty());
    QProcessEnvironment environment = bus.environment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char *name : {"CONFIG", "DATA", "CACHE"})
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)), home.filePath(QLatin1String(name)));
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-system-bus")));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));

    RunningTrovine trovine(environment);
    // The start's first search for other computers ends, found or not, by its time limit.
    ASSERT_TRUE(trovine.waitForOutput("search finished with")) << trovine.output().constData();
    ASSERT_TRUE(trovine.stop(SIGTERM)) << trovine.output().constData();
    EXPECT_EQ(trovine.process().exitStatus(), QProcess::NormalExit);

    const QString output = QString::fromUtf8(trovine.output());
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto about = [&](const char *words) {
        return lines.filter(QRegularExpression(QLatin1String(words), QRegularExpression::CaseInsensitiveOption));
    };
    const QStringList link = about("avahi|link to other computers|did not search|not published");
    ASSERT_EQ(link.size(), 1) << qPrintable(output);
    EXPECT_TRUE(link.constFirst().contains(QStringLiteral("The link to other computers is off: no system bus")))
        << qPrintable(link.constFirst());
    const QStringList keychain = about("keychain|password|secret");
    ASSERT_EQ(keychain.size(), 1) << qPrintable(output);
    EXPECT_TRUE(keychain.constFirst().contains(
        QStringLiteral("Passwords are not remembered this session: no Secret Service or KWallet on the session bus")))
        << qPrintable(keychain.constFirst());
    const QStringList sleep = about("sleep|logind");
    ASSERT_EQ(sleep.size(), 1) << qPrintable(output);
    EXPECT_TRUE(sleep.constFirst().contains(QStringLiteral("Sleep and wake are not followed: no system bus")))
        << qPrintable(sleep.constFirst());
    EXPECT_FALSE(output.contains(QStringLiteral("Unknown error"))) << qPrintable(output);
}

TEST(TrovineWithoutSessionBus, KeepsOneCopyThroughTheLockFile)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    const InstanceLockFile lock(kIdentifier, runtime.path());

    RunningTrovine first(environment);
    ASSERT_TRUE(first.process().waitForStarted(kProcessTimeoutMs));
    // The lock is taken before the quit signals are watched: a SIGTERM in between would end
    // the program as the signal's default does. The launch's lines come after both. The lock
    // is looked at only then: each look takes it for a moment, and looks in a tight loop while
    // the program claims it could outlast the program's wait for a brief holder.
    ASSERT_TRUE(first.waitForOutput("No system tray is available")) << first.output().constData();
    ASSERT_TRUE(lock.isHeldElsewhere()) << first.output().constData();

    const FinishedRun second = runToEnd(environment);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(second.exitCode, 0) << second.output.constData();
    EXPECT_TRUE(second.output.contains("already running")) << second.output.constData();
    EXPECT_EQ(first.process().state(), QProcess::Running);

    ASSERT_TRUE(first.stop(SIGTERM));
    EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_FALSE(lock.isHeldElsewhere());
}

} // namespace
