#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <QMutex>

#include <deque>
#include <functional>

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
    // Records the alert; while alerts are held open (holdOpen), its completion waits for
    // closeOldest(); otherwise it is answered in a later turn, as the default does.
    void open(const Alert &alert, std::function<void(int)> completion) override;

    // Non-blocking alerts stay open until the test closes them.
    void holdOpen(bool hold);
    // Alerts opened and not closed yet (held ones only).
    qsizetype openCount() const;
    // Closes the oldest held alert with the current answer and runs its completion. False
    // when none is open. Main thread.
    bool closeOldest();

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
    bool m_holdOpen = false;
    std::deque<std::function<void(int)>> m_held;
    AlertPresenter *m_previous;
};
