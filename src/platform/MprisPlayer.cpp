#include "platform/MprisPlayer.h"

#include "platform/Logging.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayerState.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QSet>
#include <algorithm>
#include <tuple>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
// The bus daemon itself answers these; the bound is only there so that a wedged bus cannot
// hold the interface for QtDBus's default 25 s either.
constexpr int kBusTimeoutMs = 2000;

// Connections (unique names) that timed out lately, with the time (on the scheduler's
// monotonic clock) until which they count as unresponsive. Shared by every proxy, since the
// controller builds a fresh backend, and so a fresh proxy, for many of its reads.
struct UnresponsiveRegistry {
    QMutex mutex;
    QHash<QString, qint64> until;

    bool isUnresponsive(const QString &owner)
    {
        QMutexLocker locker(&mutex);
        const auto it = until.constFind(owner);
        if (it == until.constEnd())
            return false;
        if (Scheduler::current().nowMs() < *it)
            return true;
        until.erase(it);
        return false;
    }
    void mark(const QString &owner, int forMs)
    {
        QMutexLocker locker(&mutex);
        until.insert(owner, Scheduler::current().nowMs() + forMs);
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

QDBusMessage busCall(const QDBusConnection &connection, const QString &method, const QVariantList &arguments = {},
                     int timeoutMs = kBusTimeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, method);
    message.setArguments(arguments);
    return connection.call(message, QDBus::Block, timeoutMs);
}

QString ownerOfName(const QString &serviceName, const QDBusConnection &connection, int timeoutMs)
{
    if (!connection.isConnected() || serviceName.isEmpty())
        return {};
    const QDBusMessage reply = busCall(connection, QStringLiteral("GetNameOwner"), {serviceName}, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

QStringList namesOfInstances(const QString &serviceName, const QDBusConnection &connection, int timeoutMs)
{
    if (!connection.isConnected() || serviceName.isEmpty())
        return {};
    const QDBusMessage reply = busCall(connection, QStringLiteral("ListNames"), {}, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList names = reply.arguments().constFirst().toStringList();
    names.removeIf([&](const QString &name) { return !Mpris::isInstanceName(name, serviceName); });
    return names;
}

qint32 processIDOfName(const QString &serviceName, const QDBusConnection &connection, int timeoutMs)
{
    if (!connection.isConnected() || serviceName.isEmpty())
        return 0;
    const QDBusMessage reply =
        busCall(connection, QStringLiteral("GetConnectionUnixProcessID"), {serviceName}, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return qint32(reply.arguments().constFirst().toUInt());
}

const QString kGetAllMethod = QStringLiteral("GetAll");

} // namespace

MprisPlayer::MprisPlayer(const QString &serviceName, int timeoutMs, const QDBusConnection &connection,
                         QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs)
    , m_connection(connection)
{
    const QList<Instance> running = instances(serviceName, m_timeoutMs, m_connection);
    if (running.isEmpty())
        return;
    m_busName = running.constFirst().busName;
    m_ownerName = running.constFirst().owner;
    m_processID = running.constFirst().processID;
}

MprisPlayer::MprisPlayer(const Instance &instance, int timeoutMs, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_serviceName(instance.busName)
    , m_busName(instance.owner.isEmpty() ? QString() : instance.busName)
    , m_ownerName(instance.owner)
    , m_processID(instance.owner.isEmpty() ? 0 : instance.processID)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs)
    , m_connection(connection)
{
}

void MprisPlayer::connectNotify(const QMetaMethod &signal)
{
    if (!isBound())
        return;
    if (signal == QMetaMethod::fromSignal(&MprisPlayer::propertiesChanged)) {
        listenForChanges();
    } else if (!m_listeningForSeeks && signal == QMetaMethod::fromSignal(&MprisPlayer::seeked)) {
        m_listeningForSeeks = m_connection.connect(m_ownerName, Mpris::kObjectPath, Mpris::kPlayerInterface,
                                                   Mpris::kSeekedSignal, this, SLOT(onSeeked(QDBusMessage)));
    } else if (!m_watchingOwner && signal == QMetaMethod::fromSignal(&MprisPlayer::ownerLost)) {
        // The bus tells of every change of the name's owner; what matters is the bound
        // connection giving it up, and the connection leaving the bus: a player that owns an
        // instance name as well (VLC 3.0 owns "org.mpris.MediaPlayer2.vlc" and
        // "...vlc.instance<pid>") may give them up in either order before it goes.
        auto *watcher = new QDBusServiceWatcher(m_busName, m_connection, QDBusServiceWatcher::WatchForOwnerChange,
                                                this);
        watcher->addWatchedService(m_ownerName);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &MprisPlayer::onNameOwnerChanged);
        m_watchingOwner = true;
    }
}

void MprisPlayer::listenForChanges()
{
    // A kept state tells the changes itself.
    if (m_listening || m_state || !isBound())
        return;
    m_listening = m_connection.connect(m_ownerName, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                       Mpris::kPropertiesChangedSignal, this, SLOT(onPropertiesChanged(QDBusMessage)));
}

QString MprisPlayer::ownerOf(const QString &serviceName, const QDBusConnection &connection)
{
    return ownerOfName(serviceName, connection, kBusTimeoutMs);
}

QStringList MprisPlayer::instanceNames(const QString &serviceName, const QDBusConnection &connection)
{
    return namesOfInstances(serviceName, connection, kBusTimeoutMs);
}

QList<MprisPlayer::Instance> MprisPlayer::instances(const QString &serviceName, int timeoutMs,
                                                    const QDBusConnection &connection)
{
    // A caller that gives its player longer than the bus's own bound gives the bus as long: a
    // bus late on a loaded machine would otherwise read as "no player running".
    const int busTimeoutMs = std::max(kBusTimeoutMs, timeoutMs);
    QStringList names = namesOfInstances(serviceName, connection, busTimeoutMs);
    // The plain name first, so that a connection owning it and an instance name as well is
    // listed under the plain one.
    std::stable_partition(names.begin(), names.end(), [&](const QString &name) { return name == serviceName; });
    QList<Instance> running;
    bool plainNameRuns = false;
    for (const QString &name : std::as_const(names)) {
        const QString owner = ownerOfName(name, connection, busTimeoutMs);
        // Gone since the listing, or a second name of a connection already listed.
        if (owner.isEmpty()
            || std::any_of(running.cbegin(), running.cend(), [&](const Instance &i) { return i.owner == owner; }))
            continue;
        const qint32 processID = processIDOfName(owner, connection, busTimeoutMs);
        // This program's own process is no player of the user's: the web engine offers a page
        // that plays sound as "<name>.instance<pid>", and would answer a call from this thread
        // only after its time-out.
        if (processID == QCoreApplication::applicationPid())
            continue;
        running.append({name, owner, processID});
        plainNameRuns = plainNameRuns || name == serviceName;
    }
    QSet<QString> playing;
    if (running.size() > 1 && !plainNameRuns) {
        // Asked of every instance at once, so that the wait is one time-out at most.
        QList<std::pair<QString, QDBusPendingCall>> asked;
        for (const Instance &instance : std::as_const(running)) {
            if (unresponsive().isUnresponsive(instance.owner))
                continue;
            asked.append({instance.owner,
                          connection.asyncCall(Mpris::playerPropertyGet(instance.owner, Mpris::kPlaybackStatusProperty), timeoutMs)});
        }
        for (auto &[owner, call] : asked) {
            call.waitForFinished();
            const QDBusMessage reply = call.reply();
            if (Mpris::isTimeout(reply))
                unresponsive().mark(owner, kUnresponsiveRetryMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && Mpris::demarshal(reply.arguments().constFirst()).toString() == Mpris::kPlaybackStatusPlaying)
                playing.insert(owner);
        }
    }
    const auto rank = [&](const Instance &instance) {
        return std::make_tuple(instance.busName != serviceName, !playing.contains(instance.owner), instance.processID);
    };
    std::sort(running.begin(), running.end(),
              [&](const Instance &a, const Instance &b) { return rank(a) < rank(b); });
    return running;
}

qint32 MprisPlayer::processIDOf(const QString &serviceName, const QDBusConnection &connection)
{
    return processIDOfName(serviceName, connection, kBusTimeoutMs);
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
    if (Mpris::isTimeout(reply)) {
        qCWarning(lcPlatform).nospace() << "player " << m_serviceName << " did not answer " << message.member()
                                        << " within " << m_timeoutMs << " ms"
                                        << (m_state ? "; asked again without waiting" : "");
        unresponsive().mark(m_ownerName, kUnresponsiveRetryMs);
        // What is shown of a followed player is not given up: its whole state is asked again,
        // and taken when the player gets to it.
        if (m_state)
            m_state->askWithoutWaiting();
    }
    return reply;
}

QVariant MprisPlayer::readProperty(const QString &interface, const QString &name)
{
    const QDBusMessage reply = blockingCall(methodCall(Mpris::kPropertiesInterface, Mpris::kGetMethod,
                                                       {interface, name}));
    const std::optional<QVariant> value = Mpris::answer(reply);
    if (!value)
        return {};
    // A kept state is the only cache: a value read in passing is not kept beside it.
    if (!m_state)
        m_cache[interface].insert(name, *value);
    return *value;
}

QVariant MprisPlayer::cachedProperty(const QString &interface, const QString &name) const
{
    if (m_state)
        return m_state->value(interface, name);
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

QDBusPendingCall MprisPlayer::asyncCall(const QString &interface, const QString &method,
                                        const QVariantList &arguments, int timeoutMs)
{
    if (!isBound())
        return QDBusPendingCall::fromError(QDBusError(QDBusError::ServiceUnknown, QStringLiteral("player not running")));
    return m_connection.asyncCall(methodCall(interface, method, arguments), timeoutMs);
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
    return Mpris::microseconds({{Mpris::kPositionProperty, value}}, Mpris::kPositionProperty);
}

bool MprisPlayer::keepPlayerState()
{
    if (!isBound())
        return false;
    if (!m_state) {
        m_state = MprisPlayerState::of(m_connection, m_ownerName, m_serviceName);
        m_cache.clear();
        // The state's signal in place of this proxy's own: one change, told once, after every
        // proxy of the player can read it.
        if (m_listening) {
            m_connection.disconnect(m_ownerName, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                    Mpris::kPropertiesChangedSignal, this, SLOT(onPropertiesChanged(QDBusMessage)));
            m_listening = false;
        }
        connect(m_state.get(), &MprisPlayerState::changed, this,
                [this](const QString &interface, const QVariantMap &changed, const QStringList &invalidated) {
                    // A player that speaks is alive again.
                    unresponsive().clear(m_ownerName);
                    Q_EMIT propertiesChanged(interface, changed, invalidated);
                });
        connect(m_state.get(), &MprisPlayerState::answered, this, [this] {
            unresponsive().clear(m_ownerName);
            Q_EMIT stateAnswered();
        });
    }
    if (m_state->isKnown())
        return true;
    // Asked already, without waiting: the answer comes when the player gets to it.
    if (m_state->isAsking())
        return false;
    // Waiting is worth it only for a player that answers.
    if (!isResponsive()) {
        m_state->askWithoutWaiting();
        return false;
    }
    const QDBusMessage reply =
        blockingCall(methodCall(Mpris::kPropertiesInterface, kGetAllMethod, {Mpris::kPlayerInterface}));
    // The blocking call asked again without waiting when it timed out, here and below.
    if (Mpris::isTimeout(reply))
        return false;
    QVariantMap each;
    for (const QString &name : m_state->leftToRead(reply)) {
        const QDBusMessage answer =
            blockingCall(methodCall(Mpris::kPropertiesInterface, Mpris::kGetMethod, {Mpris::kPlayerInterface, name}));
        if (Mpris::isTimeout(answer))
            return false;
        if (const std::optional<QVariant> value = Mpris::answer(answer))
            each.insert(name, *value);
    }
    m_state->take(reply, each);
    return true;
}

void MprisPlayer::askPlayerProperty(const QString &name)
{
    if (m_state)
        m_state->askProperty(name);
}

int MprisPlayer::playerPropertyAnnouncements(const QString &name) const
{
    return m_state ? m_state->announcements(name) : 0;
}

bool MprisPlayer::playerPropertyChangedUnannounced(const QString &name) const
{
    return m_state && m_state->changedUnannounced(name);
}

bool MprisPlayer::knowsPlayerState() const
{
    return m_state && m_state->isKnown();
}

bool MprisPlayer::mayHidePlayStateChange(const QString &interface, const QVariantMap &changed)
{
    return interface == Mpris::kPlayerInterface && changed.contains(Mpris::kMetadataProperty)
        && !changed.contains(Mpris::kPlaybackStatusProperty);
}

void MprisPlayer::onPropertiesChanged(const QDBusMessage &message)
{
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message);
    if (!change)
        return;
    // A player that speaks is alive again.
    unresponsive().clear(m_ownerName);
    const QString &interface = change->interface;
    const QVariantMap &changed = change->changed;
    const QStringList &invalidated = change->invalidated;
    QVariantMap &cache = m_cache[interface];
    for (auto it = changed.begin(); it != changed.end(); ++it)
        cache.insert(it.key(), it.value());
    for (const QString &name : invalidated)
        cache.remove(name);
    Q_EMIT propertiesChanged(interface, changed, invalidated);
}

void MprisPlayer::onSeeked(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.isEmpty())
        return;
    unresponsive().clear(m_ownerName);
    // What it did not answer before is asked again now that it speaks.
    if (m_state && !m_state->isKnown())
        m_state->askWithoutWaiting();
    const std::optional<qint64> position = Mpris::microseconds(
        {{Mpris::kPositionProperty, Mpris::demarshal(arguments.constFirst())}}, Mpris::kPositionProperty);
    if (position)
        Q_EMIT seeked(*position);
}

void MprisPlayer::onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &)
{
    if ((name != m_busName && name != m_ownerName) || oldOwner != m_ownerName || !m_watchingOwner)
        return;
    // The connection leaving is the last word: the watcher goes then. Its bus name given up
    // first is told too, once.
    if (name == m_busName) {
        if (m_busNameLost)
            return;
        m_busNameLost = true;
    } else if (auto *watcher = qobject_cast<QDBusServiceWatcher *>(sender())) {
        m_watchingOwner = false;
        watcher->deleteLater();
    }
    // Announced once the watcher has finished its own signals: a receiver commonly lets go of
    // this player, and the watcher (its child) goes with it, which Qt does not survive in the
    // middle of the watcher's emission.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT ownerLost(); }, Qt::QueuedConnection);
}
