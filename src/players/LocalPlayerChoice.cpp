#include "players/LocalPlayerChoice.h"

#include "platform/Mpris.h"
#include "players/PlayerApplications.h"
#include "players/PlayersLogging.h"

#include <QCoreApplication>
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

// Whether a connection with these bus names only mirrors other players.
bool mirrorsOtherPlayers(const QStringList &names)
{
    // Quirk: playerctl 2.4's daemon, playerctld, owns this name and answers as the player it
    // controls (the one in use): its state, song and commands are that player's.
    return namesAny(names, QStringLiteral("org.mpris.MediaPlayer2.playerctld"));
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
    const std::pair<Property, QString> asked[] = {
        {Schemes, kSupportedUriSchemesProperty}, {Status, Mpris::kPlaybackStatusProperty}, {Identity, kIdentityProperty}};
    QList<std::pair<QString, QList<QDBusPendingCall>>> calls;
    for (const QString &owner : std::as_const(newOwners)) {
        if (m_players.value(owner).inThisProcess)
            continue;
        QList<QDBusPendingCall> three;
        for (const auto &[property, name] : asked)
            three.append(askProperty(m_connection, owner, property == Status ? Mpris::kPlayerInterface : Mpris::kRootInterface,
                                     name, m_timeoutMs));
        calls.append({owner, three});
    }
    for (auto &[owner, three] : calls) {
        Player &player = m_players[owner];
        for (qsizetype i = 0; i < three.size(); ++i) {
            three[i].waitForFinished();
            if (const std::optional<QVariant> value = Mpris::answer(three.at(i)))
                take(player, asked[i].first, *value);
        }
    }
    // A player busy starting answers later: what did not come is asked again, and counts when
    // it comes.
    for (const QString &owner : std::as_const(newOwners))
        ask(owner, AllProperties);
    const QList<MprisPlayer::Instance> order = ranked();
    if (!order.isEmpty())
        m_chosenOwner = order.constFirst().owner;
    if (const std::optional<MprisPlayer::Instance> opener = fileOpener())
        m_openerOwner = opener->owner;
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

std::optional<MprisPlayer::Instance> LocalPlayerChoice::fileOpener() const
{
    for (const MprisPlayer::Instance &instance : ranked()) {
        const Player player = m_players.value(instance.owner);
        if (opensLocalFiles(player.names, player.schemes))
            return instance;
    }
    return std::nullopt;
}

QList<MprisPlayer::Instance> LocalPlayerChoice::candidates() const
{
    return ranked();
}

QList<MprisPlayer::Instance> LocalPlayerChoice::fileOpeners() const
{
    QList<MprisPlayer::Instance> openers = ranked();
    openers.removeIf([this](const MprisPlayer::Instance &instance) {
        const Player player = m_players.value(instance.owner);
        return !opensLocalFiles(player.names, player.schemes);
    });
    return openers;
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
        // Qt WebEngine 6.4 offers a page that plays sound (Pandora's) as
        // "org.mpris.MediaPlayer2.chromium.instance<pid>" on a connection of its own, and it
        // answers on this program's main thread: a call from here would wait out its time-out.
        player.inThisProcess =
            owner == m_connection.baseService() || player.processID == QCoreApplication::applicationPid();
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
    // A new player is asked for everything; one that takes another name, for what it has not
    // told yet.
    if (!newOwner.isEmpty())
        ask(newOwner, addName(name, newOwner) ? int(AllProperties) : m_players.value(newOwner).told ^ AllProperties);
    updateChoice();
}

void LocalPlayerChoice::ask(const QString &owner, int properties)
{
    const auto it = m_players.find(owner);
    if (it == m_players.end() || it->inThisProcess)
        return;
    const std::pair<Property, QString> all[] = {
        {Schemes, kSupportedUriSchemesProperty}, {Status, Mpris::kPlaybackStatusProperty}, {Identity, kIdentityProperty}};
    for (const auto &[property, name] : all) {
        if (!(properties & property) || (it->told & property) || (it->asking & property))
            continue;
        it->asking |= property;
        auto *call = new QDBusPendingCallWatcher(
            askProperty(m_connection, owner, property == Status ? Mpris::kPlayerInterface : Mpris::kRootInterface,
                        name, kAnswerTimeoutMs),
            this);
        connect(call, &QDBusPendingCallWatcher::finished, this,
                [this, owner, property](QDBusPendingCallWatcher *call) {
                    call->deleteLater();
                    const auto it = m_players.find(owner);
                    if (it == m_players.end())
                        return;
                    it->asking &= ~property;
                    // Not told: asked again at the player's next signal or change of name.
                    const std::optional<QVariant> value = Mpris::answer(*call);
                    if (!value)
                        return;
                    take(*it, property, *value);
                    updateChoice();
                });
    }
}

void LocalPlayerChoice::take(Player &player, Property property, const QVariant &value)
{
    player.told |= property;
    switch (property) {
    case Schemes:
        player.schemes = value.toStringList();
        break;
    case Status:
        setPlaying(player, value.toString() == Mpris::kPlaybackStatusPlaying);
        break;
    case Identity:
        player.identity = value.toString();
        break;
    case AllProperties:
        break;
    }
}

void LocalPlayerChoice::onPropertiesChanged(const QDBusMessage &message)
{
    const auto it = m_players.find(message.service());
    if (it == m_players.end())
        return;
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message);
    if (!change)
        return;
    const QString &interface = change->interface;
    const QVariantMap &changed = change->changed;
    bool update = false;
    if (interface == Mpris::kPlayerInterface && changed.contains(Mpris::kPlaybackStatusProperty)) {
        take(*it, Status, changed.value(Mpris::kPlaybackStatusProperty));
        update = true;
    } else if (MprisPlayer::mayHidePlayStateChange(interface, changed)) {
        // The play state is asked then, also when an answer is still on its way (it may tell
        // the state before the change).
        it->told &= ~Status;
        it->asking &= ~Status;
    }
    if (interface == Mpris::kRootInterface && changed.contains(kSupportedUriSchemesProperty)) {
        take(*it, Schemes, changed.value(kSupportedUriSchemesProperty));
        update = true;
    }
    if (interface == Mpris::kRootInterface && changed.contains(kIdentityProperty))
        take(*it, Identity, changed.value(kIdentityProperty));
    // A player that speaks is asked for what it has not told yet (it may have been too busy
    // starting to answer before).
    ask(message.service(), it->told ^ AllProperties);
    if (update)
        updateChoice();
}

