#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// An application the desktop activates over D-Bus (a desktop entry with DBusActivatable=true,
// whose id is the application's bus name): it owns a well-known name of its own on the
// session bus of the run and serves org.freedesktop.Application at the object path made of
// that name ("org.example.App" at /org/example/App, a "-" written "_"), recording the calls
// it receives. Main thread; gone from the bus when the object goes.
class FakeDesktopApplication : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    FakeDesktopApplication();
    ~FakeDesktopApplication() override;

    // False when the name could not be had.
    bool isReady() const { return m_ready; }
    // The bus name, which is also the desktop entry's id without ".desktop".
    QString busName() const { return m_busName; }
    QString objectPath() const;
    // The methods called, in order ("Activate", "Open", "ActivateAction").
    QStringList calls() const { return m_calls; }
    // The addresses of every Open, in order, exactly as sent.
    QStringList openedAddresses() const { return m_openedAddresses; }

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

private:
    QString m_busName;
    QDBusConnection m_connection;
    bool m_ready = false;
    QStringList m_calls;
    QStringList m_openedAddresses;
};
