/*
 * Starts real programs through DetachedProcessLauncher and checks what reaches them. The fixture
 * writes a small shell script that records its arguments, its standard input and its ignored
 * signals in files, and the test reads those files once the script has finished. It relies on
 * /proc, so it needs Linux. A second test covers programs that cannot be started.
 */
#include "platform/DetachedProcessLauncher.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

class DetachedProcessLauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        m_marker = m_directory.filePath(QStringLiteral("arguments.txt"));
        m_program = m_directory.filePath(QStringLiteral("record-arguments"));
        // Notes where its input comes from and which signals it ignores, then writes each
        // argument on a line of its own, as received.
        QFile script(m_program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // arg() fills in every %1. The arguments go to a temporary file that is renamed last, so
        // once the marker exists it is complete and the two side files have been written.
        script.write(QStringLiteral("#!/bin/sh\nreadlink /proc/$$/fd/0 > '%1.stdin'\n"
                                    "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '%1.sigign'\n"
                                    "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '%1.tmp'\n"
                                    "mv '%1.tmp' '%1'\n")
                         .arg(m_marker)
                         .toUtf8());
        script.close();
        // Without the execute bit launch() would refuse the script, as the last test shows for a
        // plain file.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QTemporaryDir m_directory;
    QString m_marker;
    QString m_program;
};

// Arguments reach the program exactly as given: nothing passes through a shell that could
// run, split or expand them.
TEST_F(DetachedProcessLauncherTest, PassesArgumentsLiterallyWithoutAShell)
{
    const QString sideEffect = m_directory.filePath(QStringLiteral("side-effect"));
    // In a shell, the second would split in two, the next three would create the side-effect file,
    // and the last two would expand.
    const QStringList arguments = {
        QStringLiteral("plain"),
        QStringLiteral("two words"),
        QStringLiteral("$(touch %1)").arg(sideEffect),
        QStringLiteral("; touch %1").arg(sideEffect),
        QStringLiteral("`touch %1`").arg(sideEffect),
        QStringLiteral("*"),
        QStringLiteral("$HOME"),
    };
    DetachedProcessLauncher launcher;
    // The application ignores SIGPIPE; what it starts must not inherit that.
    struct sigaction ignore = {};
    // An ignored signal stays ignored across exec, while a handler would be reset, so SIG_IGN is
    // the case that can leak into the child.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved = {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);

    // The old action is put back before the result is asserted, so a failed launch does not leave
    // SIGPIPE ignored for later tests.
    const bool launched = launcher.launch(m_program, arguments);
    ::sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(launched);

    // The process is detached and gives no exit to wait for, so the marker file signals the end.
    ASSERT_TRUE(EventWait::until([&] { return QFile::exists(m_marker); }, 10000));
    QFile received(m_marker);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the final newline; it would drop an empty
    // argument too, so the list has none.
    EXPECT_EQ(QString::fromUtf8(received.readAll()).split(u'\n', Qt::SkipEmptyParts), arguments);
    EXPECT_FALSE(QFile::exists(sideEffect));
    QFile input(m_marker + QStringLiteral(".stdin"));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(input.readAll().trimmed(), QByteArray("/dev/null")) << "the started program never reads our input";
    QFile ignored(m_marker + QStringLiteral(".sigign"));
    ASSERT_TRUE(ignored.open(QIODevice::ReadOnly));
    bool isNumber = false;
    const qulonglong ignoredMask = ignored.readAll().trimmed().toULongLong(&isNumber, 16);
    ASSERT_TRUE(isNumber);
    // The mask is hexadecimal, with signal n at bit n - 1: SIGPIPE is 13, so bit 12, or 0x1000.
    EXPECT_EQ(ignoredMask & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE has its default action again";
}

TEST_F(DetachedProcessLauncherTest, RefusesWhatCannotBeStarted)
{
    DetachedProcessLauncher launcher;
    const QString notExecutable = m_directory.filePath(QStringLiteral("plain-file"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\ntouch should-not-run\n");
    file.close();

    // The directory does have its execute bit set, so looking at that bit alone would not be
    // enough to refuse it.
    for (const QString &program : {QString(), m_directory.filePath(QStringLiteral("missing")), notExecutable,
                                   m_directory.path()}) {
        EXPECT_FALSE(launcher.launch(program)) << qPrintable(program);
    }
}

} // namespace
