#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A player's command line as the test's own program: a shell script called `name`, alone in a
// temporary folder (put that folder first on PATH), that writes down the arguments of every
// run, in the order the runs started, and exits as told (setExit) — 0 unless told otherwise,
// as a real command line that took its command. Gone with the object.
class FakeCommandLine
{
public:
    explicit FakeCommandLine(const QString &name);

    bool isValid() const { return m_valid; }
    // The folder it lies in, alone: to put on PATH.
    QString folder() const { return m_folder.path(); }

    // From now on every run prints `message` and exits with `status`.
    bool setExit(int status, const QString &message = QString());

    // The arguments of each run so far, in the order they started.
    QList<QStringList> runs() const;
    // Waits (bounded) until `count` runs have started; false when fewer did in time.
    bool waitForRuns(int count) const;
    // The file every run is written down in, there from the start: to watch for new runs.
    QString runLog() const { return m_log; }

private:
    QTemporaryDir m_folder;
    QString m_log;
    bool m_valid = false;
};
