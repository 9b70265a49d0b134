#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <optional>

// A tray host's watcher on a test's private bus: the object /StatusNotifierWatcher with the
// interface org.kde.StatusNotifierWatcher, as KDE's panel and GNOME's AppIndicator extension
// publish it, with one host registered. It takes the well-known name only when appear() is
// called, so a test can start the program first and bring the tray in later; disappear() gives
// the name up again.
//
// RegisterStatusNotifierItem takes a bus name or an object path (then the caller's unique
// name is the service), as real watchers do, records it and announces it. Main thread only.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeStatusNotifierWatcher(const QDBusConnection &bus);
    ~FakeStatusNotifierWatcher() override;

    bool appear();
    void disappear();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QDBusConnection connection() const { return m_bus; }

    // Asks the item `item` (as registeredItems() lists it: a bus name, or a bus name followed
    // by the item's object path) for its IconName, as a host does before it draws the item.
    // Blocks for up to `timeoutMs`. The name, or nullopt where the item gave no answer, with
    // the bus's error message in `error` when one is asked for.
    std::optional<QString> itemIconName(const QString &item, int timeoutMs, QString *error = nullptr) const;

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
    QStringList m_items;
    bool m_owned = false;
};
