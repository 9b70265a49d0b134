#pragma once

#include "platform/InstanceLockFile.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

// Keeps one copy of the application per session.
//
// The first copy owns the application identifier as a name on the session bus and exports an
// object with one method, Activate, at kObjectPath under kInterface. A later copy finds the
// name taken, calls Activate on the first one (which then emits activationRequested) and
// quits. Without a session bus the first copy holds an InstanceLockFile instead; a later copy
// then quits without a hand-over.
//
// Lives on the main thread. The name and the lock are released by release() or destruction;
// the bus also drops the name when the process ends, however it ends.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "co.ferrow.Trovine")

public:
    static constexpr const char *kObjectPath = "/co/ferrow/Trovine";
    static constexpr const char *kInterface = "co.ferrow.Trovine";
    static constexpr int kHandOverTimeoutMs = 3000;
    static constexpr int kLockWaitMs = 500;

    enum class Claim {
        First,          // this copy is the one that runs
        HandedOver,     // another copy runs and was asked to come forward
        AlreadyRunning, // another copy holds the lock file (no bus to hand over on)
    };

    // `lockDirectory` empty: InstanceLockFile's default directory.
    explicit SingleInstance(const QString &identifier,
                            const QDBusConnection &bus = QDBusConnection::sessionBus(),
                            const QString &lockDirectory = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    void release();

    bool ownsBusName() const;
    bool holdsLockFile() const;

public slots:
    // Called over the bus by a later copy.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    Claim claimBusName();
    Claim claimLockFile();

    QString m_identifier;
    QDBusConnection m_bus;
    QString m_lockDirectory;
    std::unique_ptr<InstanceLockFile> m_lockFile; // made only when there is no bus to use
    bool m_objectRegistered = false;
    bool m_ownsBusName = false;
};
