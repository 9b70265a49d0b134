#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>

namespace {

constexpr char kService[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QDBusConnection &bus)
    : m_bus(bus)
{
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    disappear();
}

bool FakeStatusNotifierWatcher::appear()
{
    if (m_owned)
        return true;
    if (!m_bus.registerObject(QString::fromLatin1(kPath), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties))
        return false;
    m_owned = m_bus.registerService(QString::fromLatin1(kService));
    if (!m_owned)
        m_bus.unregisterObject(QString::fromLatin1(kPath));
    return m_owned;
}

void FakeStatusNotifierWatcher::disappear()
{
    if (!m_owned)
        return;
    m_bus.unregisterService(QString::fromLatin1(kService));
    m_bus.unregisterObject(QString::fromLatin1(kPath));
    m_owned = false;
    m_items.clear();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    // KDE's watcher takes a path too, the item then being the caller's connection.
    QString service = serviceOrPath;
    if (service.startsWith(QLatin1Char('/'))) {
        service = message().service() + serviceOrPath;
    }
    if (!m_items.contains(service))
        m_items.append(service);
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}
