// Loading the web-view module: found at its fixed place beside the core library, and refused
// with a reason when a file is missing, no library, or a plugin of something else. Loading
// the module does not start the engine (no window is made here), so this program stays light.
#include "platform/WebViewModule.h"
#include "platform/WebViewWindowFactory.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