void LocalPlayerChoice::setPlaying(Player &player, bool playing)
{
    if (playing && !player.playing)
        player.playingSince = ++m_clock;
    player.playing = playing;
}

void LocalPlayerChoice::tookLibrarySongs(const QString &owner)
{
    const auto it = m_players.find(owner);
    if (it == m_players.end())
        return;
    // It is followed as if it had just started to play: whatever it says of its play state.
    it->playingSince = ++m_clock;
    updateChoice();
}

QList<MprisPlayer::Instance> LocalPlayerChoice::ranked() const
{
    const QString spotify = PlayerApplications::serviceName(MusicPlayerBundleID::Spotify);
    const QString rdio = PlayerApplications::serviceName(MusicPlayerBundleID::Rdio);
    struct Ranked {
        MprisPlayer::Instance instance;
        std::tuple<quint64, quint64> key; // larger comes first
    };
    QList<Ranked> list;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        const Player &player = *it;
        if (player.inThisProcess || mirrorsOtherPlayers(player.names) || namesAny(player.names, spotify)
            || namesAny(player.names, rdio))
            continue;
        // The plain name over an instance name: the shortest.
        const QString busName = *std::min_element(player.names.cbegin(), player.names.cend(),
                                                  [](const QString &a, const QString &b) { return a.size() < b.size(); });
        // Whether it still plays does not count: a pause of the player followed (made here
        // too) hands control to no other player that plays on.
        list.append({{busName, it.key(), player.processID}, {player.playingSince, player.appeared}});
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
    if (owner != m_chosenOwner) {
        const QString previous = std::exchange(m_chosenOwner, owner);
        qCInfo(lcPlayers) << "local player now" << (now ? now->busName : QStringLiteral("none"));
        Q_EMIT choiceChanged(previous, owner);
    }
    const std::optional<MprisPlayer::Instance> opener = fileOpener();
    const QString openerOwner = opener ? opener->owner : QString();
    if (openerOwner != m_openerOwner) {
        const QString previous = std::exchange(m_openerOwner, openerOwner);
        qCInfo(lcPlayers) << "library songs now go to" << (opener ? opener->busName : QStringLiteral("none"));
        Q_EMIT fileOpenerChanged(previous, openerOwner);
    }
}
