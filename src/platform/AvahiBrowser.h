#pragma once

#include "platform/AvahiBrowseBatch.h"
#include "platform/BonjourBrowser.h"

#include <memory>

class AvahiDaemon;
class QDBusMessage;

// A search through an Avahi service browser on every interface and protocol. The browser's
// item reports go through AvahiBrowseBatch; its removals are not passed on. Main thread only.
class AvahiBrowser : public BonjourBrowser
{
    Q_OBJECT

public:
    AvahiBrowser(std::shared_ptr<AvahiDaemon> daemon, const QString &type, const QString &domain);
    ~AvahiBrowser() override;

    // Asks the daemon; called once, by the maker, right after construction.
    void start();

    QString type() const override { return m_type; }
    QString domain() const override { return m_domain; }
    void stop() override;

private:
    void onBrowserMade(const QDBusMessage &reply);
    void onBrowserSignal(const QDBusMessage &message);
    void report(const QList<AvahiBrowseBatch::Report> &reports);
    void end(BonjourError error, const QString &message);
    void reportWillSearch();

    std::shared_ptr<AvahiDaemon> m_daemon; // kept alive while this object needs it
    QString m_type;
    QString m_domain;
    QString m_browserPath;
    QString m_owner; // the unique bus name of the daemon holding the browser
    AvahiBrowseBatch m_batch;
    bool m_reportedWillSearch = false;
    bool m_ended = false; // did not search, or the search failed
    bool m_stopped = false;
};
