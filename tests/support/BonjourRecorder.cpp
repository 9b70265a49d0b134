/*
 * Turns the signals of a publication, browser or resolution into texts that tests can wait for and
 * compare. The constructors connect the signals to record(), which appends to one list in order of
 * arrival, and the two waits look through that list while events are delivered. With the recorder
 * as context, the connections end when it is destroyed.
 */
#include "support/BonjourRecorder.h"

#include "platform/MainThread.h"
#include "support/EventWait.h"

BonjourRecorder::BonjourRecorder(BonjourPublication *publication)
{
    connect(publication, &BonjourPublication::published, this, [this] { record(QStringLiteral("published")); });
    connect(publication, &BonjourPublication::failed, this,
            [this](BonjourError error) { record(QStringLiteral("failed ") + bonjourErrorName(error)); });
    connect(publication, &BonjourPublication::stopped, this, [this] { record(QStringLiteral("stopped")); });
}

BonjourRecorder::BonjourRecorder(BonjourBrowser *browser)
{
    connect(browser, &BonjourBrowser::willSearch, this, [this] { record(QStringLiteral("willSearch")); });
    connect(browser, &BonjourBrowser::found, this, [this](const BonjourService &service, bool moreComing) {
        // Stored before the text is recorded, so whoever sees the "found" entry also has the
        // service in found().
        m_found.append(service);
        record(QStringLiteral("found ") + service.name + (moreComing ? QStringLiteral(" more") : QStringLiteral(" last")));
    });
    connect(browser, &BonjourBrowser::didNotSearch, this,
            [this](BonjourError error) { record(QStringLiteral("didNotSearch ") + bonjourErrorName(error)); });
    connect(browser, &BonjourBrowser::stopped, this, [this] { record(QStringLiteral("stopped")); });
}

BonjourRecorder::BonjourRecorder(BonjourResolution *resolution)
{
    connect(resolution, &BonjourResolution::resolved, this, [this](const QHostAddress &address, quint16 port) {
        record(QStringLiteral("resolved %1 %2").arg(address.toString()).arg(port));
    });
    connect(resolution, &BonjourResolution::failed, this,
            [this](BonjourError error) { record(QStringLiteral("failed ") + bonjourErrorName(error)); });
}

void BonjourRecorder::record(const QString &event)
{
    // A report off the main thread is counted and still written down, so the count and the list
    // can be checked separately.
    if (!MainThread::isMainThread())
        ++m_offMainThread;
    m_events.append(event);
}

// Matches the whole text anywhere in the list. An event recorded earlier satisfies it at once, so
// it cannot wait for a repetition.
bool BonjourRecorder::waitFor(const QString &event, int timeoutMs)
{
    return EventWait::until([&] { return m_events.contains(event); }, timeoutMs);
}

// Looks at the whole history, so after one batch has ended it returns true at once and cannot wait
// for the next.
bool BonjourRecorder::waitForBatchEnd(int timeoutMs)
{
    return EventWait::until(
        [&] {
            return std::any_of(m_events.cbegin(), m_events.cend(), [](const QString &event) {
                // The flag is the final word, so a service named "At last" with more to come reads
                // "found At last more" and does not match.
                return event.startsWith(QLatin1String("found ")) && event.endsWith(QLatin1String(" last"));
            });
        },
        timeoutMs);
}
