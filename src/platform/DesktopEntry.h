#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// An application's desktop entry (a ".desktop" file), as much of it as starting the
// application and naming it to the user need. The file is a key file: "[Group]" lines, then
// "Key=Value" lines; "#" starts a comment line. Only the group "[Desktop Entry]" is read, and
// in it:
//   Type     must be "Application"
//   Name     the application's name (untranslated: the "Name[xx]" forms are not read)
//   Exec     the command line, split and expanded by execArguments() below
//   Hidden   "true" means the entry is deleted and counts as missing
// Values unescape "\s" (blank), "\n", "\t", "\r" and "\\" first.
//
// Exec, after that: arguments are separated by blanks; an argument may be put in double
// quotes, inside which "\"", "\`", "\$" and "\\" stand for the character after the backslash.
// Field codes: "%f", "%F", "%u", "%U" (the files or addresses to open: we open none), and the
// deprecated "%d", "%D", "%n", "%N", "%v", "%m", are dropped; "%i" becomes "--icon <Icon>"
// (nothing without an Icon), "%c" the Name, "%k" the entry's own path, "%%" a "%". An
// argument that was only a dropped field code goes away. The program is the first argument,
// run directly, never through a shell. A line the rules refuse (an open quote, an unknown
// field code, a reserved character outside quotes) leaves the entry without a command.
struct DesktopEntry {
    QString path;
    QString name;
    QString icon;
    QString exec;

    // Reads the entry at `path`; nothing when it cannot be read, is no application or is
    // hidden. Any thread.
    static std::optional<DesktopEntry> read(const QString &path);

    // The program and its arguments from Exec, as above; empty when Exec is missing or
    // refused.
    QStringList execArguments() const;
};
