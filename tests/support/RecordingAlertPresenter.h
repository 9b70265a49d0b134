#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <deque>
#include <functional>
#include <optional>

// An alert presenter for tests: records every alert and answers at once with a chosen button
// index, never drawing or blocking. In holding mode an alert shown without waiting
// (Alerts::showAsync) stays open until the test answers it with answerHeld(), as a user who
// has not pressed a button yet, or until its context is destroyed, which closes it unanswered
// as the program's presenter does. It installs itself on construction and, on destruction,
// puts back the presenter that was installed before it (none, as a rule).
class RecordingAlertPresenter : public AlertPresenter
{
public:
    explicit RecordingAlertPresenter(int answer = 0);
    ~RecordingAlertPresenter() override;
    RecordingAlertPresenter(const RecordingAlertPresenter &) = delete;
    RecordingAlertPresenter &operator=(const RecordingAlertPresenter &) = delete;

    int present(const Alert &alert) override;
    void presentAsync(const Alert &alert, QObject *context, std::function<void(int)> answered) override;

    // Holding mode on or off; turning it off leaves alerts already held open.
    void setHolding(bool holding);
    // Alerts shown without waiting that are still open (neither answered nor closed by their
    // context), oldest first. Main thread.
    QList<Alert> heldAlerts() const;
    qsizetype heldCount() const;
    // Answers the oldest open alert with button `answer` (by default the one setAnswer()
    // chose); false when none is open.
    bool answerHeld(std::optional<int> answer = std::nullopt);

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
    bool m_holding = false;
    struct Held {
        Alert alert;
        // Closed once a context it had is gone.
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void(int)> answered;
        bool open() const { return !hasContext || context; }
    };
    std::deque<Held> m_held;
    AlertPresenter *m_previous;
};
