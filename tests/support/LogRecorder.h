#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records the console lines of one logging category, warnings and worse (or, asked so, info
// lines too), while it lives; the lines of other categories go on to the handler that was
// there before. One recorder at a time; lines may come from any thread.
class LogRecorder
{
public:
    enum class Lowest { Warning, Info };

    explicit LogRecorder(const char *category, Lowest lowest = Lowest::Warning);
    ~LogRecorder();
    LogRecorder(const LogRecorder &) = delete;
    LogRecorder &operator=(const LogRecorder &) = delete;

    QStringList lines() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const QByteArray m_category;
    const Lowest m_lowest;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
