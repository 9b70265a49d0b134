#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusMessage;

// Keeps the players a hand-over gave up from sounding beside the one that took the songs.
//
// A player given up may still start what it was sent: SMPlayer 22.7 on a loaded machine left
// OpenUri unanswered past its time-out and began the album's playlist some ten seconds after
// it was given up, while Audacious played the album. For kGuardMs from the moment another
// player took the songs, a given-up player is stopped whenever it plays what it was sent, until
// what it plays is the user's (its play button, a media key, playerctl), which is left alone
// until the guard ends. What a player plays is the user's from the moment it
// - said "Stopped" to a Stop of ours (announced it, or answered a look with it), or
// - was seen at rest on what it was sent, whoever put it there: paused (our pause of the player
//   followed, the player itself, a player that answers our Stop with "Paused"), and still paused
//   or stopped when looked at again kRestHeldMs later, its position where it was. A rest that is
//   not held is none: Celluloid 0.20 says "Paused" for a few hundred ms after it opened a song
//   while its position moves on, and mpv-mpris 0.7 says "Stopped" while it plays a file opened
//   from idle (so a player first seen "Stopped" on what it was sent is sent Stop, and its answer
//   counts as above). A player that gives no position rests by what it says alone.
// A player that says Playing without either is still starting late, and is stopped again:
// SMPlayer 22.7 loading the playlist answered a Stop 5 s late and played on without a word, so
// each stop is looked after once answered. A player that plays on through kMostStops of our
// Stops without saying "Stopped" does not heed them, and is sent no more. A paused one is left
// as it is; one that plays a song of its own plays on.
//
// One guard at a time for the whole program: a new hand-over ends it (guard() or end()), for
// the songs it sends may go to one of these players again. Main thread.
class LateStartGuard : public QObject
{
    Q_OBJECT

public:
    // Whether a player's Metadata names what it was sent: one of the songs, or the playlist file.
    using SentMatch = std::function<bool(const QVariantMap &metadata)>;

    static constexpr int kGuardMs = 30000;
    // The most Stops a player is sent here: one that has not said "Stopped" to so many does not
    // heed them.
    static constexpr int kMostStops = 3;
    // How long a guarded player may take to answer: one that starts late is a busy one
    // (SMPlayer 22.7 loading the playlist answered a Stop, and reads, 5 s late).
    static constexpr int kCallTimeoutMs = 10000;
    // How long a player seen at rest on what it was sent must stay so, unmoved, before what it
    // plays is the user's: long enough for Celluloid 0.20's moment of "Paused" on a song it
    // plays to be over or its position to have moved on, short enough that a user who plays a
    // player just after it came to rest is seldom taken for its late start.
    static constexpr int kRestHeldMs = 500;

    // Guards `players` (bus names, unique or well-known) for kGuardMs, in place of the guard in
    // force; nothing when `players` is empty. `taker`, the unique name of the player that took
    // the songs, plays on when it is among them under another name. `following`: the taker
    // became the local player in use (LocalPlayerChoice::tookLibrarySongs), and is made it
    // again when a player stopped here had become it by its late start.
    static void guard(const QDBusConnection &connection, const QStringList &players, const QString &taker, bool following,
                      SentMatch sent);
    // Ends the guard in force, if any.
    static void end();
    static bool isGuarding();

    // What stopIfPlaysWhatWasSent found, and did.
    enum class Look {
        LeftAlone,   // it plays nothing it was sent, or did not answer
        Paused,      // it is at what it was sent and says "Paused"
        SaysStopped, // it is at what it was sent and says "Stopped", taken at its word
        Stopped,     // it played what it was sent and was sent Stop
    };

    // Reads what `player` plays and stops it when it plays what `sent` matches and is not
    // paused: mpv-mpris 0.7 says "Stopped" while it plays a file opened from idle, so "Stopped"
    // is taken at its word only with `stoppedMeansStopped` (a player already sent Stop).
    // `stopping` runs just before Stop is sent; `done` once it was answered, or its time was
    // up, with what was found, unless `context` went first.
    static void stopIfPlaysWhatWasSent(const QDBusConnection &connection, const QString &player, const SentMatch &sent,
                                       bool stoppedMeansStopped, int timeoutMs, QObject *context,
                                       std::function<void(Look found)> done, std::function<void()> stopping = {});

private Q_SLOTS:
    void changed(const QDBusMessage &message);

private:
    // What a look at a player found for its rest: whether it is at what it was sent and says
    // "Paused" or "Stopped", and its position then (none when it gave none).
    struct Rest {
        bool atRest = false;
        std::optional<qint64> position;
    };

    LateStartGuard(const QDBusConnection &connection, const QStringList &players, const QString &taker, bool following,
                   SentMatch sent);
    // After `player` was stopped: the taker is followed again if the late start made `player`
    // the one followed.
    void followTakerAgain(const QString &player);

    void check(const QString &player);
    // Looks at `player`, seen paused on what it was sent, now and kRestHeldMs later: when it
    // rests both times at one position, what it plays from then on is the user's.
    void watchRest(const QString &player);
    void lookAtRest(const QString &player, std::function<void(const Rest &)> done);
    void timeIsOver();

    // The guard in force.
    static inline QPointer<LateStartGuard> s_inForce;

    QDBusConnection m_connection;
    QString m_taker;
    bool m_following = false;
    SentMatch m_sent;
    bool m_over = false;
    // The players looked at now, and whether a word came from each during the look.
    QHash<QString, bool> m_checking;
    // How many times each player was sent Stop here (counted as it goes out).
    QHash<QString, int> m_stops;
    // The players that said "Stopped" to a Stop of ours, or held a rest: what they play now is
    // the user's.
    QSet<QString> m_usersOwn;
    // The players whose rest is watched now (watchRest).
    QSet<QString> m_resting;
};
