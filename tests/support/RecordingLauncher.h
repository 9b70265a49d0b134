#pragma once

#include "platform/ApplicationLauncher.h"

#include <QList>
#include <QPair>

// Records what would have been started, starting nothing; answers `started` (true unless a test
// makes it refuse).
class RecordingLauncher : public ApplicationLauncher
{
public:
    bool launch(const QString &program, const QStringList &arguments) override
    {
        launches.append({program, arguments});
        return started;
    }
    QList<QPair<QString, QStringList>> launches;
    bool started = true;
};
