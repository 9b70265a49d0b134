/*
 * Takes over Qt's message handler and either keeps a line or passes it on. Qt calls a plain
 * function, so the static handle() finds its object through s_current.
 */
#include "support/LogRecorder.h"

#include <QMutexLocker>

namespace {
LogRecorder *s_current = nullptr;
} // namespace

LogRecorder::LogRecorder(const char *category, Lowest lowest)
    : m_category(category)
    , m_lowest(lowest)
{
    // Set before the handler is installed, so that handle() finds the recorder from the first line
    // on.
    s_current = this;
    m_previous = qInstallMessageHandler(&LogRecorder::handle);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

QStringList LogRecorder::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void LogRecorder::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogRecorder *self = s_current;
    // The types are named one by one because QtInfoMsg's number does not lie between debug and
    // warning.
    const bool recorded = type != QtDebugMsg && (type != QtInfoMsg || (self && self->m_lowest == Lowest::Info));
    if (self && recorded && context.category && self->m_category == context.category) {
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append(message);
        return;
    }
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}
