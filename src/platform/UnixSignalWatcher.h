#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns Unix signals (SIGTERM, SIGINT, ...) into a Qt signal on the main thread, so that a
// desktop session's "please quit" runs the same clean quit as the Quit menu item.
//
// The signal handler only writes the signal number to a socket pair (about the only thing a
// handler may safely do); a socket notifier reads it in the event loop. One watcher may exist
// at a time; it restores the previous handlers when destroyed.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    // False when the socket pair or a handler could not be set up; the signals then keep
    // their default action.
    bool isActive() const;

signals:
    void signalReceived(int signalNumber);

private:
    void readSignals();

    QList<int> m_signalNumbers;
    QSocketNotifier *m_notifier = nullptr;
};
