#include "support/RecordingAlertPresenter.h"

RecordingAlertPresenter::RecordingAlertPresenter(int answer)
    : m_answer(answer), m_previous(Alerts::presenter())
{
    Alerts::setPresenter(this);
}

RecordingAlertPresenter::~RecordingAlertPresenter()
{
    if (Alerts::presenter() == this)
        Alerts::setPresenter(m_previous);
}

int RecordingAlertPresenter::present(const Alert &alert)
{
    QMutexLocker locker(&m_mutex);
    m_alerts.append(alert);
    return m_answer;
}

void RecordingAlertPresenter::setAnswer(int answer)
{
    QMutexLocker locker(&m_mutex);
    m_answer = answer;
}

QList<Alert> RecordingAlertPresenter::alerts() const
{
    QMutexLocker locker(&m_mutex);
    return m_alerts;
}

qsizetype RecordingAlertPresenter::count() const
{
    QMutexLocker locker(&m_mutex);
    return m_alerts.size();
}

Alert RecordingAlertPresenter::last() const
{
    QMutexLocker locker(&m_mutex);
    return m_alerts.isEmpty() ? Alert{} : m_alerts.last();
}

void RecordingAlertPresenter::clear()
{
    QMutexLocker locker(&m_mutex);
    m_alerts.clear();
}
