#pragma once

#include <QString>

// The files that come with the program (resources/, compiled into it), found by file name
// as the application bundle's resource folder would give them: ":/Defaults.plist". A test
// points a name at a fixture file (or at a path where no file exists) and puts it back with
// an empty path. Main thread only.
namespace BundleResources {

// The default settings the application registers at every start, the shortcut lists among
// them (a property-list dictionary).
inline constexpr char kDefaultsFileName[] = "Defaults.plist";

QString path(const QString &fileName);
void setPath(const QString &fileName, const QString &path);

// Makes the compiled-in files reachable (":/..."); path() does so itself. Any thread, once.
void registerResources();

} // namespace BundleResources
