#include "players/LocalPlayerChoice.h"

#include "platform/Mpris.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <algorithm>
#include <tuple>

namespace {

const QString kSupportedUriSchemesProperty = QStringLiteral("SupportedUriSchemes");
const QString kFileScheme = QStringLiteral("file");
const QString kIdentityProperty = QStringLiteral("Identity");
// The bus daemon answers at once; the bound only keeps a wedged bus from holding the
// main thread for QtDBus's 25 s.
constexpr int kBusTimeoutMs = 2000;

QStringList mprisNames(const QDBusConnection &connection)
{
    const QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage reply = connection.call(request, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList names = reply.arguments().constFirst().toStringList();
    names.removeIf([](const QString &name) { return !name.startsWith(Mpris::kServicePrefix); });
    return names;
}

QDBusPendingCall askProperty(const QDBusConnection &connection, const QString &owner, const QString &interface,
                             const QString &name, int timeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(owner, Mpris::kObjectPath, Mpris::kPropertiesInterface,
                                                          Mpris::kGetMethod);
    message.setArguments({interface, name});
    return connection.asyncCall(message, timeoutMs);
}

std::optional<QVariant> answer(const QDBusPendingCall &call)
{
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return Mpris::demarshal(reply.arguments().constFirst());
}

bool namesAny(const QStringList &names, const QString &serviceName)
{
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString &name) { return Mpris::isInstanceName(name, serviceName); });
}

// Whether a player with these bus names and URI schemes opens local files.
bool opensLocalFiles(const QStringList &names, const QStringList &schemes)
{
    if (schemes.contains(kFileScheme))
        return true;
    // Quirk: mpv-mpris 0.7 leaves "file" out of SupportedUriSchemes (it lists only network
    // schemes), yet mpv opens local files, OpenUri of "file:///..." included. Its bus name is
    // fixed by the plugin.
    return namesAny(names, QStringLiteral("org.mpris.MediaPlayer2.mpv"));
}

} // namespace

