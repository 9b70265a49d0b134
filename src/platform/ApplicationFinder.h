#pragma once

#include <QString>

// Finds installed applications of the desktop: an application is installed when a desktop
// entry "<name>.desktop" lies in one of the XDG application folders, or an executable of
// that name is found on PATH (an absolute path to an executable file also counts). Reads
// the file system on each call; any thread.
namespace ApplicationFinder {

// Full path of the desktop entry, or an empty text.
QString desktopEntryPath(const QString &name);
// Full path of the executable, or an empty text.
QString executablePath(const QString &name);
bool isInstalled(const QString &name);

} // namespace ApplicationFinder
