#pragma once

#include <QString>

// What core code asks of the application shell (the application delegate), which owns the
// status item and the delivery of user notifications. Core code reaches the shell through
// this interface only, so that it needs nothing of the shell's widgets.
class ApplicationShell
{
public:
    virtual ~ApplicationShell() = default;

    // Gives `text` to the status item as its artist-and-song text (empty: no track text).
    // Main thread.
    virtual void updateStatusItemText(const QString &text) = 0;

    // The shell of the running application, or null before the application installed one
    // (as in most tests: then nothing is shown). Readable from any thread.
    static ApplicationShell *application();
    // Installed by the application delegate when it is made; null removes it.
    static void setApplication(ApplicationShell *shell);
};
