#include "platform/AvahiPublication.h"

#include "platform/AvahiDaemon.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDBusObjectPath>

AvahiPublication::AvahiPublication(std::shared_ptr<AvahiDaemon> daemon, const BonjourService &service, quint16 port)
    : m_daemon(std::move(daemon))
    , m_service(service)
    , m_port(port)
{
    connect(m_daemon.get(), &AvahiDaemon::vanished, this, &AvahiPublication::onDaemonVanished);
    connect(m_daemon.get(), &AvahiDaemon::serverStateChanged, this, &AvahiPublication::onServerStateChanged);
}

AvahiPublication::~AvahiPublication()
{
    m_daemon->release(m_groupPath, AvahiDaemon::kEntryGroupInterface);
}

void AvahiPublication::start()
{
    m_daemon->call(this, AvahiDaemon::kServerPath, AvahiDaemon::kServerInterface, QStringLiteral("EntryGroupNew"), {},
                   [this](const QDBusMessage &reply) { onGroupMade(reply); });
}

bool AvahiPublication::isRunning() const
{
    return m_state == State::Adding || m_state == State::Registering || m_state == State::Published;
}

void AvahiPublication::onGroupMade(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        fail(AvahiDaemon::errorOf(reply), reply.errorMessage());
        return;
    }
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (!isRunning()) {
        // Stopped (or the daemon went) while the group was being made: it never held anything.
        m_daemon->release(path, AvahiDaemon::kEntryGroupInterface);
        return;
    }
    m_groupPath = path;
    m_owner = reply.service();
    // The group reports nothing before its commit, so the route is in time.
    m_daemon->route(m_groupPath, this, [this](const QDBusMessage &message) { onGroupSignal(message); });
    addService();
}

void AvahiPublication::addService()
{
    const QVariantList arguments{
        AvahiDaemon::kAnyInterface,
        AvahiDaemon::kAnyProtocol,
        quint32(0), // no flags
        m_service.name,
        AvahiDaemon::withoutFinalDot(m_service.type),
        AvahiDaemon::withoutFinalDot(m_service.domain),
        QString(), // this host, under the name it has now
        QVariant::fromValue(m_port),
        QVariant::fromValue(QList<QByteArray>()), // no TXT data
    };
    // A reset of the group while the service is being added makes this round void.
    const int round = ++m_addRound;
    m_daemon->call(this, m_groupPath, AvahiDaemon::kEntryGroupInterface, QStringLiteral("AddService"), arguments,
                   [this, round](const QDBusMessage &added) {
                       if (!isRunning() || round != m_addRound)
                           return;
                       if (added.type() != QDBusMessage::ReplyMessage) {
                           fail(AvahiDaemon::errorOf(added), added.errorMessage());
                           return;
                       }
                       m_daemon->call(this, m_groupPath, AvahiDaemon::kEntryGroupInterface, QStringLiteral("Commit"),
                                      {}, [this, round](const QDBusMessage &committed) {
                                          if (round == m_addRound && committed.type() != QDBusMessage::ReplyMessage)
                                              fail(AvahiDaemon::errorOf(committed), committed.errorMessage());
                                      });
                   });
}

void AvahiPublication::onServerStateChanged(int state)
{
    // A group still being made gets the service when it is made, under the host name then.
    if (!isRunning() || m_groupPath.isEmpty())
        return;
    if (state == AvahiDaemon::ServerRegistering || state == AvahiDaemon::ServerCollision) {
        // The host is being renamed: the service's records name the old host, so a client
        // could find but not reach it. Withdraw it and add it again once the new name stands.
        if (m_waitingForServer)
            return;
        m_waitingForServer = true;
        ++m_addRound;
        m_daemon->call(this, m_groupPath, AvahiDaemon::kEntryGroupInterface, QStringLiteral("Reset"), {},
                       [](const QDBusMessage &) {});
    } else if (state == AvahiDaemon::ServerRunning && m_waitingForServer) {
        m_waitingForServer = false;
        addService();
    }
}

void AvahiPublication::onGroupSignal(const QDBusMessage &message)
{
    if (message.member() != QLatin1String("StateChanged") || !isRunning())
        return;
    const int state = message.arguments().value(0).toInt();
    const QString text = message.arguments().value(1).toString();
    switch (state) {
    case AvahiDaemon::Registering:
        if (m_state == State::Adding)
            m_state = State::Registering;
        break;
    case AvahiDaemon::Established:
        if (m_state == State::Published)
            break;
        m_state = State::Published;
        qCDebug(lcPlatform) << "Published" << m_service.name << "on port" << m_port;
        emit published();
        break;
    case AvahiDaemon::Collision:
        fail(BonjourError::NameInUse, text);
        break;
    case AvahiDaemon::Failure:
        fail(AvahiDaemon::errorOfText(text), text);
        break;
    default:
        break;
    }
}

void AvahiPublication::onDaemonVanished(const QString &owner)
{
    // A group still being made is answered by its call, whatever happened to the daemon.
    if (!isRunning() || m_groupPath.isEmpty() || owner != m_owner)
        return;
    m_daemon->unroute(std::exchange(m_groupPath, QString())); // gone with the daemon
    fail(BonjourError::DaemonGone, QStringLiteral("the Avahi daemon went away"));
}

void AvahiPublication::fail(BonjourError error, const QString &message)
{
    if (!isRunning())
        return;
    m_state = State::Failed;
    m_daemon->release(m_groupPath, AvahiDaemon::kEntryGroupInterface);
    m_groupPath.clear();
    AvahiDaemon::logFailure(QStringLiteral("Publishing \"%1\"").arg(m_service.name), error, message);
    emit failed(error, message);
}

void AvahiPublication::stop()
{
    if (m_state == State::Stopped)
        return;
    m_state = State::Stopped;
    if (m_groupPath.isEmpty()) {
        MainThread::post(this, [this] { emit stopped(); });
        return;
    }
    // Report once the daemon has withdrawn the service, so that a new publication of the same
    // name after stopped() does not collide with this one.
    const QString path = std::exchange(m_groupPath, QString());
    m_daemon->unroute(path);
    m_daemon->call(this, path, AvahiDaemon::kEntryGroupInterface, QStringLiteral("Free"), {},
                   [this](const QDBusMessage &) { emit stopped(); });
}
