#pragma once

#include <QString>

// Starting Trovine at login: an XDG autostart entry that runs the login helper (trovine-helper,
// which starts Trovine unless it runs already). The entry is
//     $XDG_CONFIG_HOME/autostart/co.ferrow.Trovine-Helper.desktop
// with Type=Application, Name, Icon (the installed application icon, so the desktop's list of
// start-up programs shows Trovine's), Exec (the helper's absolute path, quoted by the Desktop
// Entry rules) and Terminal=false. It is written atomically and removed to switch the start off.
//
// The helper sits where the installed layout puts it next to the application:
//     <prefix>/bin/trovine  ->  <prefix>/libexec/trovine/trovine-helper
// Main thread only.
class LoginItem
{
public:
    static constexpr char kHelperIdentifier[] = "co.ferrow.Trovine-Helper";

    // `applicationPath` empty: this program's own path.
    explicit LoginItem(const QString &applicationPath = QString());

    // The entry's path under the XDG configuration folder in force.
    static QString entryPath();
    // The helper for the application at `applicationPath`: its last two components (bin,
    // trovine) replaced by libexec/trovine/trovine-helper; empty for a path that is not
    // absolute or has no folder above bin.
    static QString helperPath(const QString &applicationPath);
    // `argument` as one argument of an Exec line, written as the value of a desktop entry:
    // quoted when it holds a reserved character, with ", `, $ and \ escaped inside the
    // quotes, every backslash then doubled for the file's string escapes, and % doubled.
    static QString execArgument(const QString &argument);
    // The Exec value that runs `helper`.
    static QString execLine(const QString &helper);

    // Whether the entry exists and starts something: an entry marked Hidden=true counts as
    // absent, as the desktop treats it.
    bool isRegistered() const;
    // Writes (true) or removes (false) the entry. False when the helper is missing or not
    // executable, or the entry cannot be written or removed; an entry already gone counts as
    // removed.
    bool setEnabled(bool enabled) const;

private:
    QString m_applicationPath;
};
