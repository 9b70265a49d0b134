#pragma once

#include "platform/BonjourService.h"

#include <QHostAddress>
#include <QObject>

// The look-up of one service's address and port (made by Bonjour::resolve), bounded by a time
// limit. It reports exactly once, on the main thread, after the call that made it has
// returned: resolved() or failed(). Destroying the object before then cancels the look-up
// silently.
//
// The address is one the service's host can be reached at: an IPv4 address when the host has
// one, else an IPv6 address (a link-local one carries its interface as scope id), so it can
// be handed to a socket as it is.
class BonjourResolution : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BonjourResolution() override = default;

    virtual BonjourService service() const = 0;

signals:
    void resolved(const QHostAddress &address, quint16 port);
    // BonjourError::TimedOut when the limit passed without an address.
    void failed(BonjourError error, const QString &message);
};
