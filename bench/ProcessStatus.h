#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cstring>

// A field of /proc/self/status given in kilobytes ("VmRSS:", "VmHWM:" ...), as a number; -1
// when the file or the field cannot be read.
inline qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
