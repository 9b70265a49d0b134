#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

class TemporaryXdgFolders;

// The probes tests start as processes of their own (tests/support/tool_*_probe.cpp), each of
// which prints a "ready" line once it holds what the test wants to end it in.
namespace ProbeProcess {

// Whether `output` holds a probe's whole "ready" line: "ready", or "ready" and what it names.
bool hasReadyLine(const QByteArray &output);

// Starts the test tool `tool` with `arguments`, off screen and with `xdg` as its XDG folders,
// and reads its standard output into `output` until its "ready" line has come. Fails the test
// when it does not start or says nothing of the kind.
void start(QProcess &probe, const TemporaryXdgFolders &xdg, const char *tool, QByteArray &output,
           const QStringList &arguments = {});

} // namespace ProbeProcess
