/*
 * Puts a watcher object on the given bus and takes its well-known name, records the items that
 * register, and can ask one of them for its icon name. m_owned is true only while both the object
 * and the name are held: appear() gains the two together, disappear() gives both up and empties
 * the list, and the destructor ends the same way.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>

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
    // Exported before the name is requested, so a client that reacts to the name finds the object
    // in place.
    if (!m_bus.registerObject(QString::fromLatin1(kPath), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties))
        return false;
    m_owned = m_bus.registerService(QString::fromLatin1(kService));
    // Without the name the object is withdrawn too, so a failed appear() can be tried again.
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
        // A path "/a/Item" from caller ":1.7" becomes ":1.7/a/Item"; message() is only meaningful
        // during a D-Bus call.
        service = message().service() + serviceOrPath;
    }
    // A repeated registration is listed once but announced again.
    if (!m_items.contains(service))
        m_items.append(service);
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

std::optional<QString> FakeStatusNotifierWatcher::itemIconName(const QString &item, int timeoutMs, QString *error) const
{
    // Items registered by bus name alone sit at the path the protocol names.
    QString service = item;
    QString path = QStringLiteral("/StatusNotifierItem");
    // Splits ":1.7/a/Item" at index 4 into service ":1.7" and path "/a/Item".
    if (const qsizetype slash = service.indexOf(QLatin1Char('/')); slash > 0) {
        path = service.mid(slash);
        service.truncate(slash);
    }
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconName");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = reply.errorMessage();
        return std::nullopt;
    }
    // A reply without a usable value gives an empty string, not nullopt.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}
