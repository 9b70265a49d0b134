#include "support/MarkerProgram.h"

#include "support/EventWait.h"

#include <QFile>

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

MarkerProgram::MarkerProgram(const QString &name, Then then)
    : m_path(m_folder.filePath(name))
    , m_marker(m_folder.filePath(name + QStringLiteral(".ran")))
{
    if (!m_folder.isValid())
        return;
    QFile script(m_path);
    if (!script.open(QIODevice::WriteOnly))
        return;
    // The marker appears whole (moved into place), so a reader never sees half of it.
    // /proc/<pid>/stat: after the command's name in parentheses, its state, parent, process
    // group and session; read with the shell's own means, so that the run takes no longer.
    script.write(QStringLiteral("#!/bin/sh\nreadlink /proc/$$/fd/0 > '%1.input'\n"
                                "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '%1.tmp'\n"
                                "group() { echo \"$3 $4\"; }\nread -r stat < /proc/$$/stat\n"
                                "group ${stat##*\") \"} > '%1.group'\n"
                                "mv '%1.tmp' '%1'\n")
                     .arg(m_marker)
                     .toUtf8());
    if (then == Then::RunTheRest)
        script.write("[ \"$1\" = -- ] || exit 64\nshift\nexec \"$@\"\n");
    if (then == Then::Fail)
        script.write("exit 3\n");
    script.close();
    m_valid = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool MarkerProgram::waitForRun() const
{
    return EventWait::until([&] { return hasRun(); }, kRunTimeoutMs);
}

bool MarkerProgram::hasRun() const
{
    return QFile::exists(m_marker);
}

QStringList MarkerProgram::arguments() const
{
    QStringList lines = readText(m_marker).split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line's end
    return lines;
}

QString MarkerProgram::input() const
{
    return readText(m_marker + QStringLiteral(".input")).trimmed();
}

qint64 MarkerProgram::processGroup() const
{
    return readText(m_marker + QStringLiteral(".group")).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
}

qint64 MarkerProgram::session() const
{
    return readText(m_marker + QStringLiteral(".group")).trimmed().section(QLatin1Char(' '), 1, 1).toLongLong();
}
