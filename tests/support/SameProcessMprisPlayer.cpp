/*
 * Plays a media player on the session bus with an object that handles its D-Bus messages by hand.
 * The constructor opens a private connection and puts the object and then the bus name on it. From
 * then on each message that reaches the object passes through handleMessage, which logs it and
 * answers a few property reads. The destructor takes the name and the object off the bus before
 * the object is freed.
 */
#include "support/SameProcessMprisPlayer.h"

#include "platform/Mpris.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <atomic>

class SameProcessMprisPlayer::Object : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Logged before the filter, so calls that go unanswered are kept too.
        calls << message.interface() + QLatin1Char('.') + message.member();
        if (message.interface() != Mpris::kPropertiesInterface || message.member() != Mpris::kGetMethod)
            return false;
        // Get carries the interface, then the property name; with fewer arguments the name is
        // empty and matches nothing below.
        const QString name = message.arguments().value(1).toString();
        QVariant value;
        if (name == Mpris::kPlaybackStatusProperty)
            value = Mpris::kPlaybackStatusPlaying;
        else if (name == QLatin1String("Identity"))
            value = QStringLiteral("Chromium");
        else if (name == QLatin1String("SupportedUriSchemes"))
            value = QStringList{QStringLiteral("file"), QStringLiteral("https")};
        if (!value.isValid())
            return false;
        // Get returns a D-Bus variant, hence the QDBusVariant around the value.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }

    QStringList calls;
};

SameProcessMprisPlayer::SameProcessMprisPlayer(const QString &busName)
    : m_busName(busName)
    , m_object(std::make_unique<Object>())
{
    static std::atomic<int> counter{0};
    // Qt shares connections by name across the process, so each player needs its own: the first
    // gets same-process-player-1.
    m_connectionName = QStringLiteral("same-process-player-%1").arg(++counter);
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    // The object goes up before the name, so whoever sees the name appear finds something to call.
    m_ready = connection.isConnected()
        && connection.registerVirtualObject(Mpris::kObjectPath, m_object.get(), QDBusConnection::SingleNode)
        && connection.registerService(m_busName);
}

SameProcessMprisPlayer::~SameProcessMprisPlayer()
{
    QDBusConnection connection(m_connectionName);
    connection.unregisterService(m_busName);
    connection.unregisterObject(Mpris::kObjectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString SameProcessMprisPlayer::uniqueName() const
{
    return QDBusConnection(m_connectionName).baseService();
}

QStringList SameProcessMprisPlayer::calls() const
{
    return m_object->calls;
}
