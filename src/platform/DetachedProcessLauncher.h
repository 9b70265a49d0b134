#pragma once

#include "platform/ApplicationLauncher.h"

// ApplicationLauncher on QProcess::startDetached: the program runs in its own session, with
// the caller's environment, working directory, standard output and standard error; its
// standard input is /dev/null. A program given without a slash is looked up
// in PATH by the system, as exec does; callers that know the place pass an absolute path.
class DetachedProcessLauncher : public ApplicationLauncher
{
public:
    bool launch(const QString &program, const QStringList &arguments = {}) override;
};
