// What `cmake --install` gives the desktop: the entry of the applications menu and the icons.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

constexpr int kProcessTimeoutMs = 60000;

// The desktop share of the build installed under a prefix of the test's own, whose name holds
// characters the entry's Exec line has to quote and escape.
class DesktopInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        prefix = root.filePath(QStringLiteral("My Apps $1"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(TROVINE_BINARY_DIR),
                                                 QStringLiteral("--component"), QStringLiteral("desktop"),
                                                 QStringLiteral("--prefix"), prefix});
        ASSERT_TRUE(install.waitForFinished(kProcessTimeoutMs));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
    }

    QString entryPath() const { return prefix + QStringLiteral("/share/applications/co.ferrow.Trovine.desktop"); }

    QTemporaryDir root;
    QString prefix;
};

TEST_F(DesktopInstall, TheEntryPassesTheValidatorAndStartsTheInstalledProgram)
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entryPath()});
    ASSERT_TRUE(validate.waitForFinished(kProcessTimeoutMs)) << "desktop-file-validate (desktop-file-utils) runs";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().constData();

    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    const auto value = [&lines](const char *key) {
        const QString start = QLatin1String(key) + QLatin1Char('=');
        for (const QString &line : lines) {
            if (line.startsWith(start))
                return line.mid(start.size());
        }
        return QStringLiteral("<missing>");
    };
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_EQ(value("Type"), QStringLiteral("Application"));
    EXPECT_EQ(value("Name"), QStringLiteral("Trovine"));
    EXPECT_EQ(value("Categories"), QStringLiteral("AudioVideo;Audio;Player;"));
    EXPECT_EQ(value("Icon"), QStringLiteral("co.ferrow.Trovine"));
    EXPECT_EQ(value("StartupWMClass"), QStringLiteral("Trovine"));
    // Quoted for the blank, "$" escaped inside the quotes, the backslash doubled for the file.
    EXPECT_EQ(value("Exec"), QStringLiteral("\"") + root.path() + QStringLiteral("/My Apps \\\\$1/bin/trovine\""));
    EXPECT_EQ(value("TryExec"), prefix + QStringLiteral("/bin/trovine"));
}

TEST_F(DesktopInstall, TheIconsSitInTheHicolorTheme)
{
    const QString hicolor = prefix + QStringLiteral("/share/icons/hicolor");
    for (const char *svg : {"/scalable/apps/co.ferrow.Trovine.svg", "/symbolic/apps/co.ferrow.Trovine-symbolic.svg"}) {
        QSvgRenderer renderer(hicolor + QLatin1String(svg));
        EXPECT_TRUE(renderer.isValid()) << svg;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage png(hicolor + QStringLiteral("/%1x%1/apps/co.ferrow.Trovine.png").arg(size));
        ASSERT_FALSE(png.isNull()) << size;
        EXPECT_EQ(png.size(), QSize(size, size));
        // Drawn, not blank: the middle of the icon is opaque.
        EXPECT_EQ(qAlpha(png.pixel(size / 2, size / 2)), 255) << size;
    }
}

} // namespace
