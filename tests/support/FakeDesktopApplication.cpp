/*
 * Puts an object on the session bus under a name unique to this instance and notes the calls that
 * reach its slots in lists the test reads back; one string serves as bus name, Qt connection name
 * and, rewritten, object path.
 */
#include "support/FakeDesktopApplication.h"

#include <QCoreApplication>

#include <atomic>

namespace {

QString uniqueBusName()
{
    // The counter separates instances within one process, the process id separates programs that
    // share the bus.
    static std::atomic<int> counter{0};
    return QStringLiteral("co.ferrow.TrovineTest.App%1_%2").arg(++counter).arg(QCoreApplication::applicationPid());
}

} // namespace

FakeDesktopApplication::FakeDesktopApplication()
    : m_busName(uniqueBusName())
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_busName))
{
    // The object goes up before the name, so whoever sees the name appear can already call it.
    m_ready = m_connection.isConnected()
        && m_connection.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(m_busName);
}

FakeDesktopApplication::~FakeDesktopApplication()
{
    m_connection.unregisterService(m_busName);
    m_connection.unregisterObject(objectPath());
    QDBusConnection::disconnectFromBus(m_busName);
}

QString FakeDesktopApplication::objectPath() const
{
    QString path = QLatin1Char('/') + m_busName;
    return path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
}

void FakeDesktopApplication::Activate(const QVariantMap &)
{
    m_calls.append(QStringLiteral("Activate"));
}

void FakeDesktopApplication::Open(const QStringList &uris, const QVariantMap &)
{
    m_calls.append(QStringLiteral("Open"));
    m_openedAddresses += uris;
}

void FakeDesktopApplication::ActivateAction(const QString &, const QVariantList &, const QVariantMap &)
{
    m_calls.append(QStringLiteral("ActivateAction"));
}
