#pragma once

#include "platform/BonjourService.h"

#include <QObject>

// A search of the local network for services of one type in one domain (made by
// Bonjour::browse). Runs until stop() or until the object is destroyed (then silently).
//
// Reports come on the main thread, always after the call that caused them has returned, in
// this order:
// - willSearch() first, once, whether or not the daemon then accepts the search;
// - found(service, moreComing) for each service seen, in batches: the services known when the
//   search starts come as one batch whose last report has moreComing false; a service that
//   appears later is a batch of its own (moreComing false). When nothing is there, nothing is
//   reported: a search that finds nothing never ends a batch. A service seen on several
//   interfaces or protocols is reported once; one that left the network and came back is
//   reported again. Removals are not reported;
// - didNotSearch(error, message) at most once: the search was refused (no daemon) or ended
//   (BonjourError::DaemonGone when the daemon went away); nothing but stopped() follows;
// - stopped() once, after the first stop(); nothing follows it.
class BonjourBrowser : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BonjourBrowser() override = default;

    virtual QString type() const = 0;
    virtual QString domain() const = 0;

    // Ends the search; stopped() follows. Further calls do nothing.
    virtual void stop() = 0;

signals:
    void willSearch();
    void found(const BonjourService &service, bool moreComing);
    void didNotSearch(BonjourError error, const QString &message);
    void stopped();
};
