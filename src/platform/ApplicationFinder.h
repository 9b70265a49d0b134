#pragma once

#include <QString>

// Finds a program the user names by itself, not as a desktop entry (those are the desktop's:
// DesktopApplications): an executable of that name on PATH, or an absolute path to an
// executable file. Reads the file system on each call; any thread.
namespace ApplicationFinder {

// Full path of the executable, or an empty text. A name that could climb out of the folders
// searched ("../x", "a/b") is refused.
QString executablePath(const QString &name);

} // namespace ApplicationFinder
