#include "platform/MprisPlayerState.h"

#include "platform/Logging.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <cmath>
#include <memory>

namespace {

const QString kGetAllMethod = QStringLiteral("GetAll");

// The states kept now, by bus and player connection. Main thread only.
QHash<QString, std::weak_ptr<MprisPlayerState>> &keptStates()
{
    static QHash<QString, std::weak_ptr<MprisPlayerState>> states;
    return states;
}

// The values of a reply to GetAll; none for an error.
QVariantMap valuesOf(const QDBusMessage &reply)
{
    const std::optional<QVariant> values = Mpris::answer(reply);
    return values ? values->toMap() : QVariantMap();
}

// The properties an ask without waiting reads one by one, and what they answered so far.
struct ReadOneByOne {
    QVariantMap values;
    int left = 0;
    bool timedOut = false;
};

// Not a number is the same answer each time it comes (a volume some players give).
bool sameValue(const QVariant &kept, const QVariant &answer)
{
    if (kept.metaType() == QMetaType::fromType<double>() && answer.metaType() == QMetaType::fromType<double>()
        && std::isnan(kept.toDouble()) && std::isnan(answer.toDouble()))
        return true;
    return kept == answer;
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

QDBusMessage MprisPlayerState::playerCall(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_owner, Mpris::kObjectPath, Mpris::kPropertiesInterface, method);
    message.setArguments(arguments);
    return message;
}

const QStringList &MprisPlayerState::shownProperties()
{
    static const QStringList names{Mpris::kPlaybackStatusProperty, Mpris::kMetadataProperty, Mpris::kVolumeProperty};
    return names;
}

QStringList MprisPlayerState::leftToRead(const QDBusMessage &reply) const
{
    if (Mpris::isTimeout(reply))
        return {};
    const std::optional<QVariant> answer = Mpris::answer(reply);
    // Refused, whatever the error: a Properties interface made by hand may lack GetAll, and a
    // player may refuse it for one property it cannot give.
    if (!answer) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            qCInfo(lcPlatform).nospace().noquote() << "player " << m_serviceName << " answered GetAll with the error "
                                                   << Mpris::describeError(reply) << "; its state read one by one";
        return shownProperties();
    }
    const QVariantMap values = answer->toMap();
    QStringList left;
    for (const QString &name : shownProperties()) {
        if (!values.contains(name))
            left.append(name);
    }
    return left;
}

void MprisPlayerState::take(const QDBusMessage &reply, const QVariantMap &each)
{
    QVariantMap values = valuesOf(reply);
    values.insert(each);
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
        m_connection.asyncCall(playerCall(kGetAllMethod, {Mpris::kPlayerInterface}), kAnswerTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (Mpris::isTimeout(reply)) {
            qCWarning(lcPlatform) << "player" << m_serviceName << "has not answered \"GetAll\" within"
                                  << kAnswerTimeoutMs << "ms; asked again";
            m_asking = false;
            askWithoutWaiting();
            return;
        }
        const QStringList left = leftToRead(reply);
        if (left.isEmpty()) {
            takeAnswer(valuesOf(reply));
            return;
        }
        // Read one by one, all at once; the ask is answered when the last of them is.
        auto reads = std::make_shared<ReadOneByOne>();
        reads->values = valuesOf(reply);
        reads->left = int(left.size());
        for (const QString &name : left) {
            const QDBusMessage get = playerCall(Mpris::kGetMethod, {Mpris::kPlayerInterface, name});
            auto *read = new QDBusPendingCallWatcher(m_connection.asyncCall(get, kAnswerTimeoutMs), this);
            connect(read, &QDBusPendingCallWatcher::finished, this, [this, reads, name](QDBusPendingCallWatcher *read) {
                read->deleteLater();
                const QDBusMessage answered = read->reply();
                if (Mpris::isTimeout(answered))
                    reads->timedOut = true;
                else if (const std::optional<QVariant> value = Mpris::answer(answered))
                    reads->values.insert(name, *value);
                if (--reads->left > 0)
                    return;
                if (!reads->timedOut) {
                    takeAnswer(reads->values);
                    return;
                }
                qCWarning(lcPlatform) << "player" << m_serviceName << "has not answered \"Get\" within"
                                      << kAnswerTimeoutMs << "ms; its state asked again";
                m_asking = false;
                askWithoutWaiting();
            });
        }
    });
}

void MprisPlayerState::takeAnswer(const QVariantMap &values)
{
    m_asking = false;
    // A receiver of the change may let go of the last proxy, and so of this state.
    const QPointer<MprisPlayerState> self(this);
    merge(values, true);
    if (self)
        Q_EMIT answered();
}

void MprisPlayerState::askProperty(const QString &name)
{
    if (m_askingProperties.contains(name))
        return;
    m_askingProperties.insert(name);
    getProperty(name, [this, name](const std::optional<QVariant> &value) {
        const QVariantMap &kept = m_values.value(Mpris::kPlayerInterface);
        if (!value || (kept.contains(name) && sameValue(kept.value(name), *value))) {
            m_askingProperties.remove(name);
            return;
        }
        if (!kept.contains(name)) {
            m_askingProperties.remove(name);
            takeAsked(name, *value, false);
            return;
        }
        // A different answer may have crossed the player's word of the change: mpv-mpris 0.7
        // answers Get with mpv's property as it is, and announces the change only when its
        // loop reaches mpv's event of it. Asked once more: a player that announces has sent its
        // word before it answers again (one connection's messages keep their order).
        const int heard = announcements(name);
        getProperty(name, [this, name, heard, first = *value](const std::optional<QVariant> &again) {
            m_askingProperties.remove(name);
            if (announcements(name) != heard)
                return;
            const QVariant value = again.value_or(first);
            if (!sameValue(m_values.value(Mpris::kPlayerInterface).value(name), value))
                takeAsked(name, value, true);
        });
    });
}

void MprisPlayerState::getProperty(const QString &name, std::function<void(const std::optional<QVariant> &)> take)
{
    auto *call = new QDBusPendingCallWatcher(
        m_connection.asyncCall(playerCall(Mpris::kGetMethod, {Mpris::kPlayerInterface, name}), kAnswerTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [take = std::move(take)](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        take(Mpris::answer(call->reply()));
    });
}

void MprisPlayerState::takeAsked(const QString &name, const QVariant &value, bool unannounced)
{
    if (unannounced)
        m_changedUnannounced.insert(name);
    m_values[Mpris::kPlayerInterface].insert(name, value);
    Q_EMIT changed(Mpris::kPlayerInterface, {{name, value}}, {});
}

void MprisPlayerState::onPropertiesChanged(const QDBusMessage &message)
{
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message);
    if (!change)
        return;
    const QString &interface = change->interface;
    const QVariantMap &announced = change->changed;
    const QStringList &invalidated = change->invalidated;
    QVariantMap &kept = m_values[interface];
    for (auto it = announced.begin(); it != announced.end(); ++it)
        kept.insert(it.key(), it.value());
    for (const QString &name : invalidated)
        kept.remove(name);
    if (interface == Mpris::kPlayerInterface) {
        for (auto it = announced.begin(); it != announced.end(); ++it)
            ++m_announcements[it.key()];
        for (const QString &name : invalidated)
            ++m_announcements[name];
    }
    // What it did not answer before is asked again now that it speaks.
    if (!m_known)
        askWithoutWaiting();
    else if (MprisPlayer::mayHidePlayStateChange(interface, announced))
        askProperty(Mpris::kPlaybackStatusProperty);
    Q_EMIT changed(interface, announced, invalidated);
}
