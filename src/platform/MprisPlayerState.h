#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QDBusMessage;

// The properties of one MPRIS player (one connection on one bus), kept current for every proxy
// that shows it (MprisPlayer::keepPlayerState): shared, one per player, made by the first proxy
// that keeps it and gone with the last. Each signal of the player is taken once, and every
// proxy is told of it only after the values took it, so that the proxies of one player (the
// notifier's, the backend's in control) never read two different states of it.
//
// Values: every property announced through PropertiesChanged, per interface, and those of the
// Player interface as a whole once an ask (GetAll) has been answered (isKnown()).
//
// Asking: an ask that is not answered in time goes on without waiting (askWithoutWaiting,
// kAnswerTimeoutMs, sent again each time that passes), and is made again when the player next
// signals; its answer counts whenever it comes: the values take it, changed() tells what it
// changed (the position aside), then answered(). A change that may hide one of the play state
// (MprisPlayer::mayHidePlayStateChange) has the play state asked, and told when it changed.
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

    // Takes the answer to an ask of the Player interface's properties (GetAll) that the caller
    // waited for; tells nothing (the caller reads them at once). False when it is no answer.
    bool take(const QDBusMessage &reply);
    // Takes the Player interface's properties read one by one; they count as the whole state.
    void takeEach(const QVariantMap &values);
    // Asks for the Player interface's properties without waiting, unless an ask is on its way.
    void askWithoutWaiting();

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
    void askPlayState();

    QDBusConnection m_connection;
    QString m_owner;
    QString m_serviceName;
    QString m_key;
    QHash<QString, QVariantMap> m_values; // interface -> property -> value
    bool m_known = false;
    bool m_asking = false;
    bool m_askingPlayState = false;
};
