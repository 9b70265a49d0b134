#pragma once

#include "platform/BonjourPublication.h"

#include <memory>

class AvahiDaemon;
class QDBusMessage;

// A service published through an Avahi entry group: the group is made, the service added and
// the group committed; published() follows the group's Established state. A collision (when
// adding: the daemon or one of its clients has the name; later: another host has it) is
// "name in use", and the group is freed instead of renamed. When the daemon renames its host
// (a rename, or another host with the same name), the service is withdrawn and added again
// under the new host name; published() is not reported again. Main thread only.
class AvahiPublication : public BonjourPublication
{
    Q_OBJECT

public:
    AvahiPublication(std::shared_ptr<AvahiDaemon> daemon, const BonjourService &service, quint16 port);
    ~AvahiPublication() override;

    // Asks the daemon; called once, by the maker, right after construction.
    void start();

    BonjourService service() const override { return m_service; }
    quint16 port() const override { return m_port; }
    void stop() override;

private:
    enum class State { Adding, Registering, Published, Failed, Stopped };

    void onGroupMade(const QDBusMessage &reply);
    void addService();
    void onServerStateChanged(int state);
    void onGroupSignal(const QDBusMessage &message);
    void onDaemonVanished(const QString &owner);
    // Ends the publication with `error` unless it has ended already; the group is freed.
    void fail(BonjourError error, const QString &message);
    bool isRunning() const;

    std::shared_ptr<AvahiDaemon> m_daemon; // kept alive while this object needs it
    BonjourService m_service;
    quint16 m_port;
    State m_state = State::Adding;
    QString m_groupPath;
    QString m_owner; // the unique bus name of the daemon holding the group
    int m_addRound = 0;
    bool m_waitingForServer = false; // withdrawn while the host is renamed
};
