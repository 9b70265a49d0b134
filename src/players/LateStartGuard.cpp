#include "players/LateStartGuard.h"

#include "platform/Mpris.h"
#include "platform/Scheduler.h"
#include "players/LocalPlayerChoice.h"
#include "players/PlayersLogging.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

namespace {

const QString kStopMethod = QStringLiteral("Stop");
const QString kPausedStatus = QStringLiteral("Paused");
const QString kStoppedStatus = QStringLiteral("Stopped");

// Hands the answer of `call` (an error included) to `answered`, unless `context` went first.
void whenAnswered(const QDBusPendingCall &call, QObject *context, std::function<void(const QDBusPendingCall &)> answered)
{
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         answered(*finished);
                     });
}

// Reads the Player property `property` of `player`.
QDBusPendingCall get(const QDBusConnection &connection, const QString &player, const QString &property, int timeoutMs)
{
    return QDBusConnection(connection).asyncCall(Mpris::playerPropertyGet(player, property), timeoutMs);
}

} // namespace

void LateStartGuard::guard(const QDBusConnection &connection, const QStringList &players, const QString &taker,
                           bool following, SentMatch sent)
{
    end();
    QStringList guarded = players;
    guarded.removeAll(taker);
    if (guarded.isEmpty())
        return;
    s_inForce = new LateStartGuard(connection, guarded, taker, following, std::move(sent));
}

void LateStartGuard::end()
{
    delete s_inForce.data();
}

bool LateStartGuard::isGuarding()
{
    return !s_inForce.isNull();
}

LateStartGuard::LateStartGuard(const QDBusConnection &connection, const QStringList &players, const QString &taker,
                               bool following, SentMatch sent)
    : m_connection(connection)
    , m_taker(taker)
    , m_following(following)
    , m_sent(std::move(sent))
{
    // Goes with the application object when still guarding at the end.
    setParent(QCoreApplication::instance());
    for (const QString &player : players)
        m_connection.connect(player, Mpris::kObjectPath, Mpris::kPropertiesInterface, Mpris::kPropertiesChangedSignal, this,
                             SLOT(changed(QDBusMessage)));
    Scheduler::current().schedule(kGuardMs, this, [this] { timeIsOver(); });
}

void LateStartGuard::timeIsOver()
{
    // Words that come before it goes are not looked at.
    m_over = true;
    if (s_inForce == this)
        s_inForce = nullptr;
    // Later: this runs in the clock's block.
    deleteLater();
}

void LateStartGuard::changed(const QDBusMessage &message)
{
    const std::optional<Mpris::PropertiesChange> change = Mpris::propertiesChange(message, Mpris::kPlayerInterface);
    const QVariantMap *changes = change ? &change->changed : nullptr;
    const QString player = message.service();
    if (m_over || player == m_taker)
        return;
    if (!changes || !(changes->contains(Mpris::kMetadataProperty) || changes->contains(Mpris::kPlaybackStatusProperty)))
        return;
    const QString status = changes->value(Mpris::kPlaybackStatusProperty).toString();
    // Its answer to our Stop: whatever it plays from now on, the user asked for.
    if (status == kStoppedStatus && m_stops.value(player) > 0) {
        m_usersOwn.insert(player);
        return;
    }
    // Its pause, or a stop of its own: nothing plays.
    if (!changes->contains(Mpris::kMetadataProperty) && status != Mpris::kPlaybackStatusPlaying)
        return;
    check(player);
}

void LateStartGuard::check(const QString &player)
{
    if (m_over || m_usersOwn.contains(player) || m_stops.value(player) >= kMostStops)
        return;
    // One look at a time per player: its metadata and its play state often come as two words,
    // and a look sent meanwhile would stop it twice. A word that came during the look is
    // looked at once the look is done.
    if (m_checking.contains(player)) {
        m_checking[player] = true;
        return;
    }
    m_checking.insert(player, false);
    // A player sent Stop here that says "Stopped" has stopped.
    const bool stoppedHere = m_stops.value(player) > 0;
    // Asked by the name it announced from: the unique one.
    stopIfPlaysWhatWasSent(
        m_connection, player, m_sent, stoppedHere, kCallTimeoutMs, this,
        [this, player](Look found) {
            if (found == Look::SaysStopped)
                m_usersOwn.insert(player);
            if (found == Look::Stopped)
                followTakerAgain(player);
            if (found == Look::Paused)
                watchRest(player);
            const bool again = m_checking.take(player);
            // A stop is looked after once answered: SMPlayer 22.7 still loading the playlist
            // answered one 5 s late, then played on without a word.
            if (again || found == Look::Stopped)
                check(player);
        },
        // Counted before it goes: its "Stopped" may come before its answer.
        [this, player] { ++m_stops[player]; });
}

