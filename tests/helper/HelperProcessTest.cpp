/*
 * Runs the built helper as a process of its own inside a temporary install layout and checks
 * whether it starts that layout's bin/trovine. SetUp makes the folders and copies the binary; a
 * test then puts a bin/trovine in place, calls runHelper and, where that is the noting script,
 * reads back the marker file. The helper detects a running copy by a name on a private session bus
 * or, without a bus, by a lock file, so tests occupy one of these before a run. The label passed
 * to runHelper ends up in the marker and tells which run caused a start.
 */
#include "platform/InstanceLockFile.h"
#include "support/EventWait.h"
#include "support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// The built trovine-helper, copied into a layout of its own (the helper finds the application
// from its own path), with a shell script standing in for bin/trovine that notes each start.
namespace {

constexpr int kProcessTimeoutMs = 15000;
// Serves both as the bus name and as the lock file's identifier, so both ways of finding a running
// copy are tested with one value.
const QString kIdentifier = QStringLiteral("co.ferrow.Trovine");

class HelperProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a
        // half-built layout.
        ASSERT_TRUE(m_layout.isValid());
        ASSERT_TRUE(QDir(m_layout.path()).mkpath(QStringLiteral("libexec/trovine")));
        ASSERT_TRUE(QDir(m_layout.path()).mkpath(QStringLiteral("bin")));
        // QFile::copy creates no folders, hence the mkpath calls first, and it keeps the
        // permissions, so the copy stays executable.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TROVINE_BINARY_DIR "/libexec/trovine/trovine-helper"), helperPath()));
        m_marker = m_layout.filePath(QStringLiteral("starts.txt"));
    }

    QString helperPath() const { return m_layout.filePath(QStringLiteral("libexec/trovine/trovine-helper")); }

    // bin/trovine notes "<run> <pid> <arguments>" and, when `lingers`, stays alive for a minute
    // (as the real application would), so a helper that waited for it could not finish.
    void installApplication(bool lingers)
    {
        const QString script = m_layout.filePath(QStringLiteral("bin/trovine"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // $$ is the shell's pid and $* joins the arguments, so run "1" without arguments notes "1
        // 4242 ". Appending keeps one line per start, which lets a second start show.
        file.write("#!/bin/sh\n"
                   "echo \"$TROVINE_TEST_RUN $$ $*\" >> \"$TROVINE_TEST_MARKER\"\n");
        // exec keeps the shell's pid, so the pid in the marker is that of the sleep and one kill
        // ends it.
        if (lingers)
            file.write("exec sleep 60\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The defaults describe a failure, so a Run that was never filled in cannot pass
    // expectQuietSuccess.
    struct Run {
        bool finished = false;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        QByteArray output;
    };

    // The environment is taken by value: callers reuse theirs for a second run. The two variables
    // reach the script only through the helper, which hands its environment on to what it starts.
    Run runHelper(QProcessEnvironment environment, const QString &run)
    {
        environment.insert(QStringLiteral("TROVINE_TEST_RUN"), run);
        environment.insert(QStringLiteral("TROVINE_TEST_MARKER"), m_marker);
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(helperPath(), {});
        Run result;
        // False on a timeout and also when the helper could not be started; either way the result
        // fails expectQuietSuccess.
        result.finished = helper.waitForFinished(kProcessTimeoutMs);
        if (!result.finished) {
            helper.kill();
            helper.waitForFinished(kProcessTimeoutMs);
        }
        result.exitStatus = helper.exitStatus();
        result.exitCode = helper.exitCode();
        result.output = helper.readAll();
        return result;
    }

    // No marker file means that nothing has started yet, so it gives an empty list. Skipping empty
    // parts drops the piece after the last newline.
    QStringList starts() const
    {
        QFile file(m_marker);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The helper does not wait for the application, so a start may be noted after runHelper has
    // returned. This accepts more starts than asked for; callers check the exact count afterwards.
    bool waitForStarts(qsizetype count) const
    {
        return EventWait::until([&] { return starts().size() >= count; }, kProcessTimeoutMs);
    }

    static void expectQuietSuccess(const Run &run)
    {
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, QByteArray()) << "the helper prints nothing";
    }

    QTemporaryDir m_layout;
    QString m_marker;
};

TEST_F(HelperProcess, StartsTheApplicationOfItsLayoutOnceAndDoesNotWaitForIt)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    installApplication(true);

    const Run run = runHelper(bus.environment(), QStringLiteral("1"));

    expectQuietSuccess(run);
    ASSERT_TRUE(waitForStarts(1));
    // The empty $* leaves a trailing space, which is skipped; an argument would show as a third
    // field.
    const QStringList fields = starts().constFirst().split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 2) << "started without arguments: " << qPrintable(starts().constFirst());
    EXPECT_EQ(fields[0], QStringLiteral("1"));
    // The helper has quit while the application it started still runs.
    const pid_t application = fields[1].toInt();
    // A pid that does not parse becomes 0, and kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(application, 0);
    // Signal 0 sends nothing and only reports whether the process exists.
    EXPECT_EQ(::kill(application, 0), 0) << "the started application outlives the helper";
    ::kill(application, SIGKILL);
    EXPECT_EQ(starts().size(), 1);
}

TEST_F(HelperProcess, LeavesARunningCopyOnTheSessionBusAlone)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    installApplication(false);
    // The test plays the running copy itself: owning the name is enough, no application process is
    // needed.
    QDBusConnection trovine = bus.connect(QStringLiteral("trovine"));
    ASSERT_TRUE(trovine.isConnected());
    ASSERT_TRUE(trovine.interface()->registerService(kIdentifier).isValid());

    // A wrong start could be noted late, so nothing is checked yet; the final count of one and its
    // label cover both runs.
    expectQuietSuccess(runHelper(bus.environment(), QStringLiteral("while-running")));

    // Once the copy is gone the next helper starts one; only that start is ever noted.
    ASSERT_TRUE(trovine.interface()->unregisterService(kIdentifier).value());
    expectQuietSuccess(runHelper(bus.environment(), QStringLiteral("after-quit")));
    ASSERT_TRUE(waitForStarts(1));
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(starts().constFirst().startsWith(QStringLiteral("after-quit "))) << qPrintable(starts().constFirst());
}

