#pragma once

#include "platform/BonjourBrowser.h"
#include "platform/BonjourPublication.h"
#include "platform/BonjourResolution.h"
#include "platform/BonjourService.h"

#include <memory>

// DNS-SD on the local network: publishing a service, searching for services of a type and
// looking up one service's address. The application uses the system's discovery daemon
// (standard()); tests hand the code an in-process registry instead.
//
// Every call is made on the main thread and returns a new object owned by the caller; its
// reports (see each class) come on the main thread after the call has returned, never from
// inside it. Types are written as DNS-SD writes them ("_Trovine._tcp."), domains usually
// "local" or "local.".
class Bonjour
{
public:
    virtual ~Bonjour() = default;

    // Publishes `name` for a service of `type` in `domain`, listening on `port`, without TXT
    // data and without renaming on a collision.
    virtual std::unique_ptr<BonjourPublication> publish(const QString &name, const QString &type,
                                                        const QString &domain, quint16 port) = 0;
    // Searches for services of `type` in `domain`.
    virtual std::unique_ptr<BonjourBrowser> browse(const QString &type, const QString &domain) = 0;
    // Looks up the address and port of `service`, giving up after `timeoutMs` of scheduler
    // time (see Scheduler).
    virtual std::unique_ptr<BonjourResolution> resolve(const BonjourService &service, int timeoutMs) = 0;

    // The system's discovery daemon (Avahi), reached on first use.
    static Bonjour &standard();
};
