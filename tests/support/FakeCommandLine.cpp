#include "support/FakeCommandLine.h"

#include "support/EventWait.h"

#include <QFile>
#include <QSaveFile>

namespace {

// A run is a line that starts with '>' (a run without arguments is a line too), its arguments
// each followed by this byte.
constexpr char kArgumentSeparator = '\x1f';

} // namespace

FakeCommandLine::FakeCommandLine(const QString &name)
    : m_log(m_folder.filePath(QStringLiteral("runs.log")))
{
    if (!m_folder.isValid())
        return;
    QFile script(m_folder.filePath(name));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // One write per run, appended, so runs side by side never mix their lines.
    script.write(QStringLiteral("#!/bin/sh\n"
                                "dir='%1'\n"
                                "record=''\n"
                                "for argument in \"$@\"; do record=\"$record$argument$(printf '\\037')\"; done\n"
                                "printf '>%s\\n' \"$record\" >> \"$dir/runs.log\"\n"
                                "[ -f \"$dir/message\" ] && cat \"$dir/message\"\n"
                                "[ -f \"$dir/status\" ] && exit \"$(cat \"$dir/status\")\"\n"
                                "exit 0\n")
                     .arg(m_folder.path())
                     .toUtf8());
    script.close();
    QFile log(m_log);
    m_valid = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && log.open(QIODevice::WriteOnly);
}

bool FakeCommandLine::setExit(int status, const QString &message)
{
    QSaveFile statusFile(m_folder.filePath(QStringLiteral("status")));
    QSaveFile messageFile(m_folder.filePath(QStringLiteral("message")));
    if (!messageFile.open(QIODevice::WriteOnly) || !statusFile.open(QIODevice::WriteOnly))
        return false;
    messageFile.write(message.toUtf8());
    statusFile.write(QByteArray::number(status));
    return messageFile.commit() && statusFile.commit();
}

QList<QStringList> FakeCommandLine::runs() const
{
    QFile log(m_log);
    QList<QStringList> runs;
    if (!log.open(QIODevice::ReadOnly))
        return runs;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith('>'))
            continue; // after the last line's end
        QStringList arguments;
        const QList<QByteArray> fields = line.mid(1).split(kArgumentSeparator);
        for (qsizetype i = 0; i + 1 < fields.size(); ++i) // the last field follows the last separator
            arguments << QFile::decodeName(fields[i]);
        runs << arguments;
    }
    return runs;
}

bool FakeCommandLine::waitForRuns(int count) const
{
    return EventWait::until([&] { return runs().size() >= count; });
}
