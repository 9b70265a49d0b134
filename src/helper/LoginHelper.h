#pragma once

// The login helper: a small program of its own, started by the desktop at log-in when the user
// asked for it, which starts Trovine. It uses the platform floor only.

#include <QString>

#include <functional>

class ApplicationLauncher;
class RunningApplications;

// The application delegate of trovine-helper, the program the desktop starts at login when the
// user chose "Startup Launch". Its whole job, done once when launching has finished: start
// Trovine unless a copy already runs, then quit. Nothing is shown or logged, a failed start
// is ignored, and it quits in every case; it never waits for Trovine.
//
// Both programs sit in one fixed layout, installed or in the build tree:
//     <prefix>/bin/trovine
//     <prefix>/libexec/trovine/trovine-helper
// so the application is found from the helper's own path.
class LoginHelper
{
public:
    static constexpr const char *kApplicationIdentifier = "co.ferrow.Trovine";
    static constexpr const char *kHelperIdentifier = "co.ferrow.Trovine-Helper";

    // `ownPath` gives the helper's executable path, empty when it cannot be read; `terminate`
    // ends the helper. Both are called on the main thread during applicationDidFinishLaunching.
    LoginHelper(const RunningApplications &runningApplications, ApplicationLauncher &launcher,
                std::function<QString()> ownPath, std::function<void()> terminate);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // The application's path for a helper at `helperPath`: the path with its last three
    // components (libexec, trovine, trovine-helper) dropped, followed by bin/trovine. The root
    // counts as a component. A path that is not absolute or leaves no component gives an empty
    // path, which no launch can start.
    static QString applicationPath(const QString &helperPath);

private:
    const RunningApplications &m_runningApplications;
    ApplicationLauncher &m_launcher;
    std::function<QString()> m_ownPath;
    std::function<void()> m_terminate;
};
