/*
 * Runs AppDelegate::registerUserDefaults against fresh settings and reads back what it registered:
 * the values of the bundled property list, with a host name and a random id computed on top. The
 * fixture keeps the settings in a temporary folder and makes them the standard defaults, which the
 * static call and the assertions both reach. A test that points the bundled file elsewhere has to
 * do so before that call. The last test gives computerName, the source of the host name,
 * machine-info files to read.
 */
#include "app/AppDelegate.h"
#include "platform/BundleResources.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TemporaryXdgFolders.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RegisterDefaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new object for each test, so values registered by an earlier test cannot satisfy a
        // later one. The folder is a member and so exists before SetUp runs.
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
    }
    void TearDown() override
    {
        // The path is held outside the fixture, so it is reset after each test; otherwise the next
        // test would look for this one's file.
        BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), QString());
        UserDefaults::setStandard(nullptr);
    }

    TemporaryXdgFolders xdg;
};

TEST_F(RegisterDefaults, RegistersTheBundledFileWithTheHostNameAndANewRandomIdWithoutStoringThem)
{
    AppDelegate::registerUserDefaults();
    UserDefaults &defaults = UserDefaults::standard();

    EXPECT_EQ(defaults.object(QStringLiteral("Hotkeys Enabled")), QVariant(true));
    EXPECT_EQ(defaults.object(QStringLiteral("Hotkeys")).typeId(), QMetaType::QVariantMap);
    EXPECT_FALSE(defaults.stringForKey(QStringLiteral("Host Name")).isEmpty());
    const QString randomID = defaults.stringForKey(QStringLiteral("Random ID"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{16}$")).match(randomID).hasMatch()) << randomID.toStdString();
    EXPECT_TRUE(defaults.persistentValues().isEmpty()) << "registered, not stored";

    // The second run must replace the id, not keep it. Two even draws of 16 from 62 letters and
    // digits agree about once in 4.8e28, so the comparison does not fail by chance.
    AppDelegate::registerUserDefaults();
    EXPECT_NE(defaults.stringForKey(QStringLiteral("Random ID")), randomID) << "drawn anew";
}

TEST_F(RegisterDefaults, RegistersNothingWithoutTheBundledFile)
{
    // Nothing creates none.plist. Without the file even the two computed values must stay
    // unregistered.
    BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), xdg.root() + QStringLiteral("/none.plist"));
    AppDelegate::registerUserDefaults();
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Random ID")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Host Name")));
}

TEST_F(RegisterDefaults, TheComputedHostNameAndRandomIdWinOverTheFiles)
{
    const QString file = xdg.root() + QStringLiteral("/Defaults.plist");
    {
        // The inner block closes the file, and so flushes it, before registerUserDefaults reads
        // it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // FROMTHEFILE12345 is itself 16 letters and digits, so a check of its form alone could not
        // tell it from a drawn id.
        out.write(PropertyList::write(QVariantMap{{QStringLiteral("Host Name"), QStringLiteral("From the file")},
                                                  {QStringLiteral("Random ID"), QStringLiteral("FROMTHEFILE12345")},
                                                  {QStringLiteral("Auto Connect"), true}}));
    }
    BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), file);

    AppDelegate::registerUserDefaults();

    const UserDefaults &defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Host Name")), AppDelegate::computerName());
    EXPECT_NE(defaults.stringForKey(QStringLiteral("Random ID")), QStringLiteral("FROMTHEFILE12345"));
    EXPECT_EQ(defaults.object(QStringLiteral("Auto Connect")), QVariant(true)) << "the file's other keys stay";
}

TEST_F(RegisterDefaults, TheBundledFileHoldsTheServiceSwitchesAndTheLinkSettings)
{
    AppDelegate::registerUserDefaults();
    const UserDefaults &defaults = UserDefaults::standard();
    const QList<QPair<const char *, bool>> expected = {
        {"Enable iTunes", true},         {"Enable Spotify", true},        {"Enable Rdio", false},
        {"Enable Pandora", false},       {"Startup Launch", false},       {"Show Remote Activity", true},
        {"Hotkeys Enabled", true},       {"LastFMScrobbleEnabled", true}, {"Show Dock Icon", false},
        {"Control Mac", false},          {"Want Server", false},          {"Auto Connect", false},
        {"Artist/Song Menu Bar", true},  {"Playing Notifications", true}, {"Favorite Notifications", true},
    };
    // A key missing from the file fails even where false is expected, since an invalid QVariant
    // does not equal QVariant(false).
    for (const auto &[key, value] : expected)
        EXPECT_EQ(defaults.object(QString::fromLatin1(key)), QVariant(value)) << key;
}

// The computer's name as the desktop shows it: the pretty host name first, as systemd writes
// it (quoted or not, with shell escapes), else the host name.
TEST(ComputerName, ReadsThePrettyHostNameElseTheHostName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("machine-info"));
    // The rows go through double quotes, no quotes, single quotes and backslash escapes, then an
    // empty name, no name and no file; the last three expect the machine's host name.
    const struct {
        const char *contents; // null: no file
        QString expected;
    } cases[] = {
        {"PRETTY_HOSTNAME=\"Anna's Laptop\"\nICON_NAME=computer-laptop\n", QStringLiteral("Anna's Laptop")},
        {"ICON_NAME=computer\nPRETTY_HOSTNAME=Den\n", QStringLiteral("Den")},
        {"PRETTY_HOSTNAME='Say \"hi\"'\n", QStringLiteral("Say \"hi\"")},
        {"PRETTY_HOSTNAME=\"Caf\xc3\xa9 \\\"Nord\\\"\"\n", QStringLiteral("Café \"Nord\"")},
        {"PRETTY_HOSTNAME=\n", QSysInfo::machineHostName()},
        {"CHASSIS=desktop\n", QSysInfo::machineHostName()},
        {nullptr, QSysInfo::machineHostName()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "no file");
        // The rows share one path, so the previous row's file has to go for the null row to find
        // none.
        QFile::remove(path);
        if (c.contents) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.contents);
        }
        // A machine can lack a host name too; the name expected then is "My Computer".
        EXPECT_EQ(AppDelegate::computerName(path), c.expected.isEmpty() ? QStringLiteral("My Computer") : c.expected);
    }
}

} // namespace
