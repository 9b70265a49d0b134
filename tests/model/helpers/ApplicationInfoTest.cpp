/*
 * Checks that the version lookup falls back to a given text for a null or empty setting and passes
 * other text through unchanged.
 */
#include "model/ApplicationInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationInfo, AnEmptyOrMissingSettingGivesTheFallback)
{
    const QString fallback = QStringLiteral("Build Number Not Available");
    const std::pair<const char *, QString> cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {"42", QStringLiteral("42")},
        {"1.0.0-beta", QStringLiteral("1.0.0-beta")},
    };
    // Streaming a null char pointer is not allowed, so the failure message spells that case out.
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(ApplicationInfo::versionText(value, fallback), expected) << (value ? value : "null");
}

TEST(ApplicationInfo, VersionTextsAreNeverEmpty)
{
    EXPECT_FALSE(ApplicationInfo::applicationVersionNumber().isEmpty());
    EXPECT_FALSE(ApplicationInfo::applicationBuildNumber().isEmpty());
}

} // namespace
