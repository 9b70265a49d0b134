#include "app/AppDelegate.h"
#include "platform/BundleResources.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TemporaryXdgFolders.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class RegisterDefaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
    }
    void TearDown() override
    {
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

    AppDelegate::registerUserDefaults();
    EXPECT_NE(defaults.stringForKey(QStringLiteral("Random ID")), randomID) << "drawn anew";
}

TEST_F(RegisterDefaults, RegistersNothingWithoutTheBundledFile)
{
    BundleResources::setPath(QLatin1String(BundleResources::kDefaultsFileName), xdg.root() + QStringLiteral("/none.plist"));
    AppDelegate::registerUserDefaults();
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Random ID")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Host Name")));
}

} // namespace
