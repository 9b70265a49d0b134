#pragma once

#include "platform/BonjourService.h"

#include <QObject>

// One service published on the local network under a name and a port (made by
// Bonjour::publish). The owner keeps the object for as long as the service should stand;
// destroying it withdraws the service without any report.
//
// Reports come on the main thread, always after the call that caused them has returned, so a
// caller connects to them right after publish() and misses none:
// - published() once, when the daemon has established the service on the network;
// - failed(error, message) at most once, instead of or after published(): the service is not
//   (or no longer) on the network. A name collision, when the service is added or later, is
//   BonjourError::NameInUse, and no other name is tried; the daemon going away while the
//   service stands or is being published is BonjourError::DaemonGone, not a stop;
// - stopped() once, after the first stop(), whatever came before; nothing follows it.
class BonjourPublication : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BonjourPublication() override = default;

    // The service as asked for (its name, type and domain).
    virtual BonjourService service() const = 0;
    virtual quint16 port() const = 0;

    // Withdraws the service; stopped() follows. Further calls do nothing.
    virtual void stop() = 0;

signals:
    void published();
    void failed(BonjourError error, const QString &message);
    void stopped();
};
