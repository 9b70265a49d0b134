#pragma once

#include <QString>

// Version texts of the application, from the build settings. A text in every case.
namespace ApplicationInfo {

// The build's version, or "Version Number Not Available" when the build set none.
QString applicationVersionNumber();
// The build's build number, or "Build Number Not Available" when the build set none.
QString applicationBuildNumber();

// `value` when it is a non-empty text, else `fallback`. A build setting left empty counts as
// absent.
QString versionText(const char *value, const QString &fallback);

} // namespace ApplicationInfo