void LateStartGuard::watchRest(const QString &player)
{
    if (m_usersOwn.contains(player) || m_resting.contains(player))
        return;
    m_resting.insert(player);
    lookAtRest(player, [this, player](const Rest &first) {
        if (!first.atRest) {
            m_resting.remove(player);
            return;
        }
        Scheduler::current().schedule(kRestHeldMs, this, [this, player, first] {
            lookAtRest(player, [this, player, first](const Rest &then) {
                m_resting.remove(player);
                if (!then.atRest || then.position != first.position)
                    return;
                qCInfo(lcPlayers).noquote() << "the player" << player
                                            << "rests on what it was sent: what it plays from now on, the user asked for";
                m_usersOwn.insert(player);
            });
        });
    });
}

void LateStartGuard::lookAtRest(const QString &player, std::function<void(const Rest &)> done)
{
    const auto read = [this, player](const QString &property) { return get(m_connection, player, property, kCallTimeoutMs); };
    whenAnswered(read(Mpris::kMetadataProperty), this, [this, player, read, done = std::move(done)](const QDBusPendingCall &metadata) {
        const std::optional<QVariant> song = Mpris::answer(metadata);
        if (!song || !m_sent(song->toMap())) {
            done({});
            return;
        }
        whenAnswered(read(Mpris::kPlaybackStatusProperty), this, [this, read, done](const QDBusPendingCall &status) {
            const std::optional<QVariant> playback = Mpris::answer(status);
            const QString state = playback ? playback->toString() : QString();
            if (state != kPausedStatus && state != kStoppedStatus) {
                done({});
                return;
            }
            // Asked after its state: a player that starts meanwhile is found to have moved on at
            // the next look.
            whenAnswered(read(Mpris::kPositionProperty), this, [done](const QDBusPendingCall &position) {
                const std::optional<QVariant> at = Mpris::answer(position);
                done({true, at ? std::optional<qint64>(at->toLongLong()) : std::nullopt});
            });
        });
    });
}

void LateStartGuard::followTakerAgain(const QString &player)
{
    if (!m_following)
        return;
    // Its start made it the player followed (the one that started playing last); stopped, it
    // would stay so, and the window would show a stopped player while the taker plays the songs.
    // A player the user started meanwhile stays followed.
    const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
    if (chosen && chosen->owner == player)
        LocalPlayerChoice::shared().tookLibrarySongs(m_taker);
}

void LateStartGuard::stopIfPlaysWhatWasSent(const QDBusConnection &connection, const QString &player, const SentMatch &sent,
                                            bool stoppedMeansStopped, int timeoutMs, QObject *context,
                                            std::function<void(Look found)> done, std::function<void()> stopping)
{
    const auto read = [connection, player, timeoutMs](const QString &property) {
        return get(connection, player, property, timeoutMs);
    };
    whenAnswered(read(Mpris::kMetadataProperty), context,
                 [connection, player, sent, stoppedMeansStopped, timeoutMs, context, read, done = std::move(done),
                  stopping = std::move(stopping)](const QDBusPendingCall &metadata) {
                     const std::optional<QVariant> song = Mpris::answer(metadata);
                     if (!song || !sent(song->toMap())) {
                         done(Look::LeftAlone);
                         return;
                     }
                     whenAnswered(read(Mpris::kPlaybackStatusProperty), context,
                                  [connection, player, stoppedMeansStopped, timeoutMs, context, done,
                                   stopping](const QDBusPendingCall &status) {
                                      const std::optional<QVariant> playback = Mpris::answer(status);
                                      const QString state = playback ? playback->toString() : QString();
                                      if (state == kPausedStatus) {
                                          done(Look::Paused);
                                          return;
                                      }
                                      if (stoppedMeansStopped && state == kStoppedStatus) {
                                          done(Look::SaysStopped);
                                          return;
                                      }
                                      qCInfo(lcPlayers).noquote() << "the player" << player << "plays what it was sent, and is stopped";
                                      if (stopping)
                                          stopping();
                                      const QDBusMessage stop = QDBusMessage::createMethodCall(
                                          player, Mpris::kObjectPath, Mpris::kPlayerInterface, kStopMethod);
                                      whenAnswered(QDBusConnection(connection).asyncCall(stop, timeoutMs), context,
                                                   [done](const QDBusPendingCall &) { done(Look::Stopped); });
                                  });
                 });
}