TEST_F(HelperProcess, WithoutASessionBusLooksForTheLockFile)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    installApplication(false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The address names a socket that does not exist in the fresh folder, so connecting to the bus
    // fails.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());

    // The lock and the helper must share the folder and the identifier to meet on the same file.
    InstanceLockFile running(kIdentifier, runtime.path());
    ASSERT_TRUE(running.tryHold(0));
    expectQuietSuccess(runHelper(environment, QStringLiteral("while-running")));

    running.release();
    expectQuietSuccess(runHelper(environment, QStringLiteral("after-quit")));
    ASSERT_TRUE(waitForStarts(1));
    ASSERT_EQ(starts().size(), 1);
    EXPECT_TRUE(starts().constFirst().startsWith(QStringLiteral("after-quit "))) << qPrintable(starts().constFirst());
}

// The whole login: the helper starts the real application of its layout, which takes its name
// on the session bus; a helper started after that leaves it alone. The application inherits
// the helper's output (the session's log), where it writes its own start-up lines: bin/trovine
// runs it with its output in a file of its own, so that what the helper prints is told apart.
TEST_F(HelperProcess, StartsTheRealApplicationWhichItThenFindsRunning)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    // Copied under another name because bin/trovine, which the helper starts, has to be the
    // launcher script here.
    const QString application = m_layout.filePath(QStringLiteral("bin/trovine-application"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TROVINE_BINARY_DIR "/bin/trovine"), application));
    QFile launcher(m_layout.filePath(QStringLiteral("bin/trovine")));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    // exec makes the application take over the script's pid, so the owner of the bus name is the
    // application and not a shell.
    launcher.write("#!/bin/sh\nexec \"$(dirname \"$0\")/trovine-application\" \"$@\" >> \"$TROVINE_TEST_MARKER.log\" 2>&1\n");
    launcher.close();
    ASSERT_TRUE(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QDBusConnection observer = bus.connect(QStringLiteral("observer"));
    QProcessEnvironment environment = bus.environment();
    // The offscreen platform lets the application run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    expectQuietSuccess(runHelper(environment, QStringLiteral("1")));
    ASSERT_TRUE(EventWait::until([&] { return observer.interface()->isServiceRegistered(kIdentifier).value(); },
                                 kProcessTimeoutMs));
    const uint pid = observer.interface()->servicePid(kIdentifier).value();
    ASSERT_GT(pid, 0u);
    // Compares the executable behind the pid, so an application installed elsewhere on the machine
    // would not pass.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), application);

    expectQuietSuccess(runHelper(environment, QStringLiteral("2")));
    EXPECT_EQ(observer.interface()->servicePid(kIdentifier).value(), pid) << "the running copy is left alone";

    // Waiting for the name to disappear lets the application leave the bus before the bus and the
    // layout are torn down.
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(EventWait::until([&] { return !observer.interface()->isServiceRegistered(kIdentifier).value(); },
                                 kProcessTimeoutMs));
}

TEST_F(HelperProcess, QuitsQuietlyWhenTheApplicationIsMissing)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << qPrintable(bus.error());
    ASSERT_FALSE(QFile::exists(m_layout.filePath(QStringLiteral("bin/trovine"))));

    expectQuietSuccess(runHelper(bus.environment(), QStringLiteral("1")));
}

} // namespace
