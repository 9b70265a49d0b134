#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QDBusMessage;

// The properties of one MPRIS player (one connection on one bus), kept current for every proxy
// that shows it (MprisPlayer::keepPlayerState): shared, one per player, made by the first proxy
// that keeps it and gone with the last. Each signal of the player is taken once, and every
// proxy is told of it only after the values took it, so that the proxies of one player (the
// notifier's, the backend's in control) never read two different states of it.
//
// Values: every property announced through PropertiesChanged, per interface, and those of the
// Player interface as a whole once an ask has been answered (isKnown()). This state is the only
// cache of the player's properties its proxies keep (MprisPlayer::cachedProperty).
//
// Asking: the Player interface's properties are asked all at once (GetAll); those the answer
// leaves out (GDBus leaves out each property whose getter fails), or all of them when GetAll is
// refused with any error (a Properties interface made by hand may lack it), are read one by one
// (Get) before the ask counts as answered: leftToRead() decides which, for the ask the caller
// waits for (MprisPlayer::keepPlayerState, then take()) and the one without waiting alike. An
// ask that is not answered in time goes on without waiting (askWithoutWaiting,
// kAnswerTimeoutMs, sent again each time that passes, a read one by one that times out
// included), and is made again when the player next signals; its answer counts whenever it
// comes: the values take it, changed() tells what it changed (the position aside), then
// answered(). A change that may hide one of the play state (MprisPlayer::mayHidePlayStateChange)
// has the play state asked, and told when it changed; askProperty() asks any other property
// once more the same way.
//
// Main thread only.
class MprisPlayerState : public QObject
{
    Q_OBJECT
public:
    // How long an ask without waiting is given before it is sent again (QtDBus's own bound).
    static constexpr int kAnswerTimeoutMs = 25000;

    // The state of the player `owner` (a unique bus name) on `connection`, shared with every
    // proxy that keeps it; `serviceName` names the player in the log.
    static std::shared_ptr<MprisPlayerState> of(const QDBusConnection &connection, const QString &owner,
                                                const QString &serviceName);
    ~MprisPlayerState() override;

    bool isKnown() const { return m_known; }
    bool isAsking() const { return m_asking; }
    QVariant value(const QString &interface, const QString &name) const;

    // The Player interface's properties shown from a kept state: the play state, the song and
    // the volume. The position is asked each time it is shown.
    static const QStringList &shownProperties();
    // Which of the shown properties the reply `reply` to a GetAll of the Player interface
    // leaves to be read one by one (Get): those it leaves out, or all of them when it is an
    // error (which the log names). None for a time-out (Mpris::isTimeout): the player is busy,
    // and asked again as a whole.
    QStringList leftToRead(const QDBusMessage &reply) const;

    // Takes what the caller waited for: the reply to GetAll (an answer, or an error other than a
    // time-out) and `each`, the answers of the properties it left to read one by one (those
    // that got none are left out). The state is known from then on; nothing is told (the
    // caller reads it at once).
    void take(const QDBusMessage &reply, const QVariantMap &each);
    // Asks for the Player interface's properties without waiting, unless an ask is on its way.
    void askWithoutWaiting();
    // Asks the player once more for the property `name` of its Player interface, without
    // waiting, unless it is asked already: its answer is kept, and told when it differs from
    // the value kept. A different answer is asked once more before it is taken: a word of the
    // change that came meanwhile has taken it already. An error or a time-out changes nothing.
    void askProperty(const QString &name);

    // How many times the player itself announced the Player property `name` (PropertiesChanged,
    // as a value or as invalidated) since this state is kept; an asked answer counts no time.
    int announcements(const QString &name) const { return m_announcements.value(name); }
    // Whether a value of `name` asked once more (askProperty) differed from the one kept, and the
    // player had not announced it by the time it answered the next ask either: the
    // player changed it and said nothing of it.
    bool changedUnannounced(const QString &name) const { return m_changedUnannounced.contains(name); }

Q_SIGNALS:
    // Properties the player announced, or whose asked value differs from the one kept; emitted
    // after the values took them.
    void changed(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    // An ask without waiting was answered: emitted after changed().
    void answered();

private Q_SLOTS:
    void onPropertiesChanged(const QDBusMessage &message);

private:
    MprisPlayerState(const QDBusConnection &connection, const QString &owner, const QString &serviceName);
    // The Player interface's values of an answer; with `tell`, what changed is told.
    void merge(const QVariantMap &values, bool tell);
    // The ask without waiting has its answer (GetAll's, with the properties read one by one).
    void takeAnswer(const QVariantMap &values);
    // Reads the Player property `name` without waiting; `take` gets its answer, none for an
    // error or a time-out.
    void getProperty(const QString &name, std::function<void(const std::optional<QVariant> &)> take);
    // Keeps the value asked of `name` and tells it; `unannounced`: a change the player never
    // announced.
    void takeAsked(const QString &name, const QVariant &value, bool unannounced);
    QDBusMessage playerCall(const QString &method, const QVariantList &arguments) const;

    QDBusConnection m_connection;
    QString m_owner;
    QString m_serviceName;
    QString m_key;
    QHash<QString, QVariantMap> m_values; // interface -> property -> value
    bool m_known = false;
    bool m_asking = false;
    // The properties asked once more (askProperty) whose answer has not come yet.
    QSet<QString> m_askingProperties;
    QHash<QString, int> m_announcements;
    QSet<QString> m_changedUnannounced;
};
