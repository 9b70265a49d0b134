#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <QMutex>

// An alert presenter for tests: records every alert and answers at once with a chosen button
// index, never drawing or blocking. It installs itself on construction and, on destruction,
// puts back the presenter that was installed before it (none, as a rule).
class RecordingAlertPresenter : public AlertPresenter
{
public:
    explicit RecordingAlertPresenter(int answer = 0);
    ~RecordingAlertPresenter() override;
    RecordingAlertPresenter(const RecordingAlertPresenter &) = delete;
    RecordingAlertPresenter &operator=(const RecordingAlertPresenter &) = delete;

    int present(const Alert &alert) override;

    // The answer given to the alerts that come next.
    void setAnswer(int answer);

    QList<Alert> alerts() const;
    qsizetype count() const;
    Alert last() const; // a default Alert when none came
    void clear();

private:
    mutable QMutex m_mutex;
    QList<Alert> m_alerts;
    int m_answer;
    AlertPresenter *m_previous;
};
