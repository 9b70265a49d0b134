/*
 * Checks how a login item turns the application's path into a helper path, an escaped command and
 * an entry in the autostart folder. The first two tests compare plain string results against
 * tables. The others create a TemporaryXdgFolders before touching any LoginItem, because the entry
 * is written below its configHome(). Where a real helper is needed, InstalledLayout supplies a
 * shell script that creates a marker file, so a launch can be seen from outside.
 */
#include "settings/LoginItem.h"
#include "support/EventWait.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(LoginItemPathsTest, TheHelperSitsInLibexecNextToTheApplicationsBinFolder)
{
    // The program name and its bin folder are replaced by the libexec path, and a %1 in the prefix
    // stays literal. "/trovine" has no bin folder above it, and relative or empty paths give no
    // fixed prefix, so these yield an empty string.
    const QList<std::pair<QString, QString>> cases{
        {"/usr/bin/trovine", "/usr/libexec/trovine/trovine-helper"},
        {"/opt/My Apps %1/bin/trovine", "/opt/My Apps %1/libexec/trovine/trovine-helper"},
        {"/bin/trovine", "/libexec/trovine/trovine-helper"},
        {"/trovine", ""},
        {"bin/trovine", ""},
        {"", ""},
    };
    for (const auto &[application, helper] : cases)
        EXPECT_EQ(LoginItem::helperPath(application), helper) << application.toStdString();
}

TEST(LoginItemPathsTest, ExecArgumentsAreQuotedAndEscapedForTheDesktopEntry)
{
    // Two layers of escaping add up here: quoting turns $ into \$, and the entry's string rules
    // double that backslash, giving \\$. A literal backslash therefore ends up as four. A percent
    // sign is only doubled and needs no quotes.
    const QList<std::pair<QString, QString>> cases{
        {"/usr/libexec/trovine/trovine-helper", "/usr/libexec/trovine/trovine-helper"},
        {"/opt/My Apps/x", "\"/opt/My Apps/x\""},
        {"/opt/100%/x", "/opt/100%%/x"},
        {"/opt/a$b/x", "\"/opt/a\\\\$b/x\""},
        {"/opt/a\"b`c\\d/x", "\"/opt/a\\\\\"b\\\\`c\\\\\\\\d/x\""},
    };
    for (const auto &[argument, written] : cases)
        EXPECT_EQ(LoginItem::execArgument(argument), written) << argument.toStdString();
}

// A stand-in installation: <prefix>/bin/trovine and a helper that leaves a mark when it runs.
class InstalledLayout
{
public:
    explicit InstalledLayout(const QString &prefixName)
    {
        prefix = QDir(root.path()).filePath(prefixName);
        QDir().mkpath(prefix + QStringLiteral("/bin"));
        QDir().mkpath(prefix + QStringLiteral("/libexec/trovine"));
        application = prefix + QStringLiteral("/bin/trovine");
        // The mark lies beside the prefix, not below it, so odd characters in the prefix name stay
        // out of the script's quoted path.
        mark = root.path() + QStringLiteral("/helper-ran");
        QFile helper(prefix + QStringLiteral("/libexec/trovine/trovine-helper"));
        helper.open(QIODevice::WriteOnly);
        helper.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(mark).toUtf8());
        helper.close();
        helper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir root;
    QString prefix;
    QString application;
    QString mark;
};

TEST(LoginItemTest, TheWrittenEntryStartsTheHelperUnderAPathWithBlanksPercentAndDollar)
{
    TemporaryXdgFolders xdg;
    InstalledLayout layout(QStringLiteral("My Apps %1 $HOME"));
    const LoginItem item(layout.application);
    EXPECT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_TRUE(item.isRegistered());
    EXPECT_EQ(LoginItem::entryPath(), xdg.configHome() + QStringLiteral("/autostart/co.ferrow.Trovine-Helper.desktop"));

    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {LoginItem::entryPath()});
    ASSERT_TRUE(validate.waitForFinished(10000)) << "desktop-file-validate (desktop-file-utils) runs";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), LoginItem::entryPath()});
    ASSERT_TRUE(gio.waitForFinished(10000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    // The helper runs as a process of its own, so gio may exit before the mark exists.
    EXPECT_TRUE(EventWait::until([&] { return QFile::exists(layout.mark); }));
}

TEST(LoginItemTest, AMissingHelperIsAFailedRegistrationAndAGoneEntryCountsAsRemoved)
{
    TemporaryXdgFolders xdg;
    const LoginItem item(QStringLiteral("/nonexistent/bin/trovine"));
    EXPECT_FALSE(item.setEnabled(true));
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    // With no entry to delete, the wanted state already holds, which counts as success.
    EXPECT_TRUE(item.setEnabled(false));
}

TEST(LoginItemTest, AnEntryMarkedHiddenCountsAsAbsent)
{
    TemporaryXdgFolders xdg;
    InstalledLayout layout(QStringLiteral("prefix"));
    const LoginItem item(layout.application);
    ASSERT_TRUE(item.setEnabled(true));
    QFile entry(LoginItem::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    // The blanks around the equals sign matter: a plain search for "Hidden=true" would miss this
    // line.
    entry.write("Hidden = true\n");
    entry.close();
    EXPECT_FALSE(item.isRegistered());
}

} // namespace
