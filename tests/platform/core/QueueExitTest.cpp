#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The named queues are never destroyed; their workers are stopped with the application
// object. Each case leaves main() with the queues in a different state.
TEST(QueueExit, ProcessEndsCleanlyWhateverTheQueuesAreDoing)
{
    const struct Case {
        const char *mode;
        bool expectWarning;
    } cases[] = {{"idle", false}, {"busy", false}, {"stuck", true}, {"late", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QProcess probe;
        probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/queue-exit-probe"), {QString::fromLatin1(c.mode)});
        ASSERT_TRUE(probe.waitForStarted(5000));
        ASSERT_TRUE(probe.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.contains("left main"));
        EXPECT_FALSE(out.contains("ran late"));
        EXPECT_FALSE(err.contains("Destroyed while thread")) << err.toStdString();
        EXPECT_EQ(err.contains("still busy at exit"), c.expectWarning) << err.toStdString();
    }
}

} // namespace
