/*
 * Both getters pass their build constant through versionText, so the missing-value rule lives in
 * one place.
 */
#include "model/ApplicationInfo.h"

#include "BuildConfig.h"

namespace ApplicationInfo {

QString versionText(const char *value, const QString &fallback)
{
    // Null is tested first because `*value` reads the first character; "" stops at its terminator.
    if (!value || !*value)
        return fallback;
    return QString::fromUtf8(value);
}

QString applicationVersionNumber()
{
    return versionText(BuildConfig::kVersion, QStringLiteral("Version Number Not Available"));
}

QString applicationBuildNumber()
{
    return versionText(BuildConfig::kBuildNumber, QStringLiteral("Build Number Not Available"));
}

} // namespace ApplicationInfo
