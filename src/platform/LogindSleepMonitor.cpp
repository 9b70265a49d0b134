/*
 * Turns logind's PrepareForSleep signal into willSleep() and didWake(), dropping a delay lock
 * before each sleep and asking for a new one after it. The constructor subscribes and requests the
 * first lock; the reply handler puts it in m_lock, which prepareForSleep() later releases. The
 * constructor and the reply handler share m_warned, so repeated failures do not fill the console.
 */
#include "platform/LogindSleepMonitor.h"

#include "platform/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

LogindSleepMonitor::LogindSleepMonitor(const QDBusConnection &bus, QObject *parent)
    : SleepMonitor(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Sleep and wake are not followed: no system bus (%1)").arg(m_bus.lastError().message());
        m_warned = true;
        return;
    }
    m_bus.connect(QLatin1String(kService), QLatin1String(kObjectPath), QLatin1String(kInterface),
                  QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    takeLock();
}

void LogindSleepMonitor::takeLock()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath),
                                                       QLatin1String(kInterface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Trovine") << QStringLiteral("Dropping the remote link before sleep")
         << QStringLiteral("delay");
    // The lock arrives only in the finished handler, so holdsLock() is still false when takeLock()
    // returns.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            // The first failure warns and later ones drop to debug level; a success clears the
            // flag, and is reported only after a warning.
            if (std::exchange(m_warned, true))
                qCDebug(lcPlatform).noquote() << "Still no sleep lock from logind:" << reply.error().message();
            else
                qCWarning(lcPlatform).noquote()
                    << QStringLiteral("Sleep and wake are not followed: no sleep lock from logind (%1)")
                           .arg(reply.error().message());
            return;
        }
        if (std::exchange(m_warned, false))
            qCInfo(lcPlatform) << "Sleep and wake are followed again: logind gave a sleep lock";
        m_lock = reply.value();
    });
}

void LogindSleepMonitor::prepareForSleep(bool start)
{
    if (start) {
        // Directly connected slots finish inside this emit, while the lock still holds the suspend
        // back; releasing it first could let the machine sleep before they are done.
        emit willSleep();
        // Closing the descriptor lets the sleep go ahead.
        m_lock = QDBusUnixFileDescriptor();
    } else {
        emit didWake();
        // A wake with no sleep before it finds the lock still held and needs no second one.
        if (!m_lock.isValid())
            takeLock();
    }
}
