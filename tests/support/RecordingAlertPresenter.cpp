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

void RecordingAlertPresenter::open(const Alert &alert, std::function<void(int)> completion)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_holdOpen) {
            m_alerts.append(alert);
            m_held.push_back(completion ? std::move(completion) : [](int) {});
            return;
        }
    }
    AlertPresenter::open(alert, std::move(completion));
}

void RecordingAlertPresenter::holdOpen(bool hold)
{
    QMutexLocker locker(&m_mutex);
    m_holdOpen = hold;
}

qsizetype RecordingAlertPresenter::openCount() const
{
    QMutexLocker locker(&m_mutex);
    return qsizetype(m_held.size());
}

bool RecordingAlertPresenter::closeOldest()
{
    std::function<void(int)> completion;
    int answer = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_held.empty())
            return false;
        completion = std::move(m_held.front());
        m_held.pop_front();
        answer = m_answer;
    }
    completion(answer);
    return true;
}
