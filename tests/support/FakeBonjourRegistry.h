#pragma once

#include "platform/Bonjour.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>

class FakeBonjourPublication;
class FakeBonjourBrowser;
class FakeBonjourResolution;

// An in-process DNS-SD network for tests: what is published through it, or announced by the
// test as published elsewhere, is found by its browsers and resolved by its resolutions, so a
// server and a client in one test program find each other and connect over loopback.
//
// Strict like the Avahi daemon: reports come on the main thread after the call returned; a
// name is 1 to 63 bytes of UTF-8; a type is "_name._tcp" or "_name._udp" (final dot optional);
// the domain is "local"; names collide without regard to letter case (what DNS-SD does), so
// publishing "Den" while "DEN" stands fails with NameInUse and nothing is renamed. Browsers
// report the services standing when they start as one batch and later ones one by one, a
// service that left and came back again, and no removal; without any service they report
// nothing. A resolution of a service that is not there (or whose host does not answer) waits
// for it until its time limit, on the scheduler in force (a TestClock in tests).
//
// The daemon can be stopped: then publishing fails and searches are refused with Unavailable,
// and what ran when it stopped ends with DaemonGone; services announced elsewhere stay on the
// network and are found again once it is started.
//
// A call off the main thread is a test failure.
class FakeBonjourRegistry : public Bonjour
{
public:
    // A service published by another program or host.
    struct Announcement {
        QString name;
        QString type;
        quint16 port = 0;
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        bool answersResolution = true; // false: its host never answers a resolution
    };

    FakeBonjourRegistry();
    ~FakeBonjourRegistry() override;

    std::unique_ptr<BonjourPublication> publish(const QString &name, const QString &type, const QString &domain,
                                                quint16 port) override;
    std::unique_ptr<BonjourBrowser> browse(const QString &type, const QString &domain) override;
    std::unique_ptr<BonjourResolution> resolve(const BonjourService &service, int timeoutMs) override;

    // Services appear elsewhere on the network, in this order; running browsers see them as
    // one batch. False (and nothing announced) when a name is not allowed or already taken.
    bool announce(const QList<Announcement> &services);
    bool announce(const Announcement &service) { return announce(QList<Announcement>{service}); }
    // Another host claims a name published through this registry (a network merge): that
    // publication fails with NameInUse and the other host's service stands instead.
    bool takeOver(const Announcement &service);
    // A service announced elsewhere leaves the network (running browsers report nothing).
    void withdraw(const QString &name, const QString &type);

    void stopDaemon();
    void startDaemon();
    bool isDaemonRunning() const { return m_daemonRunning; }

    // Every service standing now, published here or elsewhere, in the order it appeared.
    QList<BonjourService> services() const;
    // Searches running now (asked for, neither stopped nor ended).
    int runningBrowserCount() const;

private:
    friend class FakeBonjourPublication;
    friend class FakeBonjourBrowser;
    friend class FakeBonjourResolution;

    struct Entry {
        BonjourService service;
        quint16 port = 0;
        QHostAddress address;
        bool answersResolution = true;
        QPointer<FakeBonjourPublication> owner; // null for a service published elsewhere
    };

    static void checkMainThread(const char *call);
    static bool isAllowedName(const QString &name);
    static bool isAllowedType(const QString &type);
    static bool isAllowedDomain(const QString &domain);
    int indexOfName(const QString &name, const QString &type) const;
    // Adds `entries` to the network and tells browsers and waiting resolutions.
    void add(const QList<Entry> &entries);
    void removeOwnedBy(const FakeBonjourPublication *publication);

    bool m_daemonRunning = true;
    QList<Entry> m_entries;
    QList<QPointer<FakeBonjourPublication>> m_publications;
    QList<QPointer<FakeBonjourBrowser>> m_browsers;
    QList<QPointer<FakeBonjourResolution>> m_resolutions;
};
