#include "platform/MprisPlayerState.h"

#include "platform/Logging.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace {

const QString kGetAllMethod = QStringLiteral("GetAll");

// The states kept now, by bus and player connection. Main thread only.
QHash<QString, std::weak_ptr<MprisPlayerState>> &keptStates()
{
    static QHash<QString, std::weak_ptr<MprisPlayerState>> states;
    return states;
}

QDBusMessage playerCall(const QString &owner, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(owner, Mpris::kObjectPath, Mpris::kPropertiesInterface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

std::shared_ptr<MprisPlayerState> MprisPlayerState::of(const QDBusConnection &connection, const QString &owner,
                                                       const QString &serviceName)
{
    const QString key = connection.name() + QLatin1Char('\n') + owner;
    if (std::shared_ptr<MprisPlayerState> kept = keptStates().value(key).lock())
        return kept;
    std::shared_ptr<MprisPlayerState> state(new MprisPlayerState(connection, owner, serviceName));
    keptStates().insert(key, state);
    return state;
}

MprisPlayerState::MprisPlayerState(const QDBusConnection &connection, const QString &owner, const QString &serviceName)
    : m_connection(connection)
    , m_owner(owner)
    , m_serviceName(serviceName)
    , m_key(connection.name() + QLatin1Char('\n') + owner)
{
    m_connection.connect(m_owner, Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal,
                         this, SLOT(onPropertiesChanged(QDBusMessage)));
}

MprisPlayerState::~MprisPlayerState()
{
    m_connection.disconnect(m_owner, Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal,
                            this, SLOT(onPropertiesChanged(QDBusMessage)));
    // A new state of the same player may have been made since the last proxy let go of this one.
    if (keptStates().value(m_key).expired())
        keptStates().remove(m_key);
}

QVariant MprisPlayerState::value(const QString &interface, const QString &name) const
{
    return m_values.value(interface).value(name);
}

bool MprisPlayerState::take(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    merge(Mpris::demarshal(reply.arguments().constFirst()).toMap(), false);
    return true;
}

void MprisPlayerState::takeEach(const QVariantMap &values)
{
    merge(values, false);
}

void MprisPlayerState::merge(const QVariantMap &values, bool tell)
{
    QVariantMap &kept = m_values[Mpris::kPlayerInterface];
    QVariantMap news;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // The position moves all the time and is read when it is shown: no change to tell.
        if (it.key() != Mpris::kPositionProperty && (!kept.contains(it.key()) || kept.value(it.key()) != it.value()))
            news.insert(it.key(), it.value());
        kept.insert(it.key(), it.value());
    }
    m_known = true;
    if (tell && !news.isEmpty())
        Q_EMIT changed(Mpris::kPlayerInterface, news, {});
}

void MprisPlayerState::askWithoutWaiting()
{
    if (m_asking)
        return;
    m_asking = true;
    auto *call = new QDBusPendingCallWatcher(
        m_connection.asyncCall(playerCall(m_owner, kGetAllMethod, {Mpris::kPlayerInterface}), kAnswerTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_asking = false;
        const QDBusMessage reply = call->reply();
        if (Mpris::isTimeout(reply)) {
            qCWarning(lcPlatform) << "player" << m_serviceName << "has not answered \"GetAll\" within"
                                  << kAnswerTimeoutMs << "ms; asked again";
            askWithoutWaiting();
            return;
        }
        // Another error (the player went, or refuses): asked again when it next signals.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        // A receiver of the change may let go of the last proxy, and so of this state.
        const QPointer<MprisPlayerState> self(this);
        merge(Mpris::demarshal(reply.arguments().constFirst()).toMap(), true);
        if (self)
            Q_EMIT answered();
    });
}

void MprisPlayerState::askPlayState()
{
    if (m_askingPlayState)
        return;
    m_askingPlayState = true;
    auto *call = new QDBusPendingCallWatcher(
        m_connection.asyncCall(
            playerCall(m_owner, Mpris::kGetMethod, {Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty}),
            kAnswerTimeoutMs),
        this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_askingPlayState = false;
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant status = Mpris::demarshal(reply.arguments().constFirst());
        QVariantMap &kept = m_values[Mpris::kPlayerInterface];
        if (kept.value(Mpris::kPlaybackStatusProperty) == status)
            return;
        kept.insert(Mpris::kPlaybackStatusProperty, status);
        Q_EMIT changed(Mpris::kPlayerInterface, {{Mpris::kPlaybackStatusProperty, status}}, {});
    });
}

void MprisPlayerState::onPropertiesChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString interface = arguments.at(0).toString();
    const QVariantMap announced = Mpris::demarshal(arguments.at(1)).toMap();
    const QStringList invalidated = arguments.size() > 2 ? arguments.at(2).toStringList() : QStringList();
    QVariantMap &kept = m_values[interface];
    for (auto it = announced.begin(); it != announced.end(); ++it)
        kept.insert(it.key(), it.value());
    for (const QString &name : invalidated)
        kept.remove(name);
    // What it did not answer before is asked again now that it speaks.
    if (!m_known)
        askWithoutWaiting();
    else if (MprisPlayer::mayHidePlayStateChange(interface, announced))
        askPlayState();
    Q_EMIT changed(interface, announced, invalidated);
}
