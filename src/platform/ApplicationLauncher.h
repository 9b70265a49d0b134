#pragma once

#include <QString>
#include <QStringList>

// Starts another program as an independent process: the caller never waits for it, and it
// keeps running after the caller quits. The program is started directly with the arguments
// as given, never through a shell, so no part of them is interpreted.
class ApplicationLauncher
{
public:
    virtual ~ApplicationLauncher() = default;

    // True when the program was started. An empty program is refused and gives false.
    virtual bool launch(const QString &program, const QStringList &arguments = {}) = 0;
};
