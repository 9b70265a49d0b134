/*
 * Keeps a cached answer to whether the watched bus name has an owner. One query at construction
 * gives the first answer, and owner-change signals keep it current.
 */
#include "platform/TrayHostWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

TrayHostWatcher::TrayHostWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_watcher(new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
{
    // The watch is in place before the question, so an owner arriving in between is not missed.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { setPresent(!newOwner.isEmpty()); });
    // This sets the member directly, so construction emits nothing. Without a bus connection it
    // stays false.
    if (bus.isConnected() && bus.interface())
        m_present = bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value();
}

void TrayHostWatcher::setPresent(bool present)
{
    // A hand-over between two owners stays true and emits nothing.
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged(present);
}
