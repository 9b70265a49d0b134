/*
 * Checks that the temporary folder object redirects the XDG variables while it lives and puts them
 * back when it goes, leaving the runtime folder alone unless asked to redirect it. The test
 * changes the real environment of the process, so it takes a snapshot of the four variables first
 * and restores them at the end for the tests that follow.
 */
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

struct Variable {
    const char *name;
    // Kept beside the value because qgetenv() gives an empty array both for an unset variable and
    // for one set to nothing.
    bool set;
    QByteArray value;
};

Variable snapshot(const char *name)
{
    return {name, qEnvironmentVariableIsSet(name), qgetenv(name)};
}

void restore(const Variable &variable)
{
    if (variable.set)
        qputenv(variable.name, variable.value);
    else
        qunsetenv(variable.name);
}

TEST(TemporaryXdgFolders, PointsTheXdgFoldersIntoItselfAndPutsThemBack)
{
    const char *names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    std::vector<Variable> outside;
    for (const char *name : names)
        outside.push_back(snapshot(name));

    // Start from a known mix: one variable set, one unset.
    qputenv("XDG_CONFIG_HOME", "/nonexistent/config-before");
    qunsetenv("XDG_DATA_HOME");
    const Variable runtimeBefore = snapshot("XDG_RUNTIME_DIR");
    {
        TemporaryXdgFolders xdg;
        ASSERT_TRUE(xdg.isValid());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), xdg.configHome());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), xdg.dataHome());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), xdg.cacheHome());
        for (const QString &folder : {xdg.configHome(), xdg.dataHome(), xdg.cacheHome()}) {
            EXPECT_TRUE(folder.startsWith(xdg.root()));
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        }
        EXPECT_TRUE(xdg.runtimeDir().isEmpty());
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), runtimeBefore.value);
    }
    // The variable that was set gets its old value back; the one that was unset must be unset
    // again, not left empty.
    EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), QByteArray("/nonexistent/config-before"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_DATA_HOME"));

    QString root;
    {
        TemporaryXdgFolders xdg(TemporaryXdgFolders::RuntimeDir::Redirect);
        // Copied out because the folder's removal can only be checked once xdg is gone.
        root = xdg.root();
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), xdg.runtimeDir());
        // The mask keeps two bits only, so the result is 0 when neither the group nor others may
        // read the folder.
        EXPECT_EQ(QFileInfo(xdg.runtimeDir()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    }
    EXPECT_EQ(snapshot("XDG_RUNTIME_DIR").set, runtimeBefore.set);
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), runtimeBefore.value);
    EXPECT_FALSE(QDir(root).exists());

    for (const Variable &variable : outside)
        restore(variable);
}

} // namespace
