#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records the console lines of one logging category, warnings and worse, while it lives; the
// lines of other categories go on to the handler that was there before. One recorder at a
// time; lines may come from any thread.
class LogRecorder
{
public:
    explicit LogRecorder(const char *category);
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
