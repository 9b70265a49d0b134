#pragma once

#include <QString>

// Which applications run in the user's session, by application identifier
// ("co.ferrow.Trovine"). Identifiers compare exactly, case included.
class RunningApplications
{
public:
    virtual ~RunningApplications() = default;

    virtual bool isRunning(const QString &identifier) const = 0;
};
