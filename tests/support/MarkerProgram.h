#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small program of the test (a shell script in a temporary folder) that, when started,
// writes down where its standard input comes from, its process group and session, and its
// arguments, one a line, to a marker file beside it, and exits: a test starts it for real and
// waits on the marker. Each run writes over the last one's.
//
// As a stand-in terminal (Then::RunTheRest) it then runs the command that follows its first
// argument "--", as gnome-terminal does (GLib 2.74 starts a Terminal=true application as
// "gnome-terminal -- <command>").
class MarkerProgram
{
public:
    // Fail: exits with status 3 once the marker is written, as a command that failed.
    enum class Then { Exit, RunTheRest, Fail };

    explicit MarkerProgram(const QString &name = QStringLiteral("marker-program"), Then then = Then::Exit);

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    // The folder it lies in, alone: to put on PATH.
    QString folder() const { return m_folder.path(); }
    // How long a run is waited for: a real process started, which a loaded machine may keep
    // waiting for seconds, and never a time the code under test counts.
    static constexpr int kRunTimeoutMs = 20000;

    // Waits (bounded by kRunTimeoutMs) until a run has written the marker; false when none did
    // in time.
    bool waitForRun() const;
    // Whether a run wrote the marker by now.
    bool hasRun() const;
    // The arguments of the run, as received.
    QStringList arguments() const;
    // What its standard input was ("/dev/null", a terminal, a pipe).
    QString input() const;
    // The process group and the session the run was in (0 when not known).
    qint64 processGroup() const;
    qint64 session() const;

private:
    QTemporaryDir m_folder;
    QString m_path;
    QString m_marker;
    bool m_valid = false;
};