LocalPlayerChoice::LocalPlayerChoice(const QDBusConnection &connection, int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_timeoutMs(timeoutMs > 0 ? timeoutMs : MprisPlayer::kDefaultTimeoutMs)
{
    if (!m_connection.isConnected())
        return;
    // Listening starts before the listing, so that nothing between the two is missed; what
    // the listing repeats is taken once.
    // "<prefix>*" is matched by the bus as a name space: every name under the prefix.
    m_watcher = new QDBusServiceWatcher(Mpris::kServicePrefix.chopped(1) + QLatin1Char('*'), m_connection,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &LocalPlayerChoice::nameOwnerChanged);
    // One rule for every sender: the players are not known in advance.
    m_connection.connect(QString(), Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal,
                         this, SLOT(onPropertiesChanged(QDBusMessage)));
    QStringList newOwners;
    for (const QString &name : mprisNames(m_connection)) {
        const QString owner = MprisPlayer::ownerOf(name, m_connection);
        if (!owner.isEmpty() && addName(name, owner))
            newOwners.append(owner);
    }
    // Asked of all at once, so the wait is one time-out at most.
    QList<std::tuple<QString, QDBusPendingCall, QDBusPendingCall, QDBusPendingCall>> asked;
    for (const QString &owner : std::as_const(newOwners)) {
        asked.append({owner,
                      askProperty(m_connection, owner, Mpris::kRootInterface, kSupportedUriSchemesProperty, m_timeoutMs),
                      askProperty(m_connection, owner, Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty,
                                  m_timeoutMs),
                      askProperty(m_connection, owner, Mpris::kRootInterface, kIdentityProperty, m_timeoutMs)});
    }
    for (auto &[owner, schemes, status, identity] : asked) {
        schemes.waitForFinished();
        status.waitForFinished();
        identity.waitForFinished();
        Player &player = m_players[owner];
        if (const std::optional<QVariant> value = answer(identity))
            player.identity = value->toString();
        if (const std::optional<QVariant> value = answer(schemes)) {
            player.answered = true;
            player.schemes = value->toStringList();
        }
        if (const std::optional<QVariant> value = answer(status))
            setPlaying(player, value->toString() == Mpris::kPlaybackStatusPlaying);
    }
    const QList<MprisPlayer::Instance> order = ranked();
    if (!order.isEmpty())
        m_chosenOwner = order.constFirst().owner;
}

LocalPlayerChoice::~LocalPlayerChoice() = default;

LocalPlayerChoice &LocalPlayerChoice::shared()
{
    // Never destroyed: it lives as long as the program's bus connection.
    static LocalPlayerChoice *choice =
        new LocalPlayerChoice(QDBusConnection::sessionBus(), PlayerApplications::callTimeoutMs());
    return *choice;
}

std::optional<MprisPlayer::Instance> LocalPlayerChoice::chosen() const
{
    const QList<MprisPlayer::Instance> order = ranked();
    if (order.isEmpty())
        return std::nullopt;
    return order.constFirst();
}

QList<MprisPlayer::Instance> LocalPlayerChoice::candidates() const
{
    return ranked();
}

QString LocalPlayerChoice::chosenIdentity() const
{
    const std::optional<MprisPlayer::Instance> now = chosen();
    return now ? m_players.value(now->owner).identity : QString();
}

QString LocalPlayerChoice::identityOfService(const QString &serviceName) const
{
    if (serviceName.isEmpty())
        return {};
    // The owner of the plain name is the instance bound first (MprisPlayer::instances).
    for (const Player &player : m_players) {
        if (player.names.contains(serviceName))
            return player.identity;
    }
    for (const Player &player : m_players) {
        if (namesAny(player.names, serviceName))
            return player.identity;
    }
    return {};
}

bool LocalPlayerChoice::addName(const QString &name, const QString &owner)
{
    const bool isNew = !m_players.contains(owner);
    Player &player = m_players[owner];
    if (isNew) {
        player.appeared = ++m_clock;
        player.processID = MprisPlayer::processIDOf(owner, m_connection);
    }
    if (!player.names.contains(name))
        player.names.append(name);
    return isNew;
}

void LocalPlayerChoice::nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    if (!name.startsWith(Mpris::kServicePrefix))
        return;
    if (!oldOwner.isEmpty()) {
        const auto it = m_players.find(oldOwner);
        if (it != m_players.end()) {
            it->names.removeAll(name);
            if (it->names.isEmpty())
                m_players.erase(it);
        }
    }
    if (!newOwner.isEmpty() && addName(name, newOwner))
        ask(newOwner);
    updateChoice();
}

void LocalPlayerChoice::ask(const QString &owner)
{
    auto *schemes = new QDBusPendingCallWatcher(
        askProperty(m_connection, owner, Mpris::kRootInterface, kSupportedUriSchemesProperty, m_timeoutMs), this);
    connect(schemes, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const auto it = m_players.find(owner);
        const std::optional<QVariant> value = answer(*call);
        if (it == m_players.end() || !value)
            return;
        it->answered = true;
        it->schemes = value->toStringList();
        updateChoice();
    });
    askPlaybackStatus(owner);
    askIdentity(owner);
}

void LocalPlayerChoice::askIdentity(const QString &owner)
{
    auto *identity = new QDBusPendingCallWatcher(
        askProperty(m_connection, owner, Mpris::kRootInterface, kIdentityProperty, m_timeoutMs), this);
    connect(identity, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const auto it = m_players.find(owner);
        const std::optional<QVariant> value = answer(*call);
        if (it != m_players.end() && value)
            it->identity = value->toString();
    });
}

