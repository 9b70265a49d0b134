#pragma once

#include "platform/Bonjour.h"
#include "support/QtPrinters.h"

#include <QObject>
#include <QStringList>

#include <ostream>

inline void PrintTo(const BonjourService &service, std::ostream *os)
{
    *os << service.name.toStdString() << " (" << service.type.toStdString() << " in " << service.domain.toStdString() << ")";
}

// Writes down the reports of Bonjour publications, browsers and resolutions as short texts, in
// the order they come, and notes any that came off the main thread:
//   "published", "failed name in use", "stopped"                     (publication)
//   "willSearch", "found Den more", "found Den last",
//   "didNotSearch no discovery daemon", "stopped"                    (browser)
//   "resolved 127.0.0.1 4711", "failed timed out"                    (resolution)
// An error reads as bonjourErrorName() gives it.
class BonjourRecorder : public QObject
{
    Q_OBJECT

public:
    explicit BonjourRecorder(BonjourPublication *publication);
    explicit BonjourRecorder(BonjourBrowser *browser);
    explicit BonjourRecorder(BonjourResolution *resolution);

    QStringList events() const { return m_events; }
    // The services found, in order.
    QList<BonjourService> found() const { return m_found; }
    int reportsOffMainThread() const { return m_offMainThread; }

    // Waits (bounded, delivering events) until `event` has been recorded.
    bool waitFor(const QString &event, int timeoutMs);
    // Waits until the browser ended a batch (a "found … last").
    bool waitForBatchEnd(int timeoutMs);

private:
    void record(const QString &event);

    QStringList m_events;
    QList<BonjourService> m_found;
    int m_offMainThread = 0;
};
