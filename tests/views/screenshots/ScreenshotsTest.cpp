// The screenshot renderer (scripts/screenshots) runs as part of the tests, so every test run
// draws every view in its fixture states.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The path is joined from adjacent string literals at compile time, so TROVINE_TEST_TOOLS_DIR has
// to be defined as a quoted literal.
const QString kRenderer = QStringLiteral(TROVINE_TEST_TOOLS_DIR "/screenshots");

// The checks here are non-fatal, so a failed run still returns whatever was printed and the
// caller's own assertions decide whether to go on.
QStringList run(const QStringList &arguments)
{
    QProcess process;
    process.start(kRenderer, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << "the renderer did not finish";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Skipping empty parts drops the piece after the final newline, which would otherwise add one
    // to the line counts compared below.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(Screenshots, EverySceneIsRenderedToAPictureWithSomethingDrawnOnIt)
{
    QStringList names = run({QStringLiteral("--list")});
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.removeDuplicates(), 0) << "two scenes share a file name";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList written = run({folder.path()});
    // The renderer prints one line for each picture, so equal counts mean no listed scene was
    // skipped.
    ASSERT_EQ(written.size(), names.size());

    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image(QDir(folder.path()).filePath(name + QStringLiteral(".png")));
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(image.width(), 0);
        // Not a bare backdrop: the view drew something over it.
        const QRgb backdrop = image.pixel(0, 0);
        bool drawn = false;
        // Both loop conditions test drawn, so the scan ends at the first pixel that differs from
        // the top left one.
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixel(x, y) != backdrop;
        }
        EXPECT_TRUE(drawn) << "nothing drawn";
    }
}

} // namespace
