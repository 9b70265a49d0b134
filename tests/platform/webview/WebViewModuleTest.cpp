// Loading the web-view module: found at its fixed place beside the core library, and refused
// with a reason when a file is missing, no library, or a plugin of something else. Loading
// the module does not start the engine (no window is made here), so this program stays light;
// windows are made in a probe process of their own.
#include "platform/WebViewModule.h"
#include "platform/WebViewWindowFactory.h"
#include "support/PrivateXServer.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(WebViewModule, SitsBesideTheCoreLibraryInTheBuildTree)
{
    const QFileInfo expected(QStringLiteral(TROVINE_BINARY_DIR "/lib/trovine/trovine-webengine.so"));
    ASSERT_TRUE(expected.exists());
    EXPECT_EQ(QFileInfo(WebViewModule::defaultPath()).canonicalFilePath(), expected.canonicalFilePath());
}

TEST(WebViewModule, LoadsAndGivesItsFactory)
{
    WebViewModule module(WebViewModule::defaultPath());
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    EXPECT_NE(module.factory(), nullptr);
    EXPECT_TRUE(module.errorString().isEmpty());
    EXPECT_TRUE(module.load()) << "a second call gives the first answer";
    EXPECT_EQ(WebViewModule::shared(), module.factory()) << "one module per process, whoever loads it";
}

struct RefusedCase {
    const char *name;
    QString (*path)(const QTemporaryDir &folder);
    const char *reason;
};

const RefusedCase kRefusedCases[] = {
    {"NoPath", [](const QTemporaryDir &) { return QString(); }, "folder of the web-view module is unknown"},
    {"Missing", [](const QTemporaryDir &folder) { return folder.filePath(QStringLiteral("trovine-webengine.so")); },
     "is missing"},
    {"NotALibrary",
     [](const QTemporaryDir &folder) {
         const QString path = folder.filePath(QStringLiteral("trovine-webengine.so"));
         QFile file(path);
         if (file.open(QIODevice::WriteOnly))
             file.write("not a shared library\n");
         return path;
     },
     "did not load"},
    // A real Qt plugin, of another interface.
    {"OtherPlugin",
     [](const QTemporaryDir &) -> QString {
         return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqoffscreen.so");
     },
     "is no web-view module"},
};

class WebViewModuleRefuses : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P(WebViewModuleRefuses, WithTheReason)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = GetParam().path(folder);
    WebViewModule module(path);
    EXPECT_FALSE(module.load());
    EXPECT_EQ(module.factory(), nullptr);
    EXPECT_TRUE(module.errorString().contains(QLatin1String(GetParam().reason))) << qPrintable(module.errorString());
    EXPECT_TRUE(module.errorString().contains(path)) << qPrintable(module.errorString());
    EXPECT_FALSE(module.load()) << "a second call gives the first answer";
}

INSTANTIATE_TEST_SUITE_P(Cases, WebViewModuleRefuses, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The probe asks for two windows with the core library taken from a folder of the test's own
// (LD_LIBRARY_PATH goes before the build tree's run path), which holds the web-view module or
// not: the module is looked for beside the core library, wherever that was loaded from. On an
// X server the engine gets the OpenGL context it shares when the module loads.
struct ProbeCase {
    const char *name;
    bool moduleThere;
    bool onXServer; // else offscreen, without OpenGL
    QByteArray windows;
    int warnings; // "Web pages cannot be shown"
};

const ProbeCase kProbeCases[] = {
    {"ModuleBesideTheCoreLibrary", true, false, "window view\nwindow view\n", 0},
    {"ModuleBesideTheCoreLibraryOnXServer", true, true, "window view\nwindow view\n", 0},
    {"ModuleMissing", false, false, "none\nnone\n", 1},
};

class WebViewModuleProbe : public ::testing::TestWithParam<ProbeCase>
{
};

TEST_P(WebViewModuleProbe, WindowsAreMadeOrRefusedWithOneWarning)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString built = QStringLiteral(TROVINE_BINARY_DIR "/lib/trovine/");
    QStringList files{QStringLiteral("libtrovine_core.so")};
    if (GetParam().moduleThere)
        files.append(QStringLiteral("trovine-webengine.so"));
    for (const QString &file : files)
        ASSERT_TRUE(QFile::link(built + file, folder.filePath(file))) << qPrintable(file);

    std::optional<PrivateXServer> display;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (GetParam().onXServer) {
        display.emplace();
        ASSERT_TRUE(display->isRunning()) << qPrintable(display->error());
        environment = display->environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder.path());
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    // The engine's storage and caches go to the test's folder; Chromium refuses to run as
    // root with its sandbox on.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(QString::fromLatin1(name), folder.path());
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/web-view-probe"), {QStringLiteral("2")});
    ASSERT_TRUE(probe.waitForFinished(60000));

    const QByteArray errors = probe.readAllStandardError();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(probe.exitCode(), 0) << errors.constData();
    EXPECT_EQ(probe.readAllStandardOutput(), GetParam().windows) << errors.constData();
    EXPECT_EQ(errors.count("Web pages cannot be shown"), GetParam().warnings) << errors.constData();
    if (!GetParam().moduleThere) {
        const QByteArray missing = folder.filePath(QStringLiteral("trovine-webengine.so")).toUtf8() + " is missing";
        EXPECT_TRUE(errors.contains(missing)) << errors.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebViewModuleProbe, ::testing::ValuesIn(kProbeCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A window on a named storage, kept (as the application's controllers keep theirs) past the
// application object, whose end takes the named profile along: its page goes first, so the
// engine has nothing to complain about.
TEST(WebViewWindowAtQuit, PagesGoBeforeTheirProfile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        environment.insert(QString::fromLatin1(name), folder.path());
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TROVINE_TEST_TOOLS_DIR "/web-view-probe"), {QStringLiteral("--kept"), QStringLiteral("probe")});
    ASSERT_TRUE(probe.waitForFinished(60000));

    const QByteArray errors = probe.readAllStandardError();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(probe.exitCode(), 0) << errors.constData();
    EXPECT_EQ(probe.readAllStandardOutput(), "loaded\n") << errors.constData();
    EXPECT_FALSE(errors.contains("still not deleted")) << errors.constData();
}

} // namespace
