#pragma once

#include <QString>
#include <QStringList>

// The desktop's default application for a MIME type, found the way the freedesktop.org MIME
// applications rules lay out, by reading the files ourselves (no helper program, which a
// desktop may lack). Files, highest precedence first, each folder giving
// "<desktop>-mimeapps.list" (for every name in $XDG_CURRENT_DESKTOP, lower-cased, in order)
// before "mimeapps.list":
//   $XDG_CONFIG_HOME, each of $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications, each of
//   $XDG_DATA_DIRS/applications
// (with the base directories' defaults when the variables are unset or empty).
//
// In them, the group "[Default Applications]" maps a type to desktop entry ids separated by
// ";": the first id, in precedence order, whose entry is installed (DesktopEntry::read finds
// an application in the applications folders) and that no "[Removed Associations]" of the
// same or a higher-precedence file removes, is the default. Without one, "[Added
// Associations]" are taken the same way, and then the "mimeinfo.cache" of each applications
// folder ("[MIME Cache]"), which lists the entries that claim the type. Any thread; reads the
// files on every call.
namespace DefaultApplications {

// The list files in precedence order (existing or not).
QStringList listFiles();
// Full path of the default application's desktop entry for `mimeType`; empty when none.
QString defaultEntryPath(const QString &mimeType);

} // namespace DefaultApplications
