#include "platform/MprisPlayer.h"

#include "platform/Logging.h"
#include "platform/Mpris.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaMethod>
#include <QMutex>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
// The bus daemon itself answers these; the bound is only there so that a wedged bus cannot
// hold the interface for QtDBus's default 25 s either.
constexpr int kBusTimeoutMs = 2000;

// Connections (unique names) that timed out lately, with the monotonic time until which
// they count as unresponsive. Shared by every proxy, since the controller builds a fresh
// backend, and so a fresh proxy, for many of its reads.
struct UnresponsiveRegistry {
    QMutex mutex;
    QElapsedTimer clock;
    QHash<QString, qint64> until;

    UnresponsiveRegistry() { clock.start(); }

    bool isUnresponsive(const QString &owner)
    {
        QMutexLocker locker(&mutex);
        const auto it = until.constFind(owner);
        if (it == until.constEnd())
            return false;
        if (clock.elapsed() < *it)
            return true;
        until.erase(it);
        return false;
    }
    void mark(const QString &owner, int forMs)
    {
        QMutexLocker locker(&mutex);
        until.insert(owner, clock.elapsed() + forMs);
    }
    void clear(const QString &owner)
    {
        QMutexLocker locker(&mutex);
        until.remove(owner);
    }
};

UnresponsiveRegistry &unresponsive()
{
    static UnresponsiveRegistry registry;
    return registry;
}

QDBusMessage busCall(const QDBusConnection &connection, const QString &method, const QString &argument)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, method);
    message << argument;
    return connection.call(message, QDBus::Block, kBusTimeoutMs);
}

bool isTimeout(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || name == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

} // namespace

MprisPlayer::MprisPlayer(const QString &serviceName, int timeoutMs, const QDBusConnection &connection,
                         QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs)
    , m_connection(connection)
{
    if (!m_connection.isConnected() || serviceName.isEmpty())
        return;
    m_ownerName = ownerOf(serviceName, m_connection);
    if (m_ownerName.isEmpty())
        return;
    m_processID = processIDOf(m_ownerName, m_connection);
}

void MprisPlayer::connectNotify(const QMetaMethod &signal)
{
    if (m_listening || !isBound() || signal != QMetaMethod::fromSignal(&MprisPlayer::propertiesChanged))
        return;
    m_listening = m_connection.connect(m_ownerName, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                       Mpris::kPropertiesChangedSignal, this,
                                       SLOT(onPropertiesChanged(QDBusMessage)));
}

QString MprisPlayer::ownerOf(const QString &serviceName, const QDBusConnection &connection)
{
    if (!connection.isConnected() || serviceName.isEmpty())
        return {};
    const QDBusMessage reply = busCall(connection, QStringLiteral("GetNameOwner"), serviceName);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

qint32 MprisPlayer::processIDOf(const QString &serviceName, const QDBusConnection &connection)
{
    if (!connection.isConnected() || serviceName.isEmpty())
        return 0;
    const QDBusMessage reply = busCall(connection, QStringLiteral("GetConnectionUnixProcessID"), serviceName);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return qint32(reply.arguments().constFirst().toUInt());
}

bool MprisPlayer::isResponsive() const
{
    return isBound() && !unresponsive().isUnresponsive(m_ownerName);
}

QDBusMessage MprisPlayer::methodCall(const QString &interface, const QString &method,
                                     const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_ownerName, Mpris::kObjectPath, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage MprisPlayer::blockingCall(const QDBusMessage &message)
{
    if (!isBound())
        return message.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("player not running"));
    if (!isResponsive())
        return message.createErrorReply(QDBusError::NoReply, QStringLiteral("player not answering"));
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeoutMs);
    if (isTimeout(reply)) {
        qCWarning(lcPlatform) << "player" << m_serviceName << "did not answer" << message.member()
                              << "within" << m_timeoutMs << "ms";
        unresponsive().mark(m_ownerName, kUnresponsiveRetryMs);
    }
    return reply;
}

QVariant MprisPlayer::readProperty(const QString &interface, const QString &name)
{
    const QDBusMessage reply = blockingCall(methodCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                                       {interface, name}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariant value = Mpris::demarshal(reply.arguments().constFirst());
    m_cache[interface].insert(name, value);
    return value;
}

QVariant MprisPlayer::cachedProperty(const QString &interface, const QString &name) const
{
    return m_cache.value(interface).value(name);
}

void MprisPlayer::writeProperty(const QString &interface, const QString &name, const QVariant &value)
{
    if (!isBound())
        return;
    m_connection.send(methodCall(Mpris::kPropertiesInterface, Mpris::kSetMethod,
                                 {interface, name, QVariant::fromValue(QDBusVariant(value))}));
}

std::optional<QVariantList> MprisPlayer::call(const QString &interface, const QString &method,
                                              const QVariantList &arguments)
{
    const QDBusMessage reply = blockingCall(methodCall(interface, method, arguments));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    QVariantList values = reply.arguments();
    for (QVariant &value : values)
        value = Mpris::demarshal(value);
    return values;
}

void MprisPlayer::send(const QString &interface, const QString &method, const QVariantList &arguments)
{
    if (!isBound())
        return;
    m_connection.send(methodCall(interface, method, arguments));
}

QVariantMap MprisPlayer::metadata()
{
    return readProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty).toMap();
}

std::optional<qint64> MprisPlayer::positionMicroseconds()
{
    const QVariant value = readProperty(Mpris::kPlayerInterface, Mpris::kPositionProperty);
    return Mpris::integer({{Mpris::kPositionProperty, value}}, Mpris::kPositionProperty);
}

void MprisPlayer::onPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    // A player that speaks is alive again.
    unresponsive().clear(m_ownerName);
    const QString interface = arguments.at(0).toString();
    const QVariantMap changed = Mpris::demarshal(arguments.at(1)).toMap();
    const QStringList invalidated = arguments.size() > 2 ? arguments.at(2).toStringList() : QStringList();
    QVariantMap &cache = m_cache[interface];
    for (auto it = changed.begin(); it != changed.end(); ++it)
        cache.insert(it.key(), it.value());
    for (const QString &name : invalidated)
        cache.remove(name);
    Q_EMIT propertiesChanged(interface, changed, invalidated);
}