void LocalPlayerChoice::askPlaybackStatus(const QString &owner)
{
    auto *status = new QDBusPendingCallWatcher(
        askProperty(m_connection, owner, Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty, m_timeoutMs), this);
    connect(status, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const auto it = m_players.find(owner);
        const std::optional<QVariant> value = answer(*call);
        if (it == m_players.end() || !value)
            return;
        setPlaying(*it, value->toString() == Mpris::kPlaybackStatusPlaying);
        updateChoice();
    });
}

void LocalPlayerChoice::onPropertiesChanged(const QDBusMessage &message)
{
    const auto it = m_players.find(message.service());
    const QVariantList arguments = message.arguments();
    if (it == m_players.end() || arguments.size() < 2)
        return;
    const QString interface = arguments.at(0).toString();
    const QVariantMap changed = Mpris::demarshal(arguments.at(1)).toMap();
    if (interface == Mpris::kPlayerInterface && changed.contains(Mpris::kPlaybackStatusProperty)) {
        setPlaying(*it, changed.value(Mpris::kPlaybackStatusProperty).toString() == Mpris::kPlaybackStatusPlaying);
    } else if (interface == Mpris::kPlayerInterface && changed.contains(Mpris::kMetadataProperty)) {
        // Quirk: mpv-mpris 0.7 does not announce the change to "Playing" of an mpv that
        // starts with a file, only the file's Metadata; the play state is asked then.
        askPlaybackStatus(message.service());
        return;
    } else if (interface == Mpris::kRootInterface && changed.contains(kSupportedUriSchemesProperty)) {
        it->answered = true;
        it->schemes = changed.value(kSupportedUriSchemesProperty).toStringList();
        if (changed.contains(kIdentityProperty))
            it->identity = changed.value(kIdentityProperty).toString();
    } else if (interface == Mpris::kRootInterface && changed.contains(kIdentityProperty)) {
        it->identity = changed.value(kIdentityProperty).toString();
        return;
    } else {
        return;
    }
    updateChoice();
}

void LocalPlayerChoice::setPlaying(Player &player, bool playing)
{
    if (playing && !player.playing)
        player.playingSince = ++m_clock;
    else if (!playing && player.playing)
        player.lastPlayed = ++m_clock;
    player.playing = playing;
}

QList<MprisPlayer::Instance> LocalPlayerChoice::ranked() const
{
    const QString spotify = PlayerApplications::serviceName(MusicPlayerBundleID::Spotify);
    const QString rdio = PlayerApplications::serviceName(MusicPlayerBundleID::Rdio);
    const QString self = m_connection.baseService();
    struct Ranked {
        MprisPlayer::Instance instance;
        std::tuple<bool, quint64, quint64> key; // larger comes first
    };
    QList<Ranked> list;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        const Player &player = *it;
        if (!player.answered || !opensLocalFiles(player.names, player.schemes) || it.key() == self || namesAny(player.names, spotify)
            || namesAny(player.names, rdio))
            continue;
        // The plain name over an instance name: the shortest.
        const QString busName = *std::min_element(player.names.cbegin(), player.names.cend(),
                                                  [](const QString &a, const QString &b) { return a.size() < b.size(); });
        const quint64 recency = player.playing ? player.playingSince : player.lastPlayed;
        list.append({{busName, it.key(), player.processID}, {player.playing, recency, player.appeared}});
    }
    std::sort(list.begin(), list.end(), [](const Ranked &a, const Ranked &b) { return a.key > b.key; });
    QList<MprisPlayer::Instance> order;
    for (const Ranked &entry : std::as_const(list))
        order.append(entry.instance);
    return order;
}

void LocalPlayerChoice::updateChoice()
{
    const std::optional<MprisPlayer::Instance> now = chosen();
    const QString owner = now ? now->owner : QString();
    if (owner == m_chosenOwner)
        return;
    const QString previous = std::exchange(m_chosenOwner, owner);
    qCInfo(lcPlayers) << "local player now" << (now ? now->busName : QStringLiteral("none"));
    Q_EMIT choiceChanged(previous, owner);
}
