/*
 * Records alerts in place of the installed presenter and answers them with a set button index.
 * Alerts shown without waiting are answered inside the call, or queued while holding is on and
 * answered later, oldest first. One mutex guards the records, the queue and the settings, and it
 * is released before an answer callback runs.
 */
#include "support/RecordingAlertPresenter.h"

RecordingAlertPresenter::RecordingAlertPresenter(int answer)
    : m_answer(answer), m_previous(Alerts::presenter())
{
    Alerts::setPresenter(this);
}

// Steps back only while it is still the installed presenter, so one installed later stays in
// place.
RecordingAlertPresenter::~RecordingAlertPresenter()
{
    if (Alerts::presenter() == this)
        Alerts::setPresenter(m_previous);
}

// Holding has no effect here, as the caller needs the answer as the return value.
int RecordingAlertPresenter::present(const Alert &alert)
{
    QMutexLocker locker(&m_mutex);
    m_alerts.append(alert);
    return m_answer;
}

void RecordingAlertPresenter::presentAsync(const Alert &alert, QObject *context, std::function<void(int)> answered)
{
    int answer = 0;
    {
        QMutexLocker locker(&m_mutex);
        m_alerts.append(alert);
        if (m_holding) {
            // Whether there was a context is stored apart, because a null QPointer alone could
            // mean either none given or one destroyed.
            m_held.push_back(Held{alert, context != nullptr, context, std::move(answered)});
            return;
        }
        answer = m_answer;
    }
    // Called without the lock: the callback may show another alert or read the records, and QMutex
    // is not recursive, so it would deadlock.
    answered(answer);
}

void RecordingAlertPresenter::setHolding(bool holding)
{
    QMutexLocker locker(&m_mutex);
    m_holding = holding;
}

QList<Alert> RecordingAlertPresenter::heldAlerts() const
{
    QMutexLocker locker(&m_mutex);
    QList<Alert> open;
    for (const Held &held : m_held) {
        if (held.open())
            open.append(held.alert);
    }
    return open;
}

qsizetype RecordingAlertPresenter::heldCount() const
{
    return heldAlerts().size();
}

// With A, B and C held and A's context destroyed, answerHeld(1) drops A, calls B's callback with 1
// and leaves C queued.
bool RecordingAlertPresenter::answerHeld(std::optional<int> answer)
{
    std::function<void(int)> answered;
    int chosen = 0;
    {
        QMutexLocker locker(&m_mutex);
        while (!m_held.empty() && !m_held.front().open())
            m_held.pop_front();
        if (m_held.empty())
            return false;
        answered = std::move(m_held.front().answered);
        m_held.pop_front();
        chosen = answer.value_or(m_answer);
    }
    answered(chosen);
    return true;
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
