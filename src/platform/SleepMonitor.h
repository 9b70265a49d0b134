#pragma once

#include <QObject>

// The system's sleep and wake, as the application shell follows them. willSleep() comes
// before the computer sleeps, while there is still time to drop network links (the monitor
// holds the sleep back until every receiver has returned); didWake() comes after it woke.
// Main thread.
class SleepMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void willSleep();
    void didWake();
};
