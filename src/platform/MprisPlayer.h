#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class MprisPlayerState;

// One scripted player application, reached over MPRIS 2 on the session bus.
//
// Binding: at construction the proxy chooses one running instance of the player
// `serviceName` (instances(): the owner of that name or of one of its instance names), asks
// the bus for that connection's process id, and from then on talks to that one connection
// (its unique name), never to whoever owns the name later. A player that quits therefore
// leaves the proxy bound to nobody: calls fail at once and reads give nothing, until the
// owner replaces the proxy (the playback controller notices the new process id).
//
// Calls: every read is a blocking call with a short time-out (kDefaultTimeoutMs unless
// given), made because the player operations the system builds on are synchronous reads;
// QtDBus's own 25-second default is never used. A read that times out marks the player
// unresponsive for kUnresponsiveRetryMs: during that time every proxy bound to the same
// connection answers reads with nothing at once instead of waiting again, so a hung player
// costs the interface one time-out, not one per property. Commands and property writes are
// sent without waiting for an answer; D-Bus keeps their order relative to later reads.
//
// Cache: every value read, or announced through PropertiesChanged, is kept per interface;
// cachedProperty() answers from it without a call. Once the player's state is kept (below),
// that state is the only cache: cachedProperty() answers from it alone, and a value read is not
// kept. The proxy listens to PropertiesChanged, Seeked and the owner changes of its bus name
// only once something connects to the matching signal (the many short-lived proxies of the
// backends add no match rules to the bus). Position is never announced by MPRIS players, so
// positionMicroseconds() always asks; a jump of the position (the user seeking) comes as
// Seeked.
//
// The followed player's state (keepPlayerState): a proxy that shows what a player plays keeps
// the properties of its Player interface current, so that reading them never waits: it listens
// to PropertiesChanged and asks for them all at once (GetAll), through the state the proxies of
// one player share (MprisPlayerState); those a player leaves out of its answer, or all of them
// when it refuses GetAll, are read one by one (Get). A player may be slow to answer for seconds
// (stopped, or busy: mpv-mpris answers each read through mpv's core, which takes 250-350 ms per
// read, and longer on a loaded machine, while mpv opens a file). So a read of it is never given
// up for good: an ask without an answer in the time-out goes on without waiting and is made
// again when the player next signals; the answer counts whenever it comes, and stateAnswered()
// tells that it came.
//
// Thread: main thread only (blocking calls there are bounded by the time-out).
// Signals arrive on the main thread, after the cache has been updated.
class MprisPlayer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 500;
    static constexpr int kUnresponsiveRetryMs = 3000;

    // One running instance of a player: the bus name it owns, its connection's unique name
    // and that connection's process id.
    struct Instance {
        QString busName;
        QString owner;
        qint32 processID = 0;
    };

    explicit MprisPlayer(const QString &serviceName, int timeoutMs = kDefaultTimeoutMs,
                         const QDBusConnection &connection = QDBusConnection::sessionBus(),
                         QObject *parent = nullptr);

    // Bound to `instance` as chosen by the caller (a player followed by its own rules); an
    // instance with no owner leaves the proxy bound to nobody.
    MprisPlayer(const Instance &instance, int timeoutMs = kDefaultTimeoutMs,
                const QDBusConnection &connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    QString serviceName() const { return m_serviceName; }
    // The bus name of the chosen instance: serviceName() or one of its instance names; empty
    // when none ran.
    QString busName() const { return m_busName; }
    // Unique bus name of the bound connection; empty when the name had no owner.
    QString ownerName() const { return m_ownerName; }
    // Process id of the bound connection, 0 when the name had no owner.
    qint32 processID() const { return m_processID; }
    bool isBound() const { return !m_ownerName.isEmpty(); }
    int timeoutMs() const { return m_timeoutMs; }
    // False while the bound player is marked unresponsive after a time-out.
    bool isResponsive() const;

    // Reads one property; an invalid QVariant when the player does not answer in time,
    // has no such property, or is not bound.
    QVariant readProperty(const QString &interface, const QString &name);
    QVariant cachedProperty(const QString &interface, const QString &name) const;
    // Writes a property without waiting for the answer.
    void writeProperty(const QString &interface, const QString &name, const QVariant &value);

    // Calls a method and waits (bounded) for its answer: the demarshalled reply arguments,
    // or nothing on failure.
    std::optional<QVariantList> call(const QString &interface, const QString &method,
                                     const QVariantList &arguments = {});
    // Sends a method call without waiting for it here: the answer (or the error, a time-out
    // after `timeoutMs` included) comes to the returned call, for a QDBusPendingCallWatcher.
    // Not bound: a call that has failed already.
    QDBusPendingCall asyncCall(const QString &interface, const QString &method, const QVariantList &arguments,
                               int timeoutMs);
    // Sends a method call without waiting.
    void send(const QString &interface, const QString &method, const QVariantList &arguments = {});

    // Player shortcuts.
    QVariantMap metadata();                      // Player.Metadata, empty when none
    std::optional<qint64> positionMicroseconds(); // Player.Position, asked every time

    // Keeps the player's properties current from now on (see above); their values are then read
    // with cachedProperty(), which never waits, and propertiesChanged() tells their changes, as
    // the kept state took them. While the Player interface's are not known, a call asks for
    // them: it waits up to the time-out for each call (GetAll, then a Get of each shown
    // property it left out: MprisPlayerState::leftToRead), as the caller shows them at once,
    // unless the player is marked unresponsive, and leaves the ask going on without waiting
    // when a call got no answer. A later read that times out (a Position) has them asked again
    // the same way. Answers whether they are known now. Not bound: nothing is kept, false.
    bool keepPlayerState();
    bool keepsPlayerState() const { return m_state != nullptr; }
    // The player has answered an ask of its state (every property it has is kept).
    bool knowsPlayerState() const;
    // Asks the player once more for the property `name` of its Player interface, without
    // waiting: the kept state takes the answer, and propertiesChanged() tells it when it
    // differs from the value kept. Without a kept state nothing is asked (a read asks anyway).
    void askPlayerProperty(const QString &name);
    // From the kept state: how many times the player announced the Player property `name`
    // itself, and whether an asked value of it showed a change it never announced
    // (MprisPlayerState::announcements, changedUnannounced). Without a kept state 0 and false.
    int playerPropertyAnnouncements(const QString &name) const;
    bool playerPropertyChangedUnannounced(const QString &name) const;

    // Quirk: mpv-mpris 0.7 does not announce the change to "Playing" of an mpv that starts
    // with a file (nor of one that goes on to the next file), only the file's Metadata. True
    // for such a change: Metadata announced without PlaybackStatus, which may hide a change of
    // the play state; the state is then asked.
    static bool mayHidePlayStateChange(const QString &interface, const QVariantMap &changed);

    // The running instances of the player `serviceName`: the owners of that name and of its
    // instance names (Mpris::isInstanceName), one per connection, none of this program's own
    // process (the sound of a page it shows, which the web engine offers as a player), in the
    // order they are chosen: the plain name first; else those whose PlaybackStatus is
    // "Playing"; else the rest; within each, the lowest process id first. The states are
    // asked (all at once, each bounded by `timeoutMs`) only when more than one instance runs
    // and none owns the plain name.
    static QList<Instance> instances(const QString &serviceName, int timeoutMs = kDefaultTimeoutMs,
                                     const QDBusConnection &connection = QDBusConnection::sessionBus());
    // The bus names of the running instances, in no order; only lists the bus.
    static QStringList instanceNames(const QString &serviceName,
                                     const QDBusConnection &connection = QDBusConnection::sessionBus());

    // Owner and process id of a bus name, asked of the bus itself; empty / 0 when unowned.
    static QString ownerOf(const QString &serviceName,
                           const QDBusConnection &connection = QDBusConnection::sessionBus());
    static qint32 processIDOf(const QString &serviceName,
                              const QDBusConnection &connection = QDBusConnection::sessionBus());

Q_SIGNALS:
    // PropertiesChanged of the bound player, values demarshalled; emitted after the cache
    // took the new values.
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated);
    // Player.Seeked of the bound player: the position jumped to `positionMicroseconds`.
    void seeked(qint64 positionMicroseconds);
    // The bound connection no longer owns the bus name it was chosen under (the player quit,
    // or handed the name on), or has left the bus. Emitted at most twice: when the name is
    // given up, and when the connection leaves the bus after (a player that quits commonly
    // does both at once); a receiver asks the bus what is left.
    void ownerLost();
    // A kept state came from an ask that had to go on without waiting (the player answered
    // late, after a time-out or a silence): emitted after the cache took the answer and
    // propertiesChanged() told what it changed. What was shown as not known can be shown now.
    void stateAnswered();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);
    void onSeeked(const QDBusMessage &message);
    void onNameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    QDBusMessage blockingCall(const QDBusMessage &message);
    QDBusMessage methodCall(const QString &interface, const QString &method,
                            const QVariantList &arguments) const;
    void listenForChanges();

    QString m_serviceName;
    QString m_busName;
    QString m_ownerName;
    qint32 m_processID = 0;
    int m_timeoutMs;
    QDBusConnection m_connection;
    QHash<QString, QVariantMap> m_cache; // interface -> property -> value
    bool m_listening = false;
    bool m_listeningForSeeks = false;
    bool m_watchingOwner = false;
    bool m_busNameLost = false;
    // The kept state (keepPlayerState), shared with the other proxies of the player.
    std::shared_ptr<MprisPlayerState> m_state;
};
